#pragma once
// Which cell of a table's rows holds the NIF: the first header cell whose name, compared
// loosely (lower case, without accents, blanks and ". º ª / - _"), is one of the usual names
// of that column ("NIF", "N.º Contribuinte", "VAT number" ...), or the one the user names or
// numbers. Header cells are read as UTF-8, else as Windows-1252.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nifcheck {

// The column as given to --column: a number from 1, or a header name.
struct ColumnChoice {
    QString name; // empty: by number, or the automatic rule when number is 0 too
    std::size_t number = 0;
};

// Reads the value of --column; none for "0" or an empty value.
std::optional<ColumnChoice> columnChoiceOf(const QString& value);

// The 0-based index of the column in `header` (its cell values), or when there is no header
// (`header` empty) of a numbered column. Throws CsvError when no cell matches, its message
// listing the header's cells, and for a number beyond the header's cells.
std::size_t findNifColumn(const std::vector<std::string>& header, const ColumnChoice& choice);

} // namespace nifcheck
