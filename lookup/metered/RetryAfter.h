#pragma once
// The time a Retry-After header names: a whole number of seconds from `now`, or an HTTP
// date in its usual form ("Wed, 16 Dec 2026 09:00:00 GMT"). Nothing for an absent or
// unreadable value.

#include <QDateTime>
#include <QString>

#include <optional>

namespace nifcheck {

std::optional<QDateTime> retryTime(const QString& retryAfter, const QDateTime& now);

} // namespace nifcheck
