#pragma once
// The time a Retry-After header names: a whole number of seconds from `now`, or an HTTP
// date in any of its three forms: the usual "Wed, 16 Dec 2026 09:00:00 GMT", the obsolete
// "Wednesday, 16-Dec-26 09:00:00 GMT" and C's asctime "Wed Dec 16 09:00:00 2026". Nothing
// for an absent or unreadable value.

#include <QDateTime>
#include <QString>

#include <optional>

namespace nifcheck {

std::optional<QDateTime> retryTime(const QString& retryAfter, const QDateTime& now);

} // namespace nifcheck
