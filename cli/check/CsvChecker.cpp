/*
 * Copies a CSV table to the output with a verdict cell added to each printed row. checkRows takes
 * the header and then the rows, judging and counting each; finish comes last, because it prints
 * the totals gathered until then.
 */
#include "cli/check/CsvChecker.h"

#include "check/CompactNif.h"
#include "check/ValidarNIF.h"
#include "cli/csv/CsvTable.h"
#include "cli/io/OutputBuffer.h"

#include <string>

namespace nifcheck {

using Report = CheckOptions::Report;

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

// Both entries of shown_ are false for Report::Counts, which silences the rows.
CsvChecker::CsvChecker(const CheckOptions& options, OutputBuffer& output)
    : compact_(options.compact), countsOnly_(options.report == Report::Counts),
      shown_{options.report == Report::Every || options.report == Report::OnlyInvalid,
             options.report == Report::Every || options.report == Report::OnlyValid},
      output_(output)
{
}

void CsvChecker::checkRows(CsvTable& table)
{
    // start() runs even when just the counts are wanted, since countsOnly_ is tested after it.
    if (const std::optional<CsvRow> header = table.start(); header && !countsOnly_)
        print(table, header->bytes, "nif_status", header->lineEnd);
    std::string scratch;
    while (const std::optional<CsvRow> row = table.next()) {
        const std::string_view nif = CsvTable::nifOf(*row, scratch);
        const bool valid = compact_ ? isValidCompactNif(nif) : ValidarNIF(nif);
        ++counts_[valid];
        if (shown_[valid])
            print(table, row->bytes, valid ? "valid" : "invalid", row->lineEnd);
    }
}

void CsvChecker::finish()
{
    if (countsOnly_) {
        output_.append("valid\t" + std::to_string(counts_[true]) + "\ninvalid\t" +
                       std::to_string(counts_[false]) + "\n");
    }
}

void CsvChecker::print(const CsvTable& table, std::string_view row, std::string_view cell,
                       std::string_view lineEnd)
{
    // The flag is set by the first print, mark or not, so a mark can stand only at the very start
    // of the output.
    if (!byteOrderMarkWritten_ && table.hasByteOrderMark())
        output_.append(ByteOrderMark);
    byteOrderMarkWritten_ = true;
    output_.append(row);
    // A named copy, because the view below needs an address that stays valid.
    const char delimiter = table.delimiter();
    output_.append(std::string_view(&delimiter, 1));
    output_.append(cell);
    output_.append(lineEnd);
}

} // namespace nifcheck
