#pragma once
// The records text of a JSON value: its compact form laid out one member per line, with CR LF
// line ends and two blanks of indentation per open bracket (see JsonLayout). The window keeps
// it as it is; the six details are read from the value itself (RecordDetails), not from it.

#include "lookup/json/JsonValue.h"

#include <QString>

namespace nifcheck {

class TJson {
public:
    // Throws JsonFormatError when `value` is nullptr, and when the text would be longer than
    // MaxLength characters (only a value built to blow up its indentation gets there from an
    // answer under the body bound); the length is counted before any of the text is built.
    static QString Format(const JsonValue* value);

    static constexpr qsizetype MaxLength = qsizetype(64) << 20;
};

} // namespace nifcheck
