/*
 * Turns a number into a JSON POST and a status question into a GET, and has serviceAnswerOf make a
 * ServiceAnswer of each reply. Both go through the one context_, which is also what cancel() acts
 * on. The base address is trimmed once at construction, but its scheme is checked at each request,
 * so a bad address shows up as a failed request and not as a failed construction.
 */
#include "module/vies/ViesRestClient.h"

#include "lookup/api/ERESTException.h"
#include "module/http/HttpAddress.h"
#include "module/http/ServiceAnswerOf.h"
#include "module/http/TRESTClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nifcheck {

namespace {

QByteArray withoutFinalSlashes(QByteArray address)
{
    while (address.endsWith('/'))
        address.chop(1);
    return address;
}

const QList<QByteArray> HeaderLines = {
    "Accept: application/json",
    "User-Agent: " + TRESTClient::UserAgent().toUtf8(),
};

} // namespace

ViesRestClient::ViesRestClient(const QString& baseAddress, const QString& requester,
                               const HttpSettings& http)
    : base_(withoutFinalSlashes(baseAddress.toUtf8())), requester_(requester), context_(http)
{
}

QByteArray ViesRestClient::requestBody(const QString& number) const
{
    QJsonObject body{{QStringLiteral("countryCode"), QStringLiteral("PT")},
                     {QStringLiteral("vatNumber"), number}};
    // The two requester members go in together or not at all.
    if (!requester_.isEmpty()) {
        body.insert(QStringLiteral("requesterMemberStateCode"), QStringLiteral("PT"));
        body.insert(QStringLiteral("requesterNumber"), requester_);
    }
    // For 500000000 without a requester this gives {"countryCode":"PT","vatNumber":"500000000"};
    // QJsonDocument escapes whatever else `number` holds.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ServiceAnswer ViesRestClient::ask(const QString& number)
{
    const QByteArray address = base_ + "/check-vat-number";
    if (!IsHttpAddress(address))
        throw ERESTException::requestFailed(
            QStringLiteral("the VIES address is not http or https"));
    // A copy, because the shared list also serves the GET, which has no body and so no content
    // type.
    QList<QByteArray> headerLines = HeaderLines;
    headerLines.append("Content-Type: application/json");
    return serviceAnswerOf(number, context_.post(address, headerLines, requestBody(number)));
}

ServiceAnswer ViesRestClient::askStatus()
{
    const QByteArray address = base_ + "/check-status";
    if (!IsHttpAddress(address))
        throw ERESTException::requestFailed(
            QStringLiteral("the VIES address is not http or https"));
    return serviceAnswerOf({}, context_.get(address, HeaderLines, true));
}

} // namespace nifcheck
