#include "lookup/address/LookupAddress.h"

#include "lookup/address/AddressParts.h"
#include "lookup/address/BaseURL.h"
#include "lookup/address/UserPart.h"

namespace nifcheck {

namespace {

// The host with "http://" in front unless it starts with "http://" or "https://".
QString withScheme(const QString& host)
{
    for (const QLatin1StringView scheme :
         {QLatin1StringView("http://"), QLatin1StringView("https://")})
        if (host.startsWith(scheme, Qt::CaseInsensitive))
            return host;
    return QStringLiteral("http://") + host;
}

} // namespace

QString ServiceAddress(const QString& host)
{
    const AddressParts parts = SplitAddress(withScheme(host.trimmed()));
    QString address = parts.scheme.toLower() + QStringLiteral("://");
    if (!parts.userInfo.isEmpty())
        address += parts.userInfo + u'@';
    address += parts.host.toLower();
    if (!parts.port.isEmpty() && parts.port != DefaultPort(parts.scheme))
        address += u':' + parts.port;
    QString rest = parts.path;
    if (!parts.query.isEmpty())
        rest += u'?' + parts.query;
    if (!parts.fragment.isEmpty())
        rest += u'#' + parts.fragment;
    while (rest.endsWith(u'/'))
        rest.chop(1);
    return address + rest;
}

bool HoldsUserPart(const QString& host)
{
    return userPartOf(withScheme(host.trimmed())).has_value();
}

QString LookupAddressPrefix(const QString& host)
{
    return withScheme(host) + QStringLiteral("/?json=1&q=");
}

QString LookupAddress(const QString& host, const QString& number)
{
    return NormaliseBaseURL(LookupAddressPrefix(host) + number);
}

} // namespace nifcheck
