#pragma once
// What the lookup service says of the key's account in its answers: "credits": {"left":
// {"minute": 0, "hour": 8, "day": 63, "month": 869, "paid": 0}}, and refusals whose message
// names the period whose requests are spent ("Limit per minute reached").

#include "lookup/api/CreditsLeft.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace nifcheck {

// The counts of credits.left in an answer's body; nothing when it holds no such object, or
// none of its counts. A count that is not a whole number is not taken.
std::optional<CreditsLeft> creditsLeftIn(const QByteArray& body);

// `left` with the count of the period that a refusal's message names ("per minute", "per
// hour", "per day", "per month", in any case) made 0; nothing when it names none.
std::optional<CreditsLeft> spentPeriodNamedIn(const QString& message,
                                              std::optional<CreditsLeft> left);

} // namespace nifcheck
