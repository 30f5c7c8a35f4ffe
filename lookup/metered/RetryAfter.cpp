#include "lookup/metered/RetryAfter.h"

#include <QLocale>

#include <algorithm>

namespace nifcheck {

std::optional<QDateTime> retryTime(const QString& retryAfter, const QDateTime& now)
{
    const QString value = retryAfter.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // Longer than any wait anyone would grant: counts as far away, never overflows.
        return now.addSecs(value.size() > 9 ? 999'999'999 : value.toLongLong());
    }
    // The HTTP date form, in UTC always: "Wed, 16 Dec 2026 09:00:00 GMT".
    QDateTime date =
        QLocale::c().toDateTime(value, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return date;
}

} // namespace nifcheck
