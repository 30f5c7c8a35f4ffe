#pragma once
// The failure of the notification icon: the desktop refused to remove it.

#include <stdexcept>

namespace nifcheck {

class ETrayIconException : public std::runtime_error {
public:
    ETrayIconException() : std::runtime_error("Cannot remove shell notification icon") {}
};

} // namespace nifcheck
