#pragma once
// What the --csv modes that print a table back with cells added share: the table's start
// (its byte-order mark and its header row with the added cells' names), each data row's
// NIF and bytes as read, and where a row's own bytes end before its line end.

#include "cli/csv/CsvTable.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace nifcheck {

class OutputBuffer;

// Reads the table's first row; prints the byte-order mark when there is a row, and the header
// row with a cell for each of `addedNames` before its line end. Returns the first data row.
// Throws CsvError, IoError.
std::optional<CsvRow> startPassThrough(CsvTable& table, OutputBuffer& output,
                                       const std::vector<std::string>& addedNames);

// A data row as the batches carry it: the number to ask, its NIF cell's text and its bytes
// with the line end. With `compact`, the number asked is the cell's compact form when it has
// one (CompactNif), else the cell as written.
struct PassedRow {
    QString asked;
    QString written;
    QByteArray bytes;
};
PassedRow passedRowOf(const CsvRow& row, std::string& scratch, bool compact);

// The size of a row's own bytes (as carried in PassedRow::bytes), without its line end.
std::size_t rowSizeWithoutLineEnd(std::string_view row);

} // namespace nifcheck
