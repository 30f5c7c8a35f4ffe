#pragma once
// The address a lookup request asks for: the stored base address, percent-encoded,
// with the query parameter "key" appended. User, password and fragment are left out.

#include <QByteArray>
#include <QString>

namespace nifcheck {

// In the path every character up to U+0020, from U+0080 on, and each of
// * < > # % " { } | \ ^ [ ] ` + becomes "%XX" per UTF-8 byte; the query keeps "+".
// The key keeps letters, digits, "-", "." and "_" and encodes everything else.
QByteArray RequestAddress(const QString& baseURL, const QString& accessKey);

} // namespace nifcheck
