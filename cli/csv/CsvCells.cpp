/*
 * Turns cells as written into plain values and back. csvCellValues splits a row with CsvRowScanner
 * and decodes each cell through csvCellValue, while appendCsvCell doubles the quotes that decoding
 * would make one.
 */
#include "cli/csv/CsvCells.h"

#include "cli/csv/CsvRowScanner.h"

namespace nifcheck {

std::string_view csvCellValue(std::string_view raw, std::string& scratch)
{
    if (!raw.starts_with('"'))
        return raw;
    // Up to the closing quote the text is quoted; what follows it is taken as written.
    scratch.clear();
    std::size_t at = 1;
    for (;;) {
        // For "a""b"c the first quote found is at 2 with another at 3, so one quote is kept and
        // the search resumes at 4; the quote at 5 closes, and the result is a"bc.
        const std::size_t quote = raw.find('"', at);
        if (quote == std::string_view::npos) {
            scratch.append(raw.substr(at));
            return scratch;
        }
        scratch.append(raw.substr(at, quote - at));
        if (quote + 1 < raw.size() && raw[quote + 1] == '"') {
            scratch += '"';
            at = quote + 2;
        } else {
            scratch.append(raw.substr(quote + 1));
            return scratch;
        }
    }
}

std::vector<std::string> csvCellValues(std::string_view row, char delimiter)
{
    std::vector<std::string> values;
    std::string scratch;
    const auto addCell = [&](std::size_t, std::size_t begin, std::size_t end) {
        // Each value is copied into its own string, since the next quoted cell overwrites scratch.
        values.emplace_back(csvCellValue(row.substr(begin, end - begin), scratch));
    };
    CsvRowScanner scanner(delimiter);
    if (!scanner.scan(row, addCell))
        scanner.finish(row, addCell);
    return values;
}

void appendCsvCell(std::string& out, std::string_view value, char delimiter)
{
    if (value.find_first_of(std::string_view{"\"\r\n", 3}) == std::string_view::npos &&
        value.find(delimiter) == std::string_view::npos) {
        out.append(value);
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace nifcheck
