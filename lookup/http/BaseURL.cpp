/*
 * Brings a base address into one normal form by splitting it and joining the parts again without a
 * default port, outer blanks or trailing slashes; a blank address becomes the empty text.
 */
#include "BaseURL.h"

#include "AddressParts.h"
#include "ERESTException.h"

namespace {

bool isBlankOrControl(QChar c)
{
    // Covers the space and the control characters below it; a no-break space (0xA0) is kept.
    return c.unicode() <= 0x20;
}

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

} // namespace

QString NormaliseBaseURL(const QString& address)
{
    if (trimmedOfBlanksAndControls(address).isEmpty())
        return {};

    const AddressParts parts = SplitAddress(address);
    if (parts.host.isEmpty())
        throw ERESTException(QStringLiteral("Host field is empty"));

    QString result = parts.scheme + QStringLiteral("://");
    if (!parts.userInfo.isEmpty())
        result += parts.userInfo + u'@';
    result += parts.host;
    if (!parts.port.isEmpty() && parts.port != DefaultPort(parts.scheme))
        result += u':' + parts.port;
    result += parts.path;
    if (!parts.query.isEmpty())
        result += u'?' + parts.query;
    if (!parts.fragment.isEmpty())
        result += u'#' + parts.fragment;

    result = trimmedOfBlanksAndControls(result);
    // Works on the joined text and removes each trailing slash: a path "/a//" ends as "/a", and a
    // slash ending the query goes too.
    while (result.endsWith(u'/'))
        result.chop(1);
    return result;
}
