#include "lookup/address/StoreLocation.h"

#include <QUrl>

#include <algorithm>

namespace nifcheck {

namespace {

constexpr QLatin1StringView ServerSchemes[] = {QLatin1StringView("postgresql://"),
                                               QLatin1StringView("postgres://")};

// The parameters of libpq that hold a secret.
constexpr QLatin1StringView SecretParameters[] = {QLatin1StringView("password"),
                                                  QLatin1StringView("sslpassword")};

// Whether the URI `location` (a server store's) holds a password: after the user name in
// front of the host ("user:secret@host"), or as a parameter ("?password=secret").
bool holdsPassword(QStringView location)
{
    const qsizetype schemeEnd = location.indexOf(u"://") + 3;
    const QStringView rest = location.mid(schemeEnd);
    qsizetype authorityEnd = rest.size();
    for (const QChar end : {u'/', u'?'}) {
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const QStringView authority = rest.left(authorityEnd);
    if (const qsizetype at = authority.lastIndexOf(u'@');
        at >= 0 && authority.left(at).contains(u':'))
        return true;
    const qsizetype query = rest.indexOf(u'?');
    if (query < 0)
        return false;
    for (const QStringView parameter : rest.mid(query + 1).split(u'&')) {
        const QString name =
            QUrl::fromPercentEncoding(parameter.left(parameter.indexOf(u'=')).toUtf8())
                .trimmed()
                .toLower();
        for (const QLatin1StringView secret : SecretParameters) {
            if (name == secret)
                return true;
        }
    }
    return false;
}

} // namespace

bool isServerStore(QStringView location)
{
    for (const QLatin1StringView scheme : ServerSchemes) {
        if (location.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<QString> storeLocationFault(const QString& location)
{
    if (location.isEmpty())
        return std::nullopt;
    if (!isServerStore(location)) {
        return QStringLiteral("the store must be a PostgreSQL address such as "
                              "postgresql://user@host/dbname, or empty for the local file");
    }
    if (holdsPassword(location)) {
        return QStringLiteral(
            "the store's address holds a password, which nifcheck never keeps in its settings; "
            "put the password in PostgreSQL's password file ~/.pgpass (mode 0600), or let the "
            "server know you by a certificate or by peer authentication, and give the address "
            "without it");
    }
    return std::nullopt;
}

} // namespace nifcheck
