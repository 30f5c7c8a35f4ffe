#pragma once
// An answer without records in which the service says why: a top-level "result" of
// "error" with a string "message". The message is the service's own text.

#include <QString>
#include <stdexcept>

namespace nifcheck {

class ServiceRefusal : public std::runtime_error {
public:
    explicit ServiceRefusal(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace nifcheck
