/*
 * Sends a GET to the client's base address and stores the answer in the response. Send does the
 * exchange and the decoding; Execute calls it and then turns a status of 500 or above into an
 * exception, by which time the response is already filled.
 */
#include "TRESTRequest.h"

#include "AddressParts.h"
#include "BodyText.h"
#include "ERESTException.h"
#include "HttpAddress.h"
#include "RequestAddress.h"
#include "TRESTClient.h"
#include "TRESTResponse.h"

#include <utility>

namespace {

// The body text of an answer of 300 or above: a charset this system cannot decode
// fails the request instead of falling back to one character per byte.
QString strictBodyText(const HttpAnswer& answer)
{
    const QString name = DecodingCharset(answer.header(u"Content-Type"));
    switch (SupportOf(name)) {
    case CharsetSupport::Unregistered:
        throw ERESTException::requestFailed(QStringLiteral("Invalid encoding name"));
    case CharsetSupport::Unusable:
        throw ERESTException::requestFailed(QStringLiteral("Invalid code page"));
    case CharsetSupport::Usable:
        break;
    }
    return DecodedWith(name, answer.body);
}

} // namespace

TRESTRequest::TRESTRequest(TRESTClient& client, TRESTResponse& response, QString accessKey)
    : client_(client), response_(response), accessKey_(std::move(accessKey))
{
}

void TRESTRequest::Execute()
{
    const HttpAnswer answer = Send();
    if (answer.statusCode >= 500)
        throw ERESTException(StatusLine(answer));
}

QString TRESTRequest::StatusLine(const HttpAnswer& answer)
{
    // Version and code are joined directly, so any space between them comes from versionText.
    return answer.versionText + QStringLiteral("%1 %2").arg(answer.statusCode).arg(answer.statusText);
}

HttpAnswer TRESTRequest::Send()
{
    const QByteArray address = RequestAddress(client_.BaseURL(), accessKey_);
    // The message takes the host from the base address, not from the request address, which was
    // built with the access key.
    if (!IsHttpAddress(address))
        throw ERESTException::requestFailed(QStringLiteral("Error connecting to server: ") +
                                            SplitAddress(client_.BaseURL()).host);

    // The request's settings are copied to the client first, because the call below reads the
    // redirect setting from there.
    client_.setAccept(Accept());
    client_.setHandleRedirects(HandleRedirects());
    const QList<QByteArray> headerLines = {
        "Accept: " + Accept().toUtf8(),
        "Accept-Charset: " + AcceptCharset().toUtf8(),
        "User-Agent: " + TRESTClient::UserAgent().toUtf8(),
    };
    HttpAnswer answer =
        client_.context().get(address, headerLines, client_.HandleRedirects());

    // Decoding precedes the store: if it throws, the response keeps the previous answer. A 503
    // with an unregistered charset therefore fails with "Invalid encoding name", not with its
    // status line.
    const QString content = answer.statusCode >= 300
                                ? strictBodyText(answer)
                                : BodyText(answer.body, answer.header(u"Content-Type"));
    response_.store(answer, QString::fromUtf8(address), content);
    return answer;
}
