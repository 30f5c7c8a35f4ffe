/*
 * Collects bytes in one block and hands them to write(2) in the order they were appended. append()
 * and room() in the header fall back on the functions here when the block lacks space.
 */
#include "cli/io/OutputBuffer.h"

#include "cli/io/IoError.h"

#include <unistd.h>

#include <cerrno>

namespace nifcheck {

OutputBuffer::OutputBuffer(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(Capacity))
{
}

void OutputBuffer::flush()
{
    // The size is reset before writing, so after a failed write a later flush does not send the
    // same bytes again.
    const std::size_t size = size_;
    size_ = 0;
    writeAll(std::string_view(buffer_.get(), size));
}

void OutputBuffer::appendToFullBuffer(std::string_view bytes)
{
    flush();
    // A piece of Capacity bytes or more skips the block; a smaller one fits, as the block was just
    // emptied.
    if (bytes.size() >= Capacity)
        return writeAll(bytes);
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    size_ = bytes.size();
}

void OutputBuffer::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than offered, say 4096 of 10000; the loop then offers the
        // other 5904.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw IoError("cannot write the output", errno);
        bytes.remove_prefix(std::size_t(written));
    }
}

} // namespace nifcheck
