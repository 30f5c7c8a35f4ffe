#include "LookupAddress.h"

#include "BaseURL.h"

QString LookupAddressPrefix(const QString& host)
{
    QString prefix = QStringLiteral("http://") + host;
    for (const QLatin1StringView scheme :
         {QLatin1StringView("http://"), QLatin1StringView("https://")})
        if (host.startsWith(scheme, Qt::CaseInsensitive))
            prefix = host;
    return prefix + QStringLiteral("/?json=1&q=");
}

QString LookupAddress(const QString& host, const QString& number)
{
    return NormaliseBaseURL(LookupAddressPrefix(host) + number);
}
