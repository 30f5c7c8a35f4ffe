#pragma once
// A table that cannot be read as asked: a quoted cell not closed, a row too long, no NIF
// column. what() is the message for the user, naming the line where that helps.

#include <stdexcept>

namespace nifcheck {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nifcheck
