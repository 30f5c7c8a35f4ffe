/*
 * Streams a table through a ViesBatch and prints each row with the VIES cells added. askRows()
 * hands the rows to the batch, which calls the function from writer() once a row's turn to print
 * has come. The row's bytes travel through the batch as the payload, so nothing has to be looked
 * up again when the answer arrives. Table, header and rows share one output buffer.
 */
#include "cli/vies/CsvVies.h"

#include "cli/csv/CsvPassThrough.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/PrintableText.h"
#include "cli/vies/ViesLines.h"
#include "lookup/api/UtcTimeText.h"

#include <array>

namespace nifcheck {

namespace {

// The order is that of the cells in writer(): the status first, then the five texts in the order
// of detailsOf().
const std::vector<std::string> NewCellNames = {
    "vies_status",       "vies_name",         "vies_address",
    "vies_request_date", "vies_consultation", "vies_error",
};

// The texts of the cells after vies_status.
std::array<QString, 5> detailsOf(const ViesOutcome* outcome)
{
    // An invalid number has no outcome; its five cells stay empty but are still written, so every
    // row gains the same number of columns.
    if (!outcome)
        return {};
    const ViesVerdict& verdict = outcome->verdict;
    // A failed lookup fills only the last cell, vies_error, with its reason.
    if (!verdict.isVerdict())
        return {{{}, {}, {}, {}, verdict.reason}};
    return {{verdict.name,
             verdict.address,
             verdict.requestDate.isValid() ? UtcTimeText(verdict.requestDate) : QString(),
             verdict.consultationNumber,
             {}}};
}

} // namespace

CsvVies::CsvVies(int fd, std::string name, const CsvOptions& options, bool compact,
                 OutputBuffer& output)
    : output_(output), table_(fd, std::move(name), options, [&output] { output.flush(); }),
      compact_(compact)
{
}

ViesBatch::LineWriter CsvVies::writer() const
{
    return [this](const QString&, const QString&, const QByteArray& payload,
                  const ViesOutcome* outcome) {
        const std::string_view row(payload.constData(), std::size_t(payload.size()));
        // The new cells go between the row's text and its line end: with the delimiter ';',
        // "A;B\r\n" is split after 3 bytes and "\r\n" is written last.
        const std::size_t rowSize = rowSizeWithoutLineEnd(row);
        const char delimiter = table_.delimiter();
        const QChar delimiterCharacter = QLatin1Char(delimiter);
        const QStringView separator(&delimiterCharacter, 1);
        output_.append(row.substr(0, rowSize)); // the row's own bytes, as read
        PrintableLine line(output_);
        line.append(separator);
        line.append(viesStatusName(outcome));
        for (const QString& detail : detailsOf(outcome)) {
            line.append(separator);
            appendAddedCell(line, delimiter, [&detail](auto&& sink) { sink(detail); });
        }
        // The line is ended before the row's own line end goes straight to the same buffer.
        line.end();
        output_.append(row.substr(rowSize));
    };
}

void CsvVies::askRows(ViesBatch& batch)
{
    passRows(table_, output_, NewCellNames, compact_,
             [&batch](PassedRow row) { batch.add(row.asked, row.written, std::move(row.bytes)); });
}

} // namespace nifcheck
