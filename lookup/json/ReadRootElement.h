#pragma once
// The element of an answer that a path of member names separated by "." names, such as
// "records": the value of the first member of that name (exact, with case) in the top-level
// object, and so on down the path.

#include "lookup/json/JsonValue.h"

#include <QString>

#include <memory>

namespace nifcheck {

// The element of the answer read from `content`, a view that keeps the answer's whole value;
// nullptr when the content is empty, is not JSON, or has no such element.
std::unique_ptr<JsonValue> ReadRootElement(const QString& content, const QString& rootElement);

} // namespace nifcheck
