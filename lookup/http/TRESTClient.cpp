/*
 * Keeps the normalised base address; when normalising throws, the old one stays.
 */
#include "TRESTClient.h"

#include "BaseURL.h"

void TRESTClient::setBaseURL(const QString& address)
{
    if (!address.isEmpty() && address == baseURL_)
        return;
    baseURL_ = NormaliseBaseURL(address);
}
