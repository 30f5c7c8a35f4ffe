#pragma once
// The verdicts of `nifcheck-cli check`: each line is judged and, as the options ask,
// printed as the line exactly as read, a TAB and "valid" or "invalid"; or only counted.

#include "check/CompactNif.h"
#include "check/NineBytes.h"
#include "check/ValidarNIF.h"
#include "cli/io/OutputBuffer.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace nifcheck {

class LineReader;

struct CheckOptions {
    // What is printed: every verdict, the valid or invalid lines only, or only the counts.
    enum class Report { Every, OnlyValid, OnlyInvalid, Counts };

    bool compact = false;
    Report report = Report::Every;
};

class LineChecker {
public:
    // With --compact, a line longer than this is invalid whatever it holds; it cannot be
    // held to be judged, and it is far longer than any way of writing a number.
    static constexpr std::size_t LongestCompactLine = std::size_t(1) << 20;

    LineChecker(const CheckOptions& options, OutputBuffer& output);

    // Throws IoError when the output cannot be written.
    void checkLine(std::string_view line)
    {
        const bool valid = compact_ ? line.size() <= LongestCompactLine && isValidCompactNif(line)
                                    : ValidarNIF(line);
        ++counts_[valid];
        if (shown_[valid]) {
            output_.append(line);
            printVerdict(valid);
        }
    }
    // Every line that `reader` reads.
    void checkLines(LineReader& reader);
    // Prints the counts when they are asked for.
    void finish();

    bool allValid() const { return counts_[false] == 0; }

private:
    // Whole lines, each ending in LF (a CR before it is part of the line end). Lines of
    // nine bytes take a fast path, --compact lines and the rest the general one.
    void checkWholeLines(std::string_view lines);
    // The fast path for one choice of what is printed, known when compiled: counting alone
    // then costs no test of the verdict.
    template <bool ShowInvalid, bool ShowValid>
    const char* checkWholeLinesShowing(const char* line, const char* end);
    // Counting alone on a processor with AVX2: two lines judged at a time.
    const char* countWholeLinesInPairs(const char* line, const char* end);
    void checkLongLinePiece(std::string_view piece, bool endsLine);
    static constexpr std::string_view Verdicts[2] = {"\tinvalid\n", "\tvalid\n"};
    void printVerdict(bool valid) { output_.append(Verdicts[valid]); }
    // As checkLine does, but leaves the counting to the caller: for a line that ends at
    // `lineFeed` and has 16 bytes readable from its start, without branches on the verdict;
    // a line of up to 16 bytes is copied in whole 16-byte moves, as is its verdict. Inlined
    // into the loop over line feeds. Returns the verdict.
    template <bool ShowInvalid, bool ShowValid>
    [[gnu::always_inline]] bool checkLineEndingAt(const char* line, const char* lineFeed)
    {
        const std::size_t length =
            std::size_t(lineFeed - line) - (lineFeed > line && lineFeed[-1] == '\r');
        const bool valid = (length == NifLength) & IsValidNineBytes(line);
        if (!(valid ? ShowValid : ShowInvalid))
            return valid;
        if (length > 16) {
            output_.append(std::string_view(line, length));
            printVerdict(valid);
            return valid;
        }
        static constexpr char PaddedVerdicts[2][16] = {"\tinvalid\n", "\tvalid\n"};
        char* const out = output_.room(32);
        std::memcpy(out, line, 16);
        std::memcpy(out + length, PaddedVerdicts[valid], 16);
        output_.keep(length + Verdicts[valid].size());
        return valid;
    }

    bool compact_;
    bool countsOnly_;
    bool countInPairs_;
    bool shown_[2]; // whether invalid, valid lines are printed
    OutputBuffer& output_;
    std::size_t counts_[2] = {0, 0}; // invalid, valid
};

} // namespace nifcheck
