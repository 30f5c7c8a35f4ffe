#include "module/core/NifLookup.h"

#include "lookup/address/LookupAddress.h"

namespace nifcheck {

NifLookup::NifLookup(const QString& host, const QString& accessKey, const HttpSettings& http)
    : addressPrefix(LookupAddressPrefix(host)), RESTClient(http), RESTRequest(RESTClient, accessKey)
{
}

void NifLookup::setAddressFor(const QString& number)
{
    RESTClient.setBaseURL(addressPrefix + number);
}

void NifLookup::cancel()
{
    RESTClient.context().cancel();
}

LookupResult NifLookup::lookUp(const QString& number)
{
    return answerReader.read(ask(number));
}

ServiceAnswer NifLookup::ask(const QString& number)
{
    setAddressFor(number);
    const HttpAnswer answer = RESTRequest.Send();
    return ServiceAnswer{
        .number = number,
        .statusCode = answer.statusCode,
        .statusLine = TRESTRequest::StatusLine(answer),
        .contentType = answer.header(u"Content-Type"),
        .retryAfter = answer.header(u"Retry-After"),
        .body = answer.body,
    };
}

} // namespace nifcheck
