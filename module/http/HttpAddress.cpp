/*
 * Checks and resolves addresses with libcurl's URL parser. Both public functions load the text
 * into a CurlUrl handle and end with hasHttpScheme on the parsed result, so the scheme is judged
 * as libcurl reads it.
 */
#include "module/http/HttpAddress.h"

#include "module/http/CurlHandles.h"

namespace nifcheck {

namespace {

bool hasHttpScheme(CURLU* url)
{
    char* scheme = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    // libcurl allocated the text, so it has to go back through curl_free.
    const CurlText owned(scheme);
    const QByteArray name(scheme);
    return name == "http" || name == "https";
}

} // namespace

bool IsHttpAddress(const QByteArray& address)
{
    const CurlUrl url(curl_url());
    // libcurl reads up to the first NUL, so an address holding one would be checked only in part.
    return url && !address.contains('\0') &&
           curl_url_set(url.get(), CURLUPART_URL, address.constData(), CURLU_PATH_AS_IS) ==
               CURLUE_OK &&
           hasHttpScheme(url.get());
}

std::optional<QByteArray> ResolveRedirect(const QByteArray& base, const QByteArray& location)
{
    const CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.constData(), CURLU_PATH_AS_IS))
        return std::nullopt;
    // The same reading libcurl gives a Location: blanks and bytes beyond ASCII are encoded.
    if (location.contains('\0') ||
        curl_url_set(url.get(), CURLUPART_URL, location.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK ||
        !hasHttpScheme(url.get()))
        return std::nullopt;
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText owned(resolved);
    return QByteArray(resolved);
}

} // namespace nifcheck
