#pragma once
// Lines of a byte stream (a file or standard input), read with large read(2) calls into one
// buffer of bounded size. A line ends at LF or CR LF; the last line may have no line end.
// Lines that fit the buffer come whole; a longer line comes in pieces, so that memory stays
// bounded whatever the input.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nifcheck {

class LineReader {
public:
    // Reads `fd` (not owned). Each line of up to `longestWholeLine` bytes comes whole; a
    // longer one may come in pieces. `name` completes the message of a read error
    // ("cannot read <name>"). `beforeRead` runs before each read(2), which may wait.
    LineReader(int fd, std::string name, std::size_t longestWholeLine,
               std::function<void()> beforeRead);

    // Reads to the end of the input, in order calling onLine(bytes) for each whole line and
    // onLongLinePiece(bytes, endsLine) for each piece of a longer line, all without their
    // line ends. The bytes are valid during the call only. Throws IoError when a read fails.
    template <typename OnLine, typename OnLongLinePiece>
    void readLines(OnLine&& onLine, OnLongLinePiece&& onLongLinePiece)
    {
        readBlocks(
            [&onLine](std::string_view lines) {
                while (!lines.empty()) {
                    const std::size_t lineFeed = lines.find('\n');
                    onLine(WithoutLineEnd(lines.substr(0, lineFeed)));
                    lines.remove_prefix(lineFeed + 1);
                }
            },
            onLine, onLongLinePiece);
    }

    // Reads to the end of the input like readLines, handing over the whole lines that end
    // in LF a block at a time: onLines(bytes) gets one or more such lines, line ends
    // included. The last line, when it has no line end, goes to onLastLine(bytes).
    template <typename OnLines, typename OnLastLine, typename OnLongLinePiece>
    void readBlocks(OnLines&& onLines, OnLastLine&& onLastLine, OnLongLinePiece&& onLongLinePiece)
    {
        for (;;) {
            const char* const end = buffer_.get() + end_;
            const char* line = buffer_.get() + begin_;
            const char* searchFrom = buffer_.get() + scanned_;
            if (inLongLine_) {
                if (const void* found = std::memchr(searchFrom, '\n', end - searchFrom)) {
                    const char* const lineFeed = static_cast<const char*>(found);
                    inLongLine_ = false;
                    onLongLinePiece(WithoutLineEnd(std::string_view(line, lineFeed - line)), true);
                    line = searchFrom = lineFeed + 1;
                }
            }
            if (!inLongLine_) {
                const char* const lastLineFeed = lastOf('\n', searchFrom, end);
                if (lastLineFeed) {
                    onLines(std::string_view(line, lastLineFeed + 1 - line));
                    line = lastLineFeed + 1;
                }
            }
            begin_ = line - buffer_.get();
            scanned_ = end_;

            if (atEnd_) {
                // The last line, without a line end; a lone CR is part of it.
                const std::string_view rest(line, end - line);
                if (inLongLine_)
                    onLongLinePiece(rest, true);
                else if (!rest.empty())
                    onLastLine(rest);
                return;
            }
            if (end_ - begin_ == capacity_) {
                // A full buffer and no line end: a piece of a long line, less a last CR
                // that may start a CR LF.
                const std::size_t length = capacity_ - (end[-1] == '\r');
                inLongLine_ = true;
                onLongLinePiece(std::string_view(line, length), false);
                begin_ += length;
            }
            read();
        }
    }

    // A line less its last CR, the rest of a CR LF line end.
    static std::string_view WithoutLineEnd(std::string_view line)
    {
        return line.substr(0, line.size() - line.ends_with('\r'));
    }

private:
    // The most that one read(2) asks for: small enough that the bytes are still in the
    // processor's cache when they are judged, large enough that the calls cost little.
    static constexpr std::size_t ReadSize = std::size_t(128) << 10;

    // Moves the unread bytes to the start of the buffer and reads after them.
    void read();
    // The last `byte` in [from, end), or null.
    static const char* lastOf(char byte, const char* from, const char* end)
    {
        return static_cast<const char*>(memrchr(from, byte, std::size_t(end - from)));
    }

    int fd_;
    std::string name_;
    std::size_t capacity_;
    std::function<void()> beforeRead_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;   // start of the unread bytes
    std::size_t scanned_ = 0; // the unread bytes before this hold no LF
    std::size_t end_ = 0;     // end of the bytes read
    bool inLongLine_ = false; // whether a piece of a line that goes on was handed over
    bool atEnd_ = false;
};

} // namespace nifcheck
