#pragma once
// The stored answer of the last request that stored one: status, headers, body
// bytes and body text. Storing resets every field, then fills it from the answer; the
// text is decoded when it is first asked for (the lookup reads the bytes alone).

#include "lookup/json/JsonValue.h"
#include "module/http/HttpAnswer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace nifcheck {

class TRESTResponse {
public:
    int StatusCode() const { return statusCode_; }
    const QString& StatusText() const { return statusText_; }
    // Content-Type without its charset parameter.
    const QString& ContentType() const { return contentType_; }
    const QString& ContentEncoding() const { return contentEncoding_; }
    const QString& Server() const { return server_; }
    // "name=value" per header name, in the order received; Set-Cookie not listed.
    const QStringList& Headers() const { return headers_; }
    // The address requested, the "key" parameter included.
    const QString& FullRequestURI() const { return fullRequestURI_; }
    // The body byte for byte as received.
    const QByteArray& RawBytes() const { return rawBytes_; }
    // The body as text: decoded with the charset its Content-Type names (BodyText).
    const QString& Content() const;
    const QString& ErrorMessage() const { return errorMessage_; }

    // The path of the element the records value is read from; "records" in this program.
    const QString& RootElement() const { return rootElement_; }
    void setRootElement(const QString& path);

    // The element that RootElement names, read from Content at the first call and
    // held until another answer is stored; nullptr when there is none (never throws
    // for a body that is not JSON or lacks the element).
    const JsonValue* JSONValue();

    // Replaces the stored answer with `answer`.
    void store(const HttpAnswer& answer, const QString& fullRequestURI);

private:
    int statusCode_ = 0;
    QString statusText_;
    QString contentType_;
    QString contentEncoding_;
    QString server_;
    QStringList headers_;
    QString fullRequestURI_;
    QByteArray rawBytes_;
    QString contentTypeHeader_; // with its charset, for decoding
    mutable std::optional<QString> content_;
    QString errorMessage_;
    QString rootElement_ = QStringLiteral("records");
    std::unique_ptr<JsonValue> rootValue_;
};

} // namespace nifcheck
