#include "lookup/address/BaseURL.h"

#include "lookup/address/AddressParts.h"
#include "lookup/address/ControlTrim.h"
#include "lookup/api/ERESTException.h"

namespace nifcheck {

QString NormaliseBaseURL(const QString& address)
{
    if (TrimmedOfControls(address).isEmpty())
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

    result = TrimmedOfControls(result).toString();
    while (result.endsWith(u'/'))
        result.chop(1);
    return result;
}

} // namespace nifcheck
