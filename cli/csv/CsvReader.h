#pragma once
// The rows of a CSV table read from a byte stream (a file or standard input) with large
// read(2) calls, each row as the exact bytes read with its own line end (LF, CR LF, or none
// at the end of the input), so that it can be written back untouched. A UTF-8 byte-order
// mark at the start is taken off and reported. Memory stays bounded: a row longer than the
// bound given is an error, and the buffer holds little more than one row.

#include "cli/csv/CsvRowScanner.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nifcheck {

struct CsvRow {
    std::string_view bytes;   // without the line end
    std::string_view lineEnd; // "\n", "\r\n", or "" for a last row without one
    // The bytes of the cell asked for with CsvReader::setWantedCell, as written; none when
    // the row has fewer cells.
    std::optional<std::string_view> wantedCell;
};

class CsvReader {
public:
    // Reads `fd` (not owned). `name` completes the message of a read error ("cannot read
    // <name>"); `beforeRead` runs before each read(2), which may wait.
    CsvReader(int fd, std::string name, std::size_t longestRow, std::function<void()> beforeRead);

    // The one of `candidates` that splits the first row, outside quotes, into the most cells;
    // the first of them on a tie. Reads ahead but takes no row.
    char detectDelimiter(std::string_view candidates);
    void setDelimiter(char delimiter) { scanner_ = CsvRowScanner(delimiter); }
    void setWantedCell(std::size_t index) { wantedCell_ = index; }

    // The next row, valid until the next call; none at the end of the input. Throws CsvError
    // for a quoted cell still open at the end of the input or a row longer than the bound,
    // IoError when a read fails.
    std::optional<CsvRow> next();

    // Whether the input starts with a UTF-8 byte-order mark; known once a row was asked for.
    bool hasByteOrderMark() const { return hasByteOrderMark_; }

private:
    std::string_view pending() const;
    // Reads more after the pending bytes; returns false at the end of the input.
    bool readMore();
    // Reads the byte-order mark, if any, before the first row.
    void readStart();
    [[noreturn]] void throwTooLong() const;

    int fd_;
    std::string name_;
    std::size_t longestRow_;
    std::function<void()> beforeRead_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0; // start of the row being read
    std::size_t end_ = 0;   // end of the bytes read
    bool atEnd_ = false;
    bool started_ = false;
    bool hasByteOrderMark_ = false;
    std::size_t line_ = 1;
    CsvRowScanner scanner_{','};
    std::size_t wantedCell_ = std::size_t(-1);
};

} // namespace nifcheck
