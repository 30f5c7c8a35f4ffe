#pragma once
// The user part of an address ("scheme://user:password@host:port/path"): what stands between
// "://" and the last "@" before the next "/". libpq ends it there for a PostgreSQL URI (a
// "?" inside it is part of the password), and so does the lookup layer for the service's
// address. It may hold a password, which is never shown.

#include <QString>
#include <QStringView>

#include <optional>

namespace nifcheck {

// The user part of `address`; nothing when there is no "://" or no "@" before the next "/".
std::optional<QStringView> userPartOf(QStringView address);

// `address` with its user part cut to the user name (what stands before its first ":"), as
// an address is shown in messages and listings; `address` itself when it has no user part.
QString shownAddress(const QString& address);

} // namespace nifcheck
