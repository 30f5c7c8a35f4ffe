#pragma once
// The cells of a CSV row (as CsvRowScanner finds them): the value of a cell from its bytes as
// written, every cell of a row, and a value written back as a cell, quoted only when it holds
// the delimiter, a quote, CR or LF.

#include <string>
#include <string_view>
#include <vector>

namespace nifcheck {

// The value of the cell written as `raw`: a quoted cell without its quotes and with each
// doubled quote made one; any other cell as it is. The result may point into `raw` or into
// `scratch`.
std::string_view csvCellValue(std::string_view raw, std::string& scratch);

// The values of the cells of `row`, a whole row without its line end.
std::vector<std::string> csvCellValues(std::string_view row, char delimiter);

// Appends `value` to `out` as a cell.
void appendCsvCell(std::string& out, std::string_view value, char delimiter);

} // namespace nifcheck
