#include "BaseURL.h"

#include "ERESTException.h"

namespace {

bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QString trimmedOfBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString defaultPort(const QString& scheme)
{
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0)
        return QStringLiteral("80");
    if (scheme.compare(u"https", Qt::CaseInsensitive) == 0)
        return QStringLiteral("443");
    return {};
}

struct Authority {
    QString userInfo; // without the "@"
    QString host;
    QString port;
};

Authority splitAuthority(const QString& authority)
{
    Authority parts;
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
    return parts;
}

} // namespace

QString NormaliseBaseURL(const QString& address)
{
    if (trimmedOfBlanksAndControls(address).isEmpty())
        return {};

    QString scheme = QStringLiteral("http");
    QString rest = address;
    if (const qsizetype separator = address.indexOf(u"://"); separator >= 0) {
        scheme = address.first(separator);
        rest = address.sliced(separator + 3);
    }

    const qsizetype pathStart = rest.indexOf(u'/');
    const Authority authority = splitAuthority(pathStart >= 0 ? rest.first(pathStart) : rest);
    if (authority.host.isEmpty())
        throw ERESTException(QStringLiteral("Host field is empty"));

    QString path = pathStart >= 0 ? rest.sliced(pathStart) : QString();
    QString query;
    QString fragment;
    if (const qsizetype question = path.indexOf(u'?'); question >= 0) {
        query = path.sliced(question + 1);
        path.truncate(question);
        if (const qsizetype hash = query.indexOf(u'#'); hash >= 0) {
            fragment = query.sliced(hash + 1);
            query.truncate(hash);
        }
    }

    QString result = scheme + QStringLiteral("://");
    if (!authority.userInfo.isEmpty())
        result += authority.userInfo + u'@';
    result += authority.host;
    if (!authority.port.isEmpty() && authority.port != defaultPort(scheme))
        result += u':' + authority.port;
    result += path;
    if (!query.isEmpty())
        result += u'?' + query;
    if (!fragment.isEmpty())
        result += u'#' + fragment;

    result = trimmedOfBlanksAndControls(result);
    while (result.endsWith(u'/'))
        result.chop(1);
    return result;
}
