#pragma once
// An answer whose records hold nothing: "records" is null, a string, a number, true or
// false, or an object or array with no string, number, true or false anywhere inside. The
// service knows no record of the number.

#include <stdexcept>

namespace nifcheck {

class NoRecord : public std::runtime_error {
public:
    NoRecord() : std::runtime_error("no record for this number") {}
};

} // namespace nifcheck
