#pragma once
// A time as the programs print it: ISO 8601 in UTC to the second, "2026-12-16T09:00:00Z".
// A time outside the years that form can write (1 to 9999) is printed as the nearest one it
// can, so that a far time never prints as nothing.

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace nifcheck {

inline QString UtcTimeText(const QDateTime& time)
{
    static const QDateTime earliest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime latest(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    return std::clamp(time.toUTC(), earliest, latest).toString(Qt::ISODate);
}

} // namespace nifcheck
