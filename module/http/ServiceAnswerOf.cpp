/*
 * Copies the parts of an HTTP answer that lookups need into a ServiceAnswer, together with the
 * number; an absent header gives an empty text.
 */
#include "module/http/ServiceAnswerOf.h"

#include "module/http/TRESTRequest.h"

namespace nifcheck {

ServiceAnswer serviceAnswerOf(const QString& number, const HttpAnswer& answer)
{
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
