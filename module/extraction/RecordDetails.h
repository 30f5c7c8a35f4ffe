#pragma once
// The six details of a record, as the service wrote them. For each response key, the value
// of the first member of that name (exact, with case) at any depth of the records value, in
// the order of the text: a string decoded, each line break in it (CR LF, CR, LF, VT, FF,
// U+0085, U+2028, U+2029) shown as one blank and a tab kept; a number, true or false as
// written; null, an object or an array the empty text; no such member the empty text.

#include "lookup/json/JsonValue.h"

#include <QString>

#include <array>

namespace nifcheck {

// In the order of ResponseKeys: fiscal name, address, locality, e-mail, telephone, web site.
std::array<QString, 6> RecordDetails(const JsonValue& records);

} // namespace nifcheck
