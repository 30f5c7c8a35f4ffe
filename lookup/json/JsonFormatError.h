#pragma once
// The failure of laying out a JSON value: there is no value, or its layout would be too large.

#include <stdexcept>

namespace nifcheck {

class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nifcheck
