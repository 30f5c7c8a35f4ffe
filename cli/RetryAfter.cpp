#include "RetryAfter.h"

#include <algorithm>

std::optional<QDateTime> retryTime(const QString& retryAfter, const QDateTime& now)
{
    const QString value = retryAfter.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // Longer than any wait anyone would grant: counts as far away, never overflows.
        return now.addSecs(value.size() > 9 ? 999'999'999 : value.toLongLong());
    }
    const QDateTime date = QDateTime::fromString(value, Qt::RFC2822Date);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}
