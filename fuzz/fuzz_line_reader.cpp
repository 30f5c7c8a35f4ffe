// Arbitrary bytes as the input of nifcheck-cli: the line reader, with a buffer size taken
// from the first byte, hands over exactly the lines of a plain split at LF (less a CR
// before it), long lines in pieces that join up again; and every line can be judged,
// plain and compact.
#include "CompactNif.h"
#include "FileDescriptor.h"
#include "LineReader.h"
#include "ValidarNIF.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 60'000) // the whole input must fit the pipe
        return 0;
    const std::size_t longestWholeLine = data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const FileDescriptor readEnd(ends[0]);
    {
        const FileDescriptor writeEnd(ends[1]);
        if (write(writeEnd.get(), input.data(), input.size()) != ssize_t(input.size()))
            return 0;
    }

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
    for (const std::string& line : lines)
        (void)(ValidarNIF(line) || isValidCompactNif(line));
    return 0;
}
