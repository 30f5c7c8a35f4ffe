#include "lookup/address/UserPart.h"

namespace nifcheck {

std::optional<QStringView> userPartOf(QStringView address)
{
    const qsizetype separator = address.indexOf(u"://");
    if (separator < 0)
        return std::nullopt;
    const QStringView rest = address.sliced(separator + 3);
    const qsizetype slash = rest.indexOf(u'/');
    const QStringView authority = slash < 0 ? rest : rest.first(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    return authority.first(at);
}

QString shownAddress(const QString& address)
{
    const std::optional<QStringView> userPart = userPartOf(address);
    if (!userPart)
        return address;
    const qsizetype start = userPart->data() - address.data();
    const qsizetype colon = userPart->indexOf(u':');
    if (colon < 0)
        return address;
    return address.first(start) + userPart->first(colon).toString() +
           address.sliced(start + userPart->size());
}

} // namespace nifcheck
