#include "module/http/TRESTClient.h"

#include "lookup/address/BaseURL.h"

TRESTClient::TRESTClient(const HttpSettings& settings) : context_(settings) {}

void TRESTClient::setBaseURL(const QString& address)
{
    if (!address.isEmpty() && address == baseURL_)
        return;
    baseURL_ = NormaliseBaseURL(address);
}
