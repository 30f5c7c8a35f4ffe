#include "lookup/address/AddressParts.h"

namespace nifcheck {

namespace {

void splitAuthority(const QString& authority, AddressParts& parts)
{
    QString hostAndPort = authority;
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        parts.userInfo = authority.first(at);
        hostAndPort = authority.sliced(at + 1);
    }
    // The port follows the last ":" unless that colon lies inside an IPv6 literal.
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    if (colon >= 0 && colon > hostAndPort.lastIndexOf(u']')) {
        parts.host = hostAndPort.first(colon);
        parts.port = hostAndPort.sliced(colon + 1);
    } else {
        parts.host = hostAndPort;
    }
}

} // namespace

AddressParts SplitAddress(const QString& address)
{
    AddressParts parts;
    parts.scheme = QStringLiteral("http");
    QString rest = address;
    if (const qsizetype separator = address.indexOf(u"://"); separator >= 0) {
        parts.scheme = address.first(separator);
        rest = address.sliced(separator + 3);
    }

    const qsizetype pathStart = rest.indexOf(u'/');
    splitAuthority(pathStart >= 0 ? rest.first(pathStart) : rest, parts);

    if (pathStart >= 0)
        parts.path = rest.sliced(pathStart);
    if (const qsizetype question = parts.path.indexOf(u'?'); question >= 0) {
        parts.query = parts.path.sliced(question + 1);
        parts.path.truncate(question);
        if (const qsizetype hash = parts.query.indexOf(u'#'); hash >= 0) {
            parts.fragment = parts.query.sliced(hash + 1);
            parts.query.truncate(hash);
        }
    }
    return parts;
}

QString DefaultPort(const QString& scheme)
{
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0)
        return QStringLiteral("80");
    if (scheme.compare(u"https", Qt::CaseInsensitive) == 0)
        return QStringLiteral("443");
    return {};
}

} // namespace nifcheck
