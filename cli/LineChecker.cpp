#include "LineChecker.h"

#include "LineReader.h"

#include <string>

using Report = CheckOptions::Report;

LineChecker::LineChecker(const CheckOptions& options, OutputBuffer& output)
    : compact_(options.compact), countsOnly_(options.report == Report::Counts),
      shown_{options.report == Report::Every || options.report == Report::OnlyInvalid,
             options.report == Report::Every || options.report == Report::OnlyValid},
      output_(output)
{
}

void LineChecker::checkLines(LineReader& reader)
{
    reader.readLines(
        [this](std::string_view line) { checkLine(line); },
        [this](std::string_view piece, bool endsLine) { checkLongLinePiece(piece, endsLine); });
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
    if (endsLine) {
        ++counts_[false];
        if (shown_[false])
            printVerdict(false);
    }
}
