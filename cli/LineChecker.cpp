/*
 * Judges the lines of a reader, counting each and printing what the report asks for. The reader
 * hands over blocks of whole lines, single lines and pieces of overlong lines; all three paths add
 * to counts_, which finish() prints and allValid() reads, so both belong after checkLines().
 */
#include "LineChecker.h"

#include "LineFeedMask.h"
#include "LineReader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

using Report = CheckOptions::Report;

// Counts leaves both entries of shown_ false, so checkLine() prints nothing.
LineChecker::LineChecker(const CheckOptions& options, OutputBuffer& output)
    : compact_(options.compact), countsOnly_(options.report == Report::Counts),
      shown_{options.report == Report::Every || options.report == Report::OnlyInvalid,
             options.report == Report::Every || options.report == Report::OnlyValid},
      output_(output)
{
}

void LineChecker::checkLines(LineReader& reader)
{
    reader.readBlocks(
        [this](std::string_view lines) { checkWholeLines(lines); },
        [this](std::string_view line) { checkLine(line); },
        [this](std::string_view piece, bool endsLine) { checkLongLinePiece(piece, endsLine); });
}

void LineChecker::checkWholeLines(std::string_view lines)
{
    const char* line = lines.data();
    const char* const end = line + lines.size();
    if (!compact_) {
        // The line feeds of 64 bytes at a time, and 16 bytes readable from each line start;
        // the counts kept in registers meanwhile.
        std::size_t lineCount = 0;
        std::size_t validCount = 0;
        // The last byte of a block may be a line feed; the next line then starts at block + 64,
        // hence the 16 bytes beyond.
        for (const char* block = line; end - block >= 64 + 16; block += 64) {
            // Each turn clears the lowest set bit: a mask of 10100 in binary gives offsets 2, then
            // 4.
            for (std::uint64_t lineFeeds = LineFeedMask(block); lineFeeds != 0;
                 lineFeeds &= lineFeeds - 1) {
                const char* const lineFeed = block + std::countr_zero(lineFeeds);
                validCount += checkLineEndingAt(line, lineFeed);
                ++lineCount;
                line = lineFeed + 1;
            }
        }
        counts_[true] += validCount;
        counts_[false] += lineCount - validCount;
    }
    // Takes what the block loop left, or everything with compact_. `lines` must end with a line
    // feed, as memchr's result is used directly.
    while (line < end) {
        const char* const lineFeed = static_cast<const char*>(std::memchr(line, '\n', end - line));
        checkLine(LineReader::WithoutLineEnd(std::string_view(line, lineFeed - line)));
        line = lineFeed + 1;
    }
}

void LineChecker::finish()
{
    if (countsOnly_) {
        output_.append("valid\t" + std::to_string(counts_[true]) + "\ninvalid\t" +
                       std::to_string(counts_[false]) + "\n");
    }
}

// A line longer than the reader holds: invalid, so echoed as it streams.
void LineChecker::checkLongLinePiece(std::string_view piece, bool endsLine)
{
    if (shown_[false])
        output_.append(piece);
    // The count and the verdict come once, after the last piece.
    if (endsLine) {
        ++counts_[false];
        if (shown_[false])
            printVerdict(false);
    }
}
