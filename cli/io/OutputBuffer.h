#pragma once
// Buffered writing to a file descriptor (standard output) with write(2): few system calls
// for many short lines. Nothing is written until flush() or until the buffer is full.

#include <cstring>
#include <memory>
#include <string_view>

namespace nifcheck {

class OutputBuffer {
public:
    explicit OutputBuffer(int fd);

    // Throws IoError when the buffer had to be written and that failed.
    void append(std::string_view bytes)
    {
        if (bytes.size() > Capacity - size_)
            return appendToFullBuffer(bytes);
        std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    // Room for `size` bytes (a few dozen) at the end of the buffer, which is written out
    // first when it has less; keep(count) then adds the first `count` of them. For writers
    // that store whole vectors and keep a part. Throws IoError.
    char* room(std::size_t size)
    {
        if (size > Capacity - size_)
            flush();
        return buffer_.get() + size_;
    }
    void keep(std::size_t count) { size_ += count; }

    // Writes what is buffered; throws IoError when that fails.
    void flush();

private:
    static constexpr std::size_t Capacity = std::size_t(1) << 20;

    void appendToFullBuffer(std::string_view bytes);
    void writeAll(std::string_view bytes);

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
};

} // namespace nifcheck
