#include "lookup/metered/RetryAfter.h"

#include <QLocale>

#include <algorithm>

namespace nifcheck {

namespace {

// The time of day and date read with `format` (a QLocale::c() format), in UTC.
std::optional<QDateTime> utcDate(const QString& text, const QString& format)
{
    QDateTime date = QLocale::c().toDateTime(text, format);
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return date;
}

// The obsolete form "Friday, 18-Dec-26 01:09:52 GMT": its two-digit year is the one of the
// century that puts it at most 50 years after `now`.
std::optional<QDateTime> rfc850Date(const QString& value, const QDateTime& now)
{
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    std::optional<QDateTime> date =
        utcDate(value.sliced(comma + 1).trimmed(), QStringLiteral("dd-MMM-yy hh:mm:ss 'GMT'"));
    if (!date)
        return std::nullopt;
    const QDate read = date->date();
    const int thisYear = now.toUTC().date().year();
    int year = thisYear - thisYear % 100 + read.year() % 100;
    if (year > thisYear + 50)
        year -= 100;
    date->setDate(QDate(year, read.month(), read.day()));
    return date->date().isValid() ? date : std::nullopt;
}

// The form of C's asctime, "Fri Dec 18 01:09:51 2026", with a blank before a one-digit day.
std::optional<QDateTime> asctimeDate(const QString& value)
{
    const QString simple = value.simplified();
    const qsizetype blank = simple.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    return utcDate(simple.sliced(blank + 1), QStringLiteral("MMM d hh:mm:ss yyyy"));
}

} // namespace

std::optional<QDateTime> retryTime(const QString& retryAfter, const QDateTime& now)
{
    const QString value = retryAfter.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // Longer than any wait anyone would grant: counts as far away, never overflows.
        return now.addSecs(value.size() > 9 ? 999'999'999 : value.toLongLong());
    }
    // An HTTP date, in UTC always, in any of the three forms that HTTP has known.
    if (std::optional<QDateTime> date =
            utcDate(value, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")))
        return date;
    if (std::optional<QDateTime> date = rfc850Date(value, now))
        return date;
    return asctimeDate(value);
}

} // namespace nifcheck
