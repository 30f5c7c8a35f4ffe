/*
 * Hands out parties one at a time, reading a block only when none is waiting. The parser keeps
 * both the queue of parties and the fault, and next() empties the queue before it throws.
 */
#include "cli/saft/SaftReader.h"

#include "cli/io/IoError.h"

#include <unistd.h>

#include <cerrno>

namespace nifcheck {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

} // namespace

// name_ is declared before parser_, so it is copied before the name is moved away.
SaftReader::SaftReader(int fd, QString name, std::function<void()> beforeRead)
    : fd_(fd), name_(name), beforeRead_(std::move(beforeRead)), block_(BlockSize),
      parser_(std::move(name), {LongestToken, LongestField, DeepestNesting, MostNames})
{
}

SaftReader::~SaftReader() = default;

std::optional<SaftParty> SaftReader::next()
{
    // One block may bring no party or many, hence the loop.
    while (parser_.parties().empty() && !parser_.done())
        readMore();
    if (!parser_.parties().empty()) {
        SaftParty party = std::move(parser_.parties().front());
        parser_.parties().pop_front();
        return party;
    }
    if (parser_.fault())
        throw *parser_.fault();
    return std::nullopt;
}

void SaftReader::readMore()
{
    if (beforeRead_)
        beforeRead_();
    ssize_t count = 0;
    do {
        count = ::read(fd_, block_.data(), block_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        throw IoError("cannot read " + name_.toStdString(), errno);
    // A read of 0 bytes is the end of the file.
    parser_.push({block_.data(), std::size_t(count)}, count == 0);
}

} // namespace nifcheck
