#pragma once
// Finds where a row of a CSV table (RFC 4180) ends and where its cells lie, in bytes that may
// arrive in parts. A cell that starts with a double quote is quoted: the delimiter and LF are
// data in it, a doubled quote is one quote, and text after its closing quote belongs to the
// cell. A quote elsewhere is a plain character. The row ends at the first LF outside quotes;
// a CR before it belongs to the line end, which the caller takes off.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace nifcheck {

class CsvRowScanner {
public:
    explicit CsvRowScanner(char delimiter) : delimiter_(delimiter) {}

    // Scans on in `row`: the bytes of the row so far, from its first byte; they may have
    // grown since the last call. Calls onCell(index, begin, end) with the offsets of each
    // cell that ends at a delimiter or at the LF. Returns true once the LF is found
    // (lineFeed() is its offset); later calls would start a row afresh after reset().
    template <typename OnCell> bool scan(std::string_view row, OnCell&& onCell)
    {
        const char* const start = row.data();
        const char* const end = start + row.size();
        const char* p = start + position_;
        while (p < end) {
            switch (state_) {
            case State::CellStart:
                if (*p == '"') {
                    state_ = State::Quoted;
                    quoteOpenedAt_ = std::size_t(p - start);
                    sawQuotedCell_ = true;
                    ++p;
                    break;
                }
                state_ = State::Unquoted;
                [[fallthrough]];
            case State::Unquoted:
                while (p < end && *p != delimiter_ && *p != '\n')
                    ++p;
                if (p == end)
                    break;
                onCell(cells_, cellBegin_, std::size_t(p - start));
                ++cells_;
                if (*p == '\n') {
                    position_ = lineFeed_ = std::size_t(p - start);
                    return true;
                }
                ++p;
                cellBegin_ = std::size_t(p - start);
                state_ = State::CellStart;
                break;
            case State::Quoted:
                if (const void* quote = std::memchr(p, '"', std::size_t(end - p))) {
                    p = static_cast<const char*>(quote) + 1;
                    state_ = State::QuoteInQuoted;
                } else {
                    p = end;
                }
                break;
            case State::QuoteInQuoted:
                // A doubled quote goes on with the quoted text; anything else closes it.
                if (*p == '"') {
                    state_ = State::Quoted;
                    ++p;
                } else {
                    state_ = State::Unquoted;
                }
                break;
            }
        }
        position_ = std::size_t(end - start);
        return false;
    }

    // At the end of the input, for a row without an LF: calls onCell for its last cell.
    // The row must be scanned up to its end and not be inside a quoted cell.
    template <typename OnCell> void finish(std::string_view row, OnCell&& onCell)
    {
        onCell(cells_, cellBegin_, row.size());
        ++cells_;
    }

    // Ready for a row that starts where this one ended.
    void reset() { *this = CsvRowScanner(delimiter_); }

    char delimiter() const { return delimiter_; }
    std::size_t lineFeed() const { return lineFeed_; }
    // The cells that ended so far.
    std::size_t cells() const { return cells_; }
    // Whether the bytes scanned end inside a quoted cell, and where its quote is.
    bool inQuotedCell() const { return state_ == State::Quoted; }
    std::size_t quoteOpenedAt() const { return quoteOpenedAt_; }
    // Whether the row has a quoted cell, which may hold line breaks.
    bool sawQuotedCell() const { return sawQuotedCell_; }

private:
    enum class State { CellStart, Unquoted, Quoted, QuoteInQuoted };

    char delimiter_;
    State state_ = State::CellStart;
    std::size_t position_ = 0;  // where scanning goes on
    std::size_t cellBegin_ = 0; // where the current cell starts
    std::size_t cells_ = 0;
    std::size_t lineFeed_ = 0;
    std::size_t quoteOpenedAt_ = 0;
    bool sawQuotedCell_ = false;
};

} // namespace nifcheck
