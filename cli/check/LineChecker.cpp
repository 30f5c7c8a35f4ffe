/*
 * Judges lines in the blocks that a LineReader delivers, on the quickest path that the options and
 * the processor allow. The two fast paths scan 64 bytes at a time for line feeds and return the
 * start of the first line they did not judge; checkLine then takes the rest one by one. Every path
 * adds to the same counts_, which finish prints and allValid reads, so finish belongs after the
 * last line.
 */
#include "cli/check/LineChecker.h"

#include "cli/check/LineFeedMask.h"
#include "cli/io/LineReader.h"
#if defined(__x86_64__)
#include "cli/check/NifLinePair.h"
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace nifcheck {

using Report = CheckOptions::Report;

namespace {

bool hasAvx2()
{
#if defined(__x86_64__)
    // Asked at run time, because countWholeLinesInPairs is compiled for AVX2 and must not run on a
    // processor without it.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

LineChecker::LineChecker(const CheckOptions& options, OutputBuffer& output)
    : compact_(options.compact), countsOnly_(options.report == Report::Counts),
      countInPairs_(countsOnly_ && !compact_ && hasAvx2()),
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
    if (countInPairs_) {
        line = countWholeLinesInPairs(line, end);
    } else if (!compact_) {
        // Picks the template instance once per block of lines instead of testing the flags at
        // every line. Both false is counting alone without AVX2.
        if (shown_[false])
            line = shown_[true] ? checkWholeLinesShowing<true, true>(line, end)
                                : checkWholeLinesShowing<true, false>(line, end);
        else
            line = shown_[true] ? checkWholeLinesShowing<false, true>(line, end)
                                : checkWholeLinesShowing<false, false>(line, end);
    }
    while (line < end) {
        // Finds a line feed every time, because the block holds whole lines; the code relies on
        // that and does not test for null.
        const char* const lineFeed = static_cast<const char*>(std::memchr(line, '\n', end - line));
        checkLine(LineReader::WithoutLineEnd(std::string_view(line, lineFeed - line)));
        line = lineFeed + 1;
    }
}

// The line feeds of 64 bytes at a time, and 16 bytes readable from each line start; the
// counts kept in registers meanwhile. Returns the start of the lines left to check.
template <bool ShowInvalid, bool ShowValid>
const char* LineChecker::checkWholeLinesShowing(const char* line, const char* const end)
{
    std::size_t lineCount = 0;
    std::size_t validCount = 0;
    // A line ending in this block starts at byte 63 at the latest, so the 16 bytes read from its
    // start end by byte 78, within the 80 required here. Of 100 bytes, one block is scanned; the
    // 36 left are too few, and lines ending there go back to the caller.
    for (const char* block = line; end - block >= 64 + 16; block += 64) {
        // Bit n stands for byte n of the block, and each round clears the lowest set bit. With
        // bits 9 and 19 set, one line ends at byte 9 and the next runs from byte 10 to 19. A line
        // reaching into the next block keeps its start in `line`.
        for (std::uint64_t lineFeeds = LineFeedMask(block); lineFeeds != 0;
             lineFeeds &= lineFeeds - 1) {
            const char* const lineFeed = block + std::countr_zero(lineFeeds);
            validCount += checkLineEndingAt<ShowInvalid, ShowValid>(line, lineFeed);
            ++lineCount;
            line = lineFeed + 1;
        }
    }
    counts_[true] += validCount;
    counts_[false] += lineCount - validCount;
    return line;
}

// The line feeds of 64 bytes at a time as in checkWholeLinesShowing, taken two by two.
// Returns the start of the lines left to check.
#if defined(__x86_64__)
[[gnu::target("avx2")]]
#endif
const char*
LineChecker::countWholeLinesInPairs(const char* line, [[maybe_unused]] const char* const end)
{
#if defined(__x86_64__)
    // The mask reads 64 bytes at once, so a shorter rest is left untouched for the caller.
    if (end - line < 64 + 16)
        return line;
    const char* block = line;
    std::uint64_t lineFeeds = LineFeedMask(block);
    // The next line feed; null where the 64-byte blocks stop, 16 bytes before the end.
    const auto nextLineFeed = [&]() -> const char* {
        while (lineFeeds == 0) {
            block += 64;
            if (end - block < 64 + 16)
                return nullptr;
            lineFeeds = LineFeedMask(block);
        }
        const char* const lineFeed = block + std::countr_zero(lineFeeds);
        lineFeeds &= lineFeeds - 1;
        return lineFeed;
    };
    std::size_t pairCount = 0;
    std::size_t validCount = 0;
    for (;;) {
        const char* const firstEnd = nextLineFeed();
        const char* const secondEnd = firstEnd ? nextLineFeed() : nullptr;
        // With an odd number of line feeds, `line` still points at the unpaired line, which
        // checkWholeLines then judges through checkLine.
        if (!secondEnd)
            break;
        validCount += ValidNifLineCount(line, firstEnd + 1);
        ++pairCount;
        line = secondEnd + 1;
    }
    counts_[true] += validCount;
    // Three pairs with 4 valid lines add 4 to the valid count and 6 - 4 = 2 to the invalid one.
    counts_[false] += 2 * pairCount - validCount;
#endif
    return line;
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
    // Counted at the last piece, so a line that comes in three pieces adds one invalid line, and
    // its verdict follows the whole text.
    if (endsLine) {
        ++counts_[false];
        if (shown_[false])
            printVerdict(false);
    }
}

} // namespace nifcheck
