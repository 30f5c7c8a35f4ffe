#pragma once
// A read or write that failed: what was being done ("cannot read data.txt") and the
// errno it failed with.

#include <string>

namespace nifcheck {

class IoError {
public:
    IoError(std::string action, int errorNumber)
        : action_(std::move(action)), errorNumber_(errorNumber)
    {
    }

    // "<action>: <reason>", in the locale's encoding.
    std::string message() const;
    // Whether the reader of the output went away (EPIPE, as with `| head`), which needs no
    // message.
    bool readerWentAway() const;

private:
    std::string action_;
    int errorNumber_;
};

} // namespace nifcheck
