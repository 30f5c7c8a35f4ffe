/*
 * Words an errno as a message and tells a broken pipe from other errors.
 */
#include "cli/io/IoError.h"

#include <cerrno>
#include <cstring>

namespace nifcheck {

std::string IoError::message() const
{
    return action_ + ": " + std::strerror(errorNumber_);
}

bool IoError::readerWentAway() const
{
    return errorNumber_ == EPIPE;
}

} // namespace nifcheck
