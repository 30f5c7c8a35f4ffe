/*
 * Parses the content, then descends one member per path name, stopping at the first miss.
 */
#include "lookup/json/ReadRootElement.h"

#include "lookup/json/JsonReader.h"

#include <QList>

namespace nifcheck {

std::unique_ptr<JsonValue> ReadRootElement(const QString& content, const QString& rootElement)
{
    if (content.isEmpty())
        return nullptr;
    std::unique_ptr<JsonValue> element = JsonReader::read(content);
    for (const QStringView name : QStringView(rootElement).split(u'.')) {
        if (!element)
            break;
        // The new view co-owns the storage, so it outlives the parent it replaces.
        element = element->member(name);
    }
    return element;
}

} // namespace nifcheck
