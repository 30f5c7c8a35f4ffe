#include "cli/csv/CsvReader.h"

#include "cli/csv/CsvError.h"
#include "cli/io/IoError.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace nifcheck {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Reads go in parts of this size, so that a buffer sized for the longest row is only
// touched as far as rows reach.
constexpr std::size_t ReadSize = std::size_t(1) << 20;

std::string lineText(std::size_t line)
{
    return "line " + std::to_string(line) + ": ";
}

} // namespace

CsvReader::CsvReader(int fd, std::string name, std::size_t longestRow,
                     std::function<void()> beforeRead)
    : fd_(fd), name_(std::move(name)), longestRow_(longestRow), beforeRead_(std::move(beforeRead)),
      // Room for the longest row and a CR LF.
      capacity_(longestRow + 2), buffer_(std::make_unique_for_overwrite<char[]>(capacity_))
{
}

std::string_view CsvReader::pending() const
{
    return std::string_view(buffer_.get() + begin_, end_ - begin_);
}

bool CsvReader::readMore()
{
    if (atEnd_)
        return false;
    // The row read so far moves to the front when that costs no more than the bytes already
    // taken, or when the room after it runs short.
    if (begin_ > 0 && (begin_ >= end_ - begin_ || capacity_ - end_ < ReadSize)) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    beforeRead_();
    for (;;) {
        const ssize_t count =
            ::read(fd_, buffer_.get() + end_, std::min(ReadSize, capacity_ - end_));
        if (count > 0) {
            end_ += std::size_t(count);
            return true;
        }
        if (count == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno != EINTR)
            throw IoError("cannot read " + name_, errno);
    }
}

void CsvReader::readStart()
{
    started_ = true;
    while (end_ < ByteOrderMark.size() && end_ < capacity_ && readMore()) {
    }
    if (pending().starts_with(ByteOrderMark)) {
        hasByteOrderMark_ = true;
        begin_ += ByteOrderMark.size();
    }
}

char CsvReader::detectDelimiter(std::string_view candidates)
{
    if (!started_)
        readStart();
    std::vector<CsvRowScanner> scanners(candidates.begin(), candidates.end());
    std::vector<bool> found(scanners.size(), false);
    const auto ignoreCell = [](std::size_t, std::size_t, std::size_t) {};
    for (;;) {
        for (std::size_t i = 0; i < scanners.size(); ++i) {
            if (!found[i])
                found[i] = scanners[i].scan(pending(), ignoreCell);
        }
        if (std::ranges::all_of(found, std::identity()) || pending().size() >= capacity_ ||
            !readMore())
            break;
    }
    // A row that is not whole has a last cell that did not end yet.
    std::size_t most = 0;
    std::size_t mostCells = 0;
    for (std::size_t i = 0; i < scanners.size(); ++i) {
        const std::size_t cells = scanners[i].cells() + !found[i];
        if (cells > mostCells) {
            most = i;
            mostCells = cells;
        }
    }
    return scanners[most].delimiter();
}

std::optional<CsvRow> CsvReader::next()
{
    if (!started_)
        readStart();
    // Offsets in the row: the buffer may move while the row is read.
    std::optional<std::pair<std::size_t, std::size_t>> cell;
    const auto keepWantedCell = [&](std::size_t index, std::size_t begin, std::size_t end) {
        if (index == wantedCell_)
            cell.emplace(begin, end);
    };
    CsvRow row;
    for (;;) {
        if (scanner_.scan(pending(), keepWantedCell)) {
            const std::size_t lineFeed = scanner_.lineFeed();
            const bool crLf = lineFeed > 0 && buffer_[begin_ + lineFeed - 1] == '\r';
            row.bytes = pending().substr(0, lineFeed - crLf);
            row.lineEnd = pending().substr(lineFeed - crLf, 1 + crLf);
            break;
        }
        if (pending().size() > longestRow_ + 1)
            throwTooLong();
        if (!readMore()) {
            if (pending().empty())
                return std::nullopt;
            if (scanner_.inQuotedCell()) {
                const std::string_view opened = pending().substr(0, scanner_.quoteOpenedAt());
                throw CsvError(lineText(line_ + std::size_t(std::ranges::count(opened, '\n'))) +
                               "a quoted cell is not closed");
            }
            scanner_.finish(pending(), keepWantedCell);
            row.bytes = pending();
            row.lineEnd = pending().substr(pending().size()); // empty, and not null for memcpy
            break;
        }
    }
    if (row.bytes.size() > longestRow_)
        throwTooLong();
    if (cell) {
        // The last cell may still end in the CR of a CR LF.
        const std::size_t end = std::min(cell->second, row.bytes.size());
        row.wantedCell = row.bytes.substr(cell->first, end - cell->first);
    }
    line_ += 1 + (scanner_.sawQuotedCell() ? std::size_t(std::ranges::count(row.bytes, '\n')) : 0);
    begin_ += row.bytes.size() + row.lineEnd.size();
    scanner_.reset();
    return row;
}

void CsvReader::throwTooLong() const
{
    throw CsvError(lineText(line_) + "a row is longer than " + std::to_string(longestRow_ >> 20) +
                   " MiB");
}

} // namespace nifcheck
