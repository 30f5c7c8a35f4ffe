/*
 * Each lookup puts the number into the client's base address, sends the request over the one
 * shared connection and passes the answer to the reader.
 */
#include "module/core/NifLookup.h"

#include "lookup/address/LookupAddress.h"
#include "module/http/ServiceAnswerOf.h"

namespace nifcheck {

// RESTRequest is built on RESTClient, which must therefore stay declared before it.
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
    return serviceAnswerOf(number, RESTRequest.Send());
}

} // namespace nifcheck
