#pragma once
// The records text of a JSON value: its compact form laid out one member per line, with CR LF
// line ends and two blanks of indentation per open bracket (see JsonLayout).

#include "JsonValue.h"

#include <QString>

class TJson {
public:
    // Throws JsonFormatError when `value` is nullptr, and when deep nesting would make the text
    // more than MaxGrowth times as long as the compact form (and longer than AlwaysAllowed).
    static QString Format(const JsonValue* value);

    static constexpr qsizetype MaxGrowth = 16;
    static constexpr qsizetype AlwaysAllowed = qsizetype(1) << 20;
};
