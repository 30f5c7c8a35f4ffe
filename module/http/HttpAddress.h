#pragma once
// Addresses the HTTP layer is willing to request: http and https only, read by
// libcurl's URL parser. A redirect's "Location" is resolved against the address
// just requested (RFC 3986); user, password and fragment are dropped from it.

#include <QByteArray>

#include <optional>

namespace nifcheck {

// True when libcurl reads `address` as an absolute http or https address with a host.
bool IsHttpAddress(const QByteArray& address);

// The address that `location` points to, seen from `base`; nothing when it cannot
// be read as an address or names a scheme other than http or https.
std::optional<QByteArray> ResolveRedirect(const QByteArray& base, const QByteArray& location);

} // namespace nifcheck
