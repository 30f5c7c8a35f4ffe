/*
 * Runs a table through a LookupBatch and prints each row back with cells added. lookUpRows hands
 * every row to the batch with its raw bytes as payload, and the batch later gives these back to
 * the formatter along with the outcome. The header names and the formatter's cells are built
 * separately, so their order has to agree.
 */
#include "cli/lookup/CsvLookup.h"

#include "cli/csv/CsvPassThrough.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/PrintableText.h"

#include <array>

namespace nifcheck {

namespace {

// The formatter writes the status, then one cell for each of the outcome's details, then the
// error. The columns line up only while the details number six and keep this order.
constexpr std::array<std::string_view, 8> NewCellNames = {
    "nif_status", "nif_title", "nif_address", "nif_city",
    "nif_email",  "nif_phone", "nif_website", "nif_error",
};

QStringView statusName(LookupOutcome::Status status)
{
    switch (status) {
    case LookupOutcome::Status::Ok:
        return u"ok";
    case LookupOutcome::Status::Invalid:
        return u"invalid";
    case LookupOutcome::Status::Failed:
        return u"failed";
    }
    return {};
}

} // namespace

// The table's callback reads batch_, which stays null until lookUpRows sets it. batch_ is declared
// before table_, so it is already null when the table is constructed.
CsvLookup::CsvLookup(int fd, std::string name, const CsvOptions& options, RecordFields fields,
                     bool compact)
    : table_(fd, std::move(name), options,
             [this] {
                 // What is printed so far is written before waiting for more input.
                 if (batch_)
                     batch_->flush();
             }),
      fields_(std::move(fields)), compact_(compact)
{
}

// The batch calls this from whichever thread prints, possibly while lookUpRows is still reading
// further rows. The delimiter is asked for at each row, not when the formatter is made.
LookupBatch::LineFormatter CsvLookup::formatter() const
{
    return [this](OutputBuffer& output, const QString& number, const QString&,
                  const QByteArray& payload, const LookupOutcome& outcome) {
        const std::string_view row(payload.constData(), std::size_t(payload.size()));
        // Splits the row so that the new cells go before its line end: "a;b" and a newline has
        // size 3 here, and the newline is appended last.
        const std::size_t rowSize = rowSizeWithoutLineEnd(row);
        const char delimiter = table_.delimiter();
        const QChar delimiterCharacter = QLatin1Char(delimiter);
        // The separator is a view of the local character above, which has to live as long as the
        // view is used.
        const QStringView separator(&delimiterCharacter, 1);
        const auto appendCell = [&](PrintableLine& line, QStringView text) {
            line.append(separator);
            appendAddedCell(line, delimiter, [text](auto&& sink) { sink(text); });
        };
        output.append(row.substr(0, rowSize)); // the row's own bytes, as read
        PrintableLine line(output);
        line.append(separator);
        line.append(statusName(outcome.status));
        for (const QString& detail : outcome.details)
            appendCell(line, detail);
        appendCell(line, outcome.error);
        if (fields_.anyAsked()) {
            std::vector<std::unique_ptr<JsonValue>> values;
            if (outcome.status == LookupOutcome::Status::Ok)
                values = fields_.find(number, outcome.records.get()).fields;
            // An outcome other than Ok leaves the list empty. Resizing fills it with null
            // pointers, so two paths still give two cells and the row keeps the header's width.
            values.resize(std::size_t(fields_.paths().size()));
            for (const std::unique_ptr<JsonValue>& value : values) {
                line.append(separator);
                appendAddedCell(line, delimiter, [&value](auto&& sink) {
                    RecordFields::writeText(value.get(), sink);
                });
            }
        }
        line.end();
        output.append(row.substr(rowSize));
    };
}

void CsvLookup::lookUpRows(LookupBatch& batch, OutputBuffer& output)
{
    // Set before any row is read, so that the callback can flush the batch while the table waits
    // for input.
    batch_ = &batch;
    std::vector<std::string> names(NewCellNames.begin(), NewCellNames.end());
    // The names follow the order of the paths, as the formatter's cells do: contacts.fax becomes
    // nif_contacts.fax.
    for (const QString& path : fields_.paths())
        names.push_back("nif_" + path.toStdString());
    passRows(table_, output, names, compact_,
             [&batch](PassedRow row) { batch.add(row.asked, row.written, std::move(row.bytes)); });
}

} // namespace nifcheck
