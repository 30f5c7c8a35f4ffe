#pragma once
// The verdicts of `nifcheck-cli check`: each line is judged and, as the options ask,
// printed as the line exactly as read, a TAB and "valid" or "invalid"; or only counted.

#include "CompactNif.h"
#include "OutputBuffer.h"
#include "ValidarNIF.h"

#include <cstddef>
#include <string_view>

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
    void checkLongLinePiece(std::string_view piece, bool endsLine);
    void printVerdict(bool valid)
    {
        output_.append(valid ? std::string_view("\tvalid\n") : std::string_view("\tinvalid\n"));
    }

    bool compact_;
    bool countsOnly_;
    bool shown_[2]; // whether invalid, valid lines are printed
    OutputBuffer& output_;
    std::size_t counts_[2] = {0, 0}; // invalid, valid
};
