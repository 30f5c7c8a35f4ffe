/*
 * Performs one lookup as a GET: joins the client's base address and the key into the request
 * address, lets the client's HTTP context do the exchange, and hands the answer to the response if
 * there is one. Send does all of this whatever the status. Execute only adds the failure for 500
 * and above, so the answer is already stored when it throws. The client and the response are
 * borrowed and must outlive the request.
 */
#include "module/http/TRESTRequest.h"

#include "lookup/address/AddressParts.h"
#include "lookup/api/ERESTException.h"
#include "module/http/BodyText.h"
#include "module/http/HttpAddress.h"
#include "module/http/RequestAddress.h"
#include "module/http/TRESTClient.h"
#include "module/http/TRESTResponse.h"

#include <utility>

namespace nifcheck {

namespace {

// An answer of 300 or above whose charset this system cannot decode fails the request
// instead of falling back to one character per byte.
void requireUsableCharset(const HttpAnswer& answer)
{
    switch (SupportOf(DecodingCharset(answer.header(u"Content-Type")))) {
    case CharsetSupport::Unregistered:
        throw ERESTException::requestFailed(QStringLiteral("Invalid encoding name"));
    case CharsetSupport::Unusable:
        throw ERESTException::requestFailed(QStringLiteral("Invalid code page"));
    case CharsetSupport::Usable:
        break;
    }
}

} // namespace

TRESTRequest::TRESTRequest(TRESTClient& client, TRESTResponse& response, QString accessKey)
    : client_(client), response_(&response), accessKey_(std::move(accessKey))
{
}

TRESTRequest::TRESTRequest(TRESTClient& client, QString accessKey)
    : client_(client), accessKey_(std::move(accessKey))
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
    return answer.versionText +
           QStringLiteral("%1 %2").arg(answer.statusCode).arg(answer.statusText);
}

HttpAnswer TRESTRequest::Send()
{
    const QByteArray address = RequestAddress(client_.BaseURL(), accessKey_);
    // The failure names the host of the base address alone, because `address` already carries the
    // key.
    if (!IsHttpAddress(address))
        throw ERESTException::requestFailed(QStringLiteral("Error connecting to server: ") +
                                            SplitAddress(client_.BaseURL()).host);

    // The request's values overwrite the client's on each send, so what was set on the client
    // before does not survive it.
    client_.setAccept(Accept());
    client_.setHandleRedirects(HandleRedirects());
    const QList<QByteArray> headerLines = {
        "Accept: " + Accept().toUtf8(),
        "Accept-Charset: " + AcceptCharset().toUtf8(),
        "User-Agent: " + TRESTClient::UserAgent().toUtf8(),
    };
    HttpAnswer answer = client_.context().get(address, headerLines, client_.HandleRedirects());

    // Checked before storing, so that a failure here leaves the response with the answer it held.
    if (answer.statusCode >= 300)
        requireUsableCharset(answer);
    if (response_)
        response_->store(answer, QString::fromUtf8(address));
    return answer;
}

} // namespace nifcheck
