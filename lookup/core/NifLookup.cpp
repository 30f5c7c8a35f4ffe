/*
 * Looks up one number over HTTP: the number is appended to a fixed address prefix, the request is
 * executed, and the response's JSON value is laid out as the text from which the six details are
 * cut.
 */
#include "NifLookup.h"

#include "LookupAddress.h"
#include "ResponseKeys.h"
#include "TJson.h"

#include <stdexcept>
#include <utility>

namespace {

template <std::size_t... Row>
std::array<DetailPattern, 6> compilePatterns(std::index_sequence<Row...>)
{
    // Expands to one pattern per key in key order, so pattern i belongs to ResponseKeys[i].
    return {DetailPattern(QStringView(ResponseKeys[Row]))...};
}

} // namespace

NifLookup::NifLookup(const QString& host, const QString& accessKey, const HttpSettings& http)
    : addressPrefix(LookupAddressPrefix(host)), RESTClient(http),
      RESTRequest(RESTClient, RESTResponse, accessKey),
      patterns(compilePatterns(std::make_index_sequence<ResponseKeys.size()>()))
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
    setAddressFor(number);
    RESTRequest.Execute();
    // The response owns this value and drops it when the next answer is stored, so it is turned
    // into text here.
    const JsonValue* records = RESTResponse.JSONValue();
    if (!records)
        throw std::runtime_error("The answer holds no records.");

    LookupResult result;
    result.recordsText = TJson::Format(records);
    for (std::size_t row = 0; row < ResponseKeys.size(); ++row)
        result.details[row] = ExtrairDetalhe(result.recordsText, patterns[row]);
    return result;
}
