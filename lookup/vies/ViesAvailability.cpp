/*
 * Scans the status answer once, remembering whether the latest country code was PT, and takes the
 * first availability that follows it.
 */
#include "lookup/vies/ViesAvailability.h"

#include "lookup/json/JsonReader.h"

#include <QString>

namespace nifcheck {

std::optional<bool> portugalAvailable(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body);
    const std::unique_ptr<JsonValue> answer = JsonReader::read(text);
    if (!answer)
        return std::nullopt;
    // Members come in the text's order: a country's code, then its availability.
    bool inPortugal = false;
    // Still empty at the end when PT has no availability; any text other than "Available" gives
    // false.
    std::optional<bool> available;
    answer->forEachMember([&](QStringView name, const JsonValue::MemberValue& value) {
        if (name == u"countryCode")
            inPortugal = value.text == u"PT";
        else if (name == u"availability" && inPortugal && !available)
            available = value.text == u"Available";
    });
    return available;
}

} // namespace nifcheck
