#pragma once
// `nifcheck-cli check --csv`: each row of a table printed back as read, followed by the
// delimiter and the cell nif_status ("valid" or "invalid") for its NIF cell, before the row's
// own line end; the header row gets the name nif_status, a byte-order mark is kept. The
// report options of LineChecker apply to the rows (the header is always printed with them).

#include "cli/check/LineChecker.h"

namespace nifcheck {

class CsvTable;

class OutputBuffer;

class CsvChecker {
public:
    CsvChecker(const CheckOptions& options, OutputBuffer& output);

    // Every row of `table`. Throws CsvError, IoError.
    void checkRows(CsvTable& table);
    // Prints the counts when they are asked for.
    void finish();

    bool allValid() const { return counts_[false] == 0; }

private:
    void print(const CsvTable& table, std::string_view row, std::string_view cell,
               std::string_view lineEnd);

    bool compact_;
    bool countsOnly_;
    bool shown_[2]; // whether invalid, valid rows are printed
    OutputBuffer& output_;
    bool byteOrderMarkWritten_ = false;
    std::size_t counts_[2] = {0, 0}; // invalid, valid
};

} // namespace nifcheck
