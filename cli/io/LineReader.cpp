/*
 * Sets up the line buffer and refills it for the loops that split it into lines.
 */
#include "cli/io/LineReader.h"

#include "cli/io/IoError.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nifcheck {

LineReader::LineReader(int fd, std::string name, std::size_t longestWholeLine,
                       std::function<void()> beforeRead)
    : fd_(fd), name_(std::move(name)),
      // Room for the line and a CR LF.
      capacity_(longestWholeLine + 2), beforeRead_(std::move(beforeRead)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_))
{
}

void LineReader::read()
{
    // This makes room after the unread bytes. With none, read(2) would be asked for 0 bytes and
    // its 0 taken for the end of the input. scanned_ shifts too, so that it still marks the same
    // byte.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
    }
    beforeRead_();
    for (;;) {
        const ssize_t count =
            ::read(fd_, buffer_.get() + end_, std::min(capacity_ - end_, ReadSize));
        if (count > 0) {
            end_ += std::size_t(count);
            return;
        }
        if (count == 0) {
            atEnd_ = true;
            return;
        }
        if (errno != EINTR)
            throw IoError("cannot read " + name_, errno);
    }
}

} // namespace nifcheck
