#include "LookupAddress.h"

#include "BaseURL.h"

QString ServiceAddress(const QString& host)
{
    for (const QLatin1StringView scheme :
         {QLatin1StringView("http://"), QLatin1StringView("https://")})
        if (host.startsWith(scheme, Qt::CaseInsensitive))
            return host;
    return QStringLiteral("http://") + host;
}

QString LookupAddressPrefix(const QString& host)
{
    return ServiceAddress(host) + QStringLiteral("/?json=1&q=");
}

QString LookupAddress(const QString& host, const QString& number)
{
    return NormaliseBaseURL(LookupAddressPrefix(host) + number);
}
