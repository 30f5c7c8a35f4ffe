/*
 * Holds a client's HTTP context and base address; setBaseURL normalises an address unless it is
 * non-empty and already stored.
 */
#include "module/http/TRESTClient.h"

#include "lookup/address/BaseURL.h"

namespace nifcheck {

TRESTClient::TRESTClient(const HttpSettings& settings) : context_(settings) {}

void TRESTClient::setBaseURL(const QString& address)
{
    if (!address.isEmpty() && address == baseURL_)
        return;
    baseURL_ = NormaliseBaseURL(address);
}

} // namespace nifcheck
