/*
 * Holds the last answer and parses its JSON value on first demand. Storing an answer or changing
 * the root element drops that value, which ends the life of pointers JSONValue gave out; the root
 * element itself stays for later answers.
 */
#include "TRESTResponse.h"

#include "BodyText.h"
#include "ReadRootElement.h"

void TRESTResponse::store(const HttpAnswer& answer, const QString& fullRequestURI,
                          const QString& content)
{
    rootValue_.reset();
    statusCode_ = answer.statusCode;
    statusText_ = answer.statusText;
    contentType_ = ContentTypeWithoutCharset(answer.header(u"Content-Type"));
    contentEncoding_ = answer.header(u"Content-Encoding");
    server_ = answer.header(u"Server");
    headers_.clear();
    for (const auto& [name, value] : answer.headers)
        headers_.append(name + u'=' + value);
    fullRequestURI_ = fullRequestURI;
    rawBytes_ = answer.body;
    content_ = content;
    errorMessage_.clear();
}

void TRESTResponse::setRootElement(const QString& path)
{
    if (path == rootElement_)
        return;
    rootElement_ = path;
    rootValue_.reset();
}

const JsonValue* TRESTResponse::JSONValue()
{
    // A null result is not remembered, so the next call reads the content again.
    if (!rootValue_)
        rootValue_ = ReadRootElement(content_, rootElement_);
    return rootValue_.get();
}
