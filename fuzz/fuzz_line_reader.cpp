// Arbitrary bytes as the input of nifcheck-cli: the line reader, with a buffer size taken
// from the first byte, hands over exactly the lines of a plain split at LF (less a CR
// before it), long lines in pieces that join up again; every line can be judged, plain and
// compact; and the checker, fast path included, prints for each line what ValidarNIF says,
// or counts it, as each report asks.
#include "check/CompactNif.h"
#include "check/ValidarNIF.h"
#include "cli/check/LineChecker.h"
#include "cli/io/FileDescriptor.h"
#include "cli/io/LineReader.h"
#include "cli/io/OutputBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nifcheck {

namespace {

// The lines of `input`: split at every LF, a CR before the LF dropped; the text after the
// last LF is a line when it is not empty.
std::vector<std::string> plainSplit(std::string_view input)
{
    std::vector<std::string> lines;
    for (std::size_t lineFeed; (lineFeed = input.find('\n')) != std::string_view::npos;) {
        std::string_view line = input.substr(0, lineFeed);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        input.remove_prefix(lineFeed + 1);
    }
    if (!input.empty())
        lines.emplace_back(input);
    return lines;
}

// A pipe that holds `input`, to be read from the returned end; -1 when it cannot be made.
int pipeHolding(std::string_view input)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const FileDescriptor writeEnd(ends[1]);
    if (write(writeEnd.get(), input.data(), input.size()) != ssize_t(input.size())) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

// What `nifcheck-cli check` prints for `input` with `options`, read with a buffer for lines
// of up to `longestWholeLine` bytes.
std::string checkerOutput(std::string_view input, const CheckOptions& options,
                          std::size_t longestWholeLine)
{
    const FileDescriptor readEnd(pipeHolding(input));
    const FileDescriptor output(memfd_create("checker output", 0));
    if (readEnd.get() < 0 || output.get() < 0)
        __builtin_trap();
    {
        OutputBuffer buffer(output.get());
        LineChecker checker(options, buffer);
        LineReader reader(readEnd.get(), "fuzz input", longestWholeLine, [] {});
        checker.checkLines(reader);
        checker.finish();
        buffer.flush();
    }
    std::string printed(std::size_t(lseek(output.get(), 0, SEEK_CUR)), '\0');
    if (pread(output.get(), printed.data(), printed.size(), 0) != ssize_t(printed.size()))
        __builtin_trap();
    return printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 60'000) // the whole input must fit the pipe
        return 0;
    const std::size_t longestWholeLine = data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    const FileDescriptor readEnd(pipeHolding(input));
    if (readEnd.get() < 0)
        return 0;

    std::vector<std::string> lines;
    std::string longLine;
    LineReader reader(readEnd.get(), "fuzz input", longestWholeLine, [] {});
    reader.readLines(
        [&](std::string_view line) {
            if (line.size() > longestWholeLine + 1) // a whole line fits the buffer
                __builtin_trap();
            lines.emplace_back(line);
        },
        [&](std::string_view piece, bool endsLine) {
            longLine += piece;
            if (!endsLine)
                return;
            if (longLine.size() <= longestWholeLine) // such a line comes whole
                __builtin_trap();
            lines.push_back(std::exchange(longLine, {}));
        });
    if (lines != plainSplit(input))
        __builtin_trap();
    // What each report prints: every verdict, the valid lines, the invalid ones, the counts.
    using Report = CheckOptions::Report;
    const Report report = std::array{Report::Every, Report::OnlyValid, Report::OnlyInvalid,
                                     Report::Counts}[data[0] / 16 % 4];
    std::string verdicts;
    std::size_t validCount = 0;
    for (const std::string& line : lines) {
        (void)isValidCompactNif(line);
        const bool valid = ValidarNIF(line);
        validCount += valid;
        if (report == Report::Every || report == (valid ? Report::OnlyValid : Report::OnlyInvalid))
            verdicts += line + (valid ? "\tvalid\n" : "\tinvalid\n");
    }
    if (report == Report::Counts) {
        verdicts = "valid\t" + std::to_string(validCount) + "\ninvalid\t" +
                   std::to_string(lines.size() - validCount) + "\n";
    }
    // A buffer of 80 bytes and more takes the fast path, at every offset the first byte gives.
    CheckOptions options;
    options.report = report;
    if (checkerOutput(input, options, 80 + data[0]) != verdicts)
        __builtin_trap();
    return 0;
}

} // namespace nifcheck
