#include "cli/csv/CsvPassThrough.h"

#include "check/CompactNif.h"
#include "cli/csv/CsvCells.h"
#include "cli/io/OutputBuffer.h"

namespace nifcheck {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

QString textOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Reads the table's first row; prints the byte-order mark when there is a row, and the header
// row with a cell for each of `addedNames` before its line end. Returns the first data row.
std::optional<CsvRow> startPassThrough(CsvTable& table, OutputBuffer& output,
                                       const std::vector<std::string>& addedNames)
{
    const std::optional<CsvRow> header = table.start();
    std::optional<CsvRow> row = header ? header : table.next();
    // Nothing is printed for a table without rows.
    if (row && table.hasByteOrderMark())
        output.append(ByteOrderMark);
    if (!header)
        return row;
    const char delimiter = table.delimiter();
    output.append(header->bytes);
    for (const std::string& name : addedNames) {
        std::string cell;
        appendCsvCell(cell, name, delimiter);
        output.append(std::string_view(&delimiter, 1));
        output.append(cell);
    }
    output.append(header->lineEnd);
    return table.next();
}

// With `compact`, the number asked is the cell's compact form when it has one, else the cell
// as written.
PassedRow passedRowOf(const CsvRow& row, std::string& scratch, bool compact)
{
    const std::string_view nif = CsvTable::nifOf(row, scratch);
    const QString written = textOf(nif);
    const CompactNif<9, char> compactForm(compact ? nif : std::string_view());
    const std::size_t size = row.bytes.size() + row.lineEnd.size();
    return {compact && !compactForm.cut() ? textOf(compactForm.form()) : written, written,
            QByteArray(row.bytes.data(), qsizetype(size))};
}

} // namespace

void passRows(CsvTable& table, OutputBuffer& output, const std::vector<std::string>& addedNames,
              bool compact, const std::function<void(PassedRow row)>& add)
{
    std::string scratch;
    for (std::optional<CsvRow> row = startPassThrough(table, output, addedNames); row;
         row = table.next())
        add(passedRowOf(*row, scratch, compact));
}

std::size_t rowSizeWithoutLineEnd(std::string_view row)
{
    // A row itself never ends in LF.
    return row.size() - (row.ends_with("\r\n") ? 2 : row.ends_with('\n') ? 1 : 0);
}

} // namespace nifcheck
