#pragma once
// Reads VIES's check-status answer for Portugal's register.

#include <QByteArray>

#include <optional>

namespace nifcheck {

// Whether the answer says PT is "Available"; nothing when the answer does not say.
std::optional<bool> portugalAvailable(const QByteArray& body);

} // namespace nifcheck
