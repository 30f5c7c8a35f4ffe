#pragma once
// An independent reader of CSV tables for the tests: Python's csv module, run as a process
// (support/csv_rows.py). Cells are bytes as they stand in the table, quotes taken off.

#include <string>
#include <vector>

namespace nifcheck {

using CsvRows = std::vector<std::vector<std::string>>;

// The rows of `table` with the delimiter `delimiter` (',', ';' or "tab"). Fails the current
// test and returns no rows when Python cannot be run.
CsvRows pythonCsvRows(const std::string& table, const std::string& delimiter);

} // namespace nifcheck
