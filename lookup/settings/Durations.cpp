/*
 * Turns written durations and quotas into numbers and words the messages for text that is refused.
 * Both parsers rely on durationWith, which splits a piece into a run of digits and a unit name,
 * and on wholeNumber, which checks the digits. One bad piece makes the whole text nothing, so a
 * caller never gets part of a quota.
 */
#include "lookup/settings/Durations.h"

#include <QStringList>

#include <algorithm>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

struct Unit {
    QLatin1StringView name;
    std::chrono::milliseconds length;
};

constexpr Unit DurationUnits[] = {
    {QLatin1StringView("s"), 1s},
    {QLatin1StringView("min"), 1min},
    {QLatin1StringView("h"), 1h},
    {QLatin1StringView("d"), 24h},
};
constexpr Unit Month = {QLatin1StringView("month"), 30 * 24h};

// Whole numbers beyond this are refused: every duration stays far from overflowing.
constexpr qint64 LargestCount = 1'000'000'000;

// The digits only, 0 to LargestCount.
std::optional<qint64> wholeNumber(QStringView text)
{
    // Ten digits are at most 9,999,999,999, which qint64 holds, so the comparison below sees the
    // true number. At LargestCount, 1,000,000,000 months are about 2.6e18 ms, still under the
    // 9.2e18 that 64 bits hold.
    if (text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 number = text.toLongLong();
    return number <= LargestCount ? std::optional(number) : std::nullopt;
}

// "<count><unit>", the count optional when `countOptional`.
std::optional<std::chrono::milliseconds> durationWith(QStringView text, bool withMonth,
                                                      bool countOptional)
{
    text = text.trimmed();
    qsizetype digits = 0;
    // isDigit also takes digits of other scripts; they end up in the count, where wholeNumber
    // refuses them.
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    // "10 s" leaves " s", which matches no unit: blanks are allowed around a piece, not inside it.
    const QStringView unitName = text.mid(digits);
    std::optional<qint64> count = 1;
    // "min" in "1/min" has no digits and keeps the count 1; where the count is required, the empty
    // text goes to wholeNumber and is refused.
    if (digits > 0 || !countOptional)
        count = wholeNumber(text.left(digits));
    if (!count)
        return std::nullopt;
    for (const Unit& unit : DurationUnits) {
        if (unitName == unit.name)
            return unit.length * *count;
    }
    if (withMonth && unitName == Month.name)
        return Month.length * *count;
    return std::nullopt;
}

} // namespace

std::optional<std::chrono::milliseconds> parseDuration(QStringView text)
{
    if (text.trimmed() == u"0")
        return 0ms;
    return durationWith(text, false, false);
}

std::optional<QList<RequestLimit>> parseQuota(QStringView text)
{
    QList<RequestLimit> limits;
    for (const QStringView piece : text.split(u',')) {
        const qsizetype slash = piece.indexOf(u'/');
        // An empty piece has no slash, so "" and "1/min," are both refused.
        if (slash < 0)
            return std::nullopt;
        const std::optional<qint64> count = wholeNumber(piece.left(slash).trimmed());
        const std::optional<std::chrono::milliseconds> period =
            durationWith(piece.mid(slash + 1), true, true);
        if (!count || *count == 0 || !period || *period == 0ms)
            return std::nullopt;
        limits.append(RequestLimit{*count, *period});
    }
    return limits;
}

QString notADuration(const QString& source, const QString& value)
{
    return QStringLiteral("%1 '%2' is not a duration such as 30d, 12h, 10min, 30s or 0")
        .arg(source, value);
}

QString notAQuota(const QString& source, const QString& value)
{
    QString message = QStringLiteral("%1 '%2' is not a quota such as 1/min,10/h,100/d,1000/month")
                          .arg(source, value);
    if (value.contains(u';'))
        message += QStringLiteral("; separate its limits with ',', not ';'");
    return message;
}

} // namespace nifcheck
