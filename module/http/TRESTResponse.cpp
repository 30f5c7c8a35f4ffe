/*
 * Copies an answer's fields at once and derives its text and its JSON element on demand. JSONValue
 * works from Content, and Content from the stored bytes and the full Content-Type, so each cached
 * value is dropped when what it rests on changes.
 */
#include "module/http/TRESTResponse.h"

#include "lookup/json/ReadRootElement.h"
#include "module/http/BodyText.h"

namespace nifcheck {

void TRESTResponse::store(const HttpAnswer& answer, const QString& fullRequestURI)
{
    rootValue_.reset();
    statusCode_ = answer.statusCode;
    statusText_ = answer.statusText;
    contentTypeHeader_ = answer.header(u"Content-Type");
    contentType_ = ContentTypeWithoutCharset(contentTypeHeader_);
    contentEncoding_ = answer.header(u"Content-Encoding");
    server_ = answer.header(u"Server");
    headers_.clear();
    for (const auto& [name, value] : answer.headers)
        headers_.append(name + u'=' + value);
    fullRequestURI_ = fullRequestURI;
    rawBytes_ = answer.body;
    content_.reset();
    errorMessage_.clear();
}

const QString& TRESTResponse::Content() const
{
    if (!content_)
        content_ = BodyText(rawBytes_, contentTypeHeader_);
    return *content_;
}

void TRESTResponse::setRootElement(const QString& path)
{
    // An unchanged path keeps the element already read, so pointers from JSONValue stay valid; a
    // new path frees it.
    if (path == rootElement_)
        return;
    rootElement_ = path;
    rootValue_.reset();
}

const JsonValue* TRESTResponse::JSONValue()
{
    if (!rootValue_)
        rootValue_ = ReadRootElement(Content(), rootElement_);
    return rootValue_.get();
}

} // namespace nifcheck
