#pragma once
// Reads one answer of VIES's check-vat-number for `number` (nine digits), whatever its
// status: an answer with "errorWrappers" (at any status) fails with its first code; an
// answer that is not a JSON object, lacks "valid" as true or false, or echoes another
// country or number than the one asked for is refused as not VIES's answer for that number;
// a body larger than MaxViesAnswerBytes is refused unread.

#include "lookup/vies/ViesVerdict.h"

#include <QByteArray>
#include <QString>

namespace nifcheck {

inline constexpr qsizetype MaxViesAnswerBytes = 64 * 1024;

ViesVerdict readViesAnswer(const QString& number, int statusCode, const QByteArray& body);

// The verdict of an exchange that brought no answer (refused, timed out, ...): failed, to be
// asked again later.
ViesVerdict viesExchangeFailed(const QString& reason);

} // namespace nifcheck
