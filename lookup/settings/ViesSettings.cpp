/*
 * Reads the two VIES settings and checks each by its own rule. Values are trimmed, and the service
 * loses its final slashes, before the checks see them. The fault functions take plain text and
 * read no settings, so they can also judge a value that is not saved yet.
 */
#include "lookup/settings/ViesSettings.h"

#include "check/ValidarNIF.h"
#include "lookup/address/UserPart.h"
#include "lookup/settings/SettingsFiles.h"

#include <algorithm>

namespace nifcheck {

namespace {

QString fromEnvironmentOr(const char* environmentVariable, const QString& key)
{
    // A variable set to nothing wins over the files, so an empty NIFCHECK_VIES_SERVICE turns VIES
    // off for one run.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable).trimmed();
    return readLayeredSetting(key).toString().trimmed();
}

QString withoutFinalSlashes(QString address)
{
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

std::optional<QString> viesServiceFault(const QString& address)
{
    if (address.isEmpty())
        return std::nullopt;
    if (std::any_of(address.cbegin(), address.cend(), [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("the VIES address holds blanks");
    const bool http = address.startsWith(u"http://", Qt::CaseInsensitive);
    const bool https = address.startsWith(u"https://", Qt::CaseInsensitive);
    if (!http && !https)
        return QStringLiteral("the VIES address must start with https:// (or http://)");
    const QStringView rest = QStringView(address).sliced(http ? 7 : 8);
    if (rest.isEmpty() || rest.startsWith(u'/') || rest.startsWith(u':'))
        return QStringLiteral("the VIES address has no host");
    // The message leaves the address out, so a password in it is not repeated.
    if (userPartOf(address))
        return QStringLiteral("the VIES address holds a user name or password");
    return std::nullopt;
}

std::optional<QString> viesRequesterFault(const QString& number)
{
    // The view points into the text of `number` without copying it, which lasts for the length of
    // the call.
    if (number.isEmpty() ||
        ValidarNIF(std::u16string_view(QStringView(number).utf16(), std::size_t(number.size()))))
        return std::nullopt;
    return QStringLiteral("the VIES requester '%1' is not a valid NIF").arg(number);
}

ViesSettingsInForce readViesSettings()
{
    ViesSettingsInForce inForce;
    const QString service = withoutFinalSlashes(
        fromEnvironmentOr("NIFCHECK_VIES_SERVICE", QStringLiteral("ViesService")));
    const QString requester =
        fromEnvironmentOr("NIFCHECK_VIES_REQUESTER", QStringLiteral("ViesRequester"));
    if (const std::optional<QString> fault = viesServiceFault(service))
        inForce.fault = *fault;
    else
        inForce.settings.service = service;
    // The settings are judged apart: a bad requester leaves a good service in force. When both
    // fail, the two reasons are joined with "; ".
    if (const std::optional<QString> fault = viesRequesterFault(requester))
        inForce.fault = inForce.fault ? *inForce.fault + QStringLiteral("; ") + *fault : *fault;
    else
        inForce.settings.requester = requester;
    return inForce;
}

} // namespace nifcheck
