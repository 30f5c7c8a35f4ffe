#pragma once
// A read or write that failed: what was being done ("cannot read data.txt") and the
// errno it failed with.

#include <string>

class IoError {
public:
    IoError(std::string action, int errorNumber)
        : action_(std::move(action)), errorNumber_(errorNumber)
    {
    }

    // Prints "<action>: <reason>" on standard error, except for a reader of the output that
    // went away (EPIPE, as with `| head`), which needs no message; returns ExitFailure.
    int report() const;

private:
    std::string action_;
    int errorNumber_;
};
