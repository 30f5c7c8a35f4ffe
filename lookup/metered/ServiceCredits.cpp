/*
 * Reads the account's remaining requests out of an answer's JSON body, and works them out from a
 * refusal's wording. The counts found in a body can be passed on as the starting point for the
 * refusal's message, which then overrides one of them. Both functions keep no state, and a count
 * that is not known stays empty rather than 0.
 */
#include "lookup/metered/ServiceCredits.h"

#include "lookup/json/ReadRootElement.h"

#include <QRegularExpression>

namespace nifcheck {

namespace {

// A count as the service writes it: a number, or a string of digits.
std::optional<qint64> countOf(const JsonValue& left, QStringView name)
{
    const std::unique_ptr<JsonValue> value = left.member(name);
    if (!value ||
        (value->kind() != JsonValue::Kind::Number && value->kind() != JsonValue::Kind::String))
        return std::nullopt;
    bool whole = false;
    // The whole text must convert: "63" gives 63, while "8.5" or a value beyond 64 bits leaves
    // `whole` false and gives nothing.
    const qint64 count = value->scalarText().toLongLong(&whole);
    return whole ? std::optional(count) : std::nullopt;
}

} // namespace

std::optional<CreditsLeft> creditsLeftIn(const QByteArray& body)
{
    // Most answers are read once only, by the reader of records.
    if (!body.contains("\"credits\""))
        return std::nullopt;
    const std::unique_ptr<JsonValue> left =
        ReadRootElement(QString::fromUtf8(body), QStringLiteral("credits.left"));
    if (!left || left->kind() != JsonValue::Kind::Object)
        return std::nullopt;
    CreditsLeft credits{.minute = countOf(*left, u"minute"),
                        .hour = countOf(*left, u"hour"),
                        .day = countOf(*left, u"day"),
                        .month = countOf(*left, u"month"),
                        .paid = countOf(*left, u"paid")};
    // An object without a single usable count equals the default one and is reported as nothing.
    if (credits == CreditsLeft{})
        return std::nullopt;
    return credits;
}

std::optional<CreditsLeft> spentPeriodNamedIn(const QString& message,
                                              std::optional<CreditsLeft> left)
{
    static const QRegularExpression period(QStringLiteral(R"(\bper\s+(minute|hour|day|month)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch named = period.match(message);
    if (!named.hasMatch())
        return std::nullopt;
    CreditsLeft spent = left.value_or(CreditsLeft{});
    const QString word = named.captured(1).toLower();
    // A reference into `spent`, so the 0 lands in the returned copy. With minute 3 and hour 8
    // left, "Limit per Hour reached" gives minute 3, hour 0. The pattern admits four words only,
    // so the last branch is month.
    std::optional<qint64>& count = word == u"minute" ? spent.minute
                                   : word == u"hour" ? spent.hour
                                   : word == u"day"  ? spent.day
                                                     : spent.month;
    count = 0;
    return spent;
}

} // namespace nifcheck
