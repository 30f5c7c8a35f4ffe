#pragma once
// What the --csv modes that print a table back with cells added share: the table's start
// (its byte-order mark and its header row with the added cells' names), each data row's
// NIF and bytes as read, and where a row's own bytes end before its line end.

#include "cli/csv/CsvTable.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nifcheck {

class OutputBuffer;

// A data row as the batches carry it: the number to ask, its NIF cell's text and its bytes
// with the line end.
struct PassedRow {
    QString asked;
    QString written;
    QByteArray bytes;
};

// Prints the table's start (its byte-order mark when it has a row, and its header row with a
// cell for each of `addedNames` before its line end), then gives `add` each data row. With
// `compact`, the number asked is the NIF cell's compact form when it has one (CompactNif),
// else the cell as written. Throws CsvError, IoError.
void passRows(CsvTable& table, OutputBuffer& output, const std::vector<std::string>& addedNames,
              bool compact, const std::function<void(PassedRow row)>& add);

// The size of a row's own bytes (as carried in PassedRow::bytes), without its line end.
std::size_t rowSizeWithoutLineEnd(std::string_view row);

} // namespace nifcheck
