/*
 * Holds the checks for a host and an access key. FaultOfHost reports the first fault it meets, in
 * a fixed order; KeptAccessKey normalises the key before judging it.
 */
#include "lookup/settings/SettingsRules.h"

#include "lookup/address/LookupAddress.h"

#include <algorithm>

namespace nifcheck {

std::optional<HostFault> FaultOfHost(const QString& host)
{
    if (host.isEmpty())
        return HostFault::Empty;
    if (std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isSpace(); }))
        return HostFault::Blanks;
    // A scheme is what comes before "://"; only those that requests are sent with count.
    const qsizetype schemeEnd = host.indexOf(QLatin1StringView("://"));
    if (schemeEnd >= 0) {
        const QStringView scheme = QStringView(host).first(schemeEnd);
        if (scheme.compare(u"http", Qt::CaseInsensitive) != 0 &&
            scheme.compare(u"https", Qt::CaseInsensitive) != 0)
            return HostFault::Scheme;
    }
    if (HoldsUserPart(host))
        return HostFault::UserInfo;
    return std::nullopt;
}

std::optional<QString> KeptAccessKey(const QString& typed)
{
    const QString key = typed.trimmed().toLower();
    const bool hexadecimal = std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
    // all_of is true for an empty key, so it is the length that refuses one.
    if (key.size() != AccessKeyLength || !hexadecimal)
        return std::nullopt;
    return key;
}

} // namespace nifcheck
