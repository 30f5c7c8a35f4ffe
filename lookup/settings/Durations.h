#pragma once
// Durations and quotas as the command line and the settings write them. A duration is a
// whole number and a unit: "30s", "10min", "12h", "30d", or "0". A quota is a comma list of
// limits "N/PERIOD", PERIOD a unit of s, min, h, d or month (30 days), with an optional
// whole count in front: "1/min,10/h,100/d,1000/month", "3/10s". Blanks around the pieces
// are allowed. Anything else is nothing.

#include "lookup/api/RequestLimit.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace nifcheck {

std::optional<std::chrono::milliseconds> parseDuration(QStringView text);
std::optional<QList<RequestLimit>> parseQuota(QStringView text);

// How a quota is written, for the options' help.
inline const QString QuotaSyntax = QStringLiteral(
    "a comma list of N/PERIOD, PERIOD one of s, min, h, d, month (30 days), with an optional "
    "count (1/min,10/h,100/d,1000/month or 3/10s)");

// The message for `value`, given as `source` (an option or a setting), that is no duration.
QString notADuration(const QString& source, const QString& value);
// The message for `value`, given as `source` (an option or a setting), that is no quota.
QString notAQuota(const QString& source, const QString& value);

} // namespace nifcheck
