#pragma once
// cli/csv/: the tables of the --csv modes that check, lookup and vies share: the reader that
// hands each row over as its exact bytes, the cells, the NIF column and the --csv options.
//
// A table of the --csv modes, read from a byte stream: its delimiter (given, or found from
// the first row), its header row unless there is none, and for each further row the value
// of its NIF cell (empty when the row is too short for it).

#include "cli/csv/CsvReader.h"
#include "cli/csv/NifColumn.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nifcheck {

struct CsvOptions {
    // The delimiters a table may use; without one given, the first row tells.
    static constexpr std::string_view Delimiters = ",;\t";
    // A longer row is an error: memory stays bounded whatever the input.
    static constexpr std::size_t LongestRow = std::size_t(16) << 20;

    std::optional<char> delimiter;
    bool hasHeader = true;
    ColumnChoice column;
};

class CsvTable {
public:
    // See CsvReader for the arguments.
    CsvTable(int fd, std::string name, CsvOptions options, std::function<void()> beforeRead);

    // Reads the first row: finds the delimiter and the NIF column. Returns the header row,
    // if the table has one; valid until the next call. Throws CsvError, IoError.
    std::optional<CsvRow> start();
    // The next row after the header; valid until the next call. Throws CsvError, IoError.
    std::optional<CsvRow> next() { return reader_.next(); }
    // The value of the row's NIF cell; valid while the row and `scratch` are.
    static std::string_view nifOf(const CsvRow& row, std::string& scratch);

    char delimiter() const { return delimiter_; }
    bool hasByteOrderMark() const { return reader_.hasByteOrderMark(); }

private:
    CsvOptions options_;
    CsvReader reader_;
    char delimiter_ = ',';
};

} // namespace nifcheck
