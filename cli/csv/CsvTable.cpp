/*
 * Opens a CSV table: the delimiter and the NIF column are settled first, then rows come from the
 * reader.
 */
#include "cli/csv/CsvTable.h"

#include "cli/csv/CsvCells.h"

namespace nifcheck {

CsvTable::CsvTable(int fd, std::string name, CsvOptions options, std::function<void()> beforeRead)
    : options_(std::move(options)),
      reader_(fd, std::move(name), CsvOptions::LongestRow, std::move(beforeRead))
{
}

std::optional<CsvRow> CsvTable::start()
{
    delimiter_ =
        options_.delimiter ? *options_.delimiter : reader_.detectDelimiter(CsvOptions::Delimiters);
    reader_.setDelimiter(delimiter_);
    std::optional<CsvRow> header;
    std::vector<std::string> names;
    if (options_.hasHeader) {
        header = reader_.next();
        if (!header)
            return std::nullopt;
        names = csvCellValues(header->bytes, delimiter_);
    }
    // Without a header `names` is empty, so only a numbered column gets through and any other
    // choice throws. The header was read before this call, so its own wantedCell stays unset.
    reader_.setWantedCell(findNifColumn(names, options_.column));
    return header;
}

std::string_view CsvTable::nifOf(const CsvRow& row, std::string& scratch)
{
    return row.wantedCell ? csvCellValue(*row.wantedCell, scratch) : std::string_view();
}

} // namespace nifcheck
