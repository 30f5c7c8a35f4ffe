#pragma once
// The lookup request: a GET of the client's base address with the query parameter
// "key", the request's own Accept and Accept-Charset, and no body. Execute performs
// the whole exchange (redirects included), stores the answer in the response, if the
// request has one, and returns; every failure is an ERESTException whose message never
// holds the key.

#include "module/http/HttpAnswer.h"

#include <QString>

namespace nifcheck {

class TRESTClient;
class TRESTResponse;

class TRESTRequest {
public:
    TRESTRequest(TRESTClient& client, TRESTResponse& response, QString accessKey);
    // A request whose answers are only returned, never stored.
    TRESTRequest(TRESTClient& client, QString accessKey);

    static QString Method() { return QStringLiteral("GET"); }
    static QString Accept()
    {
        return QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    }
    static QString AcceptCharset() { return QStringLiteral("UTF-8, *;q=0.8"); }
    static bool HandleRedirects() { return true; }

    // Status 500 or above: the answer is stored, then ERESTException("HTTP/1.1 503 ...").
    // Status 300 or above whose Content-Type names a charset this system does not
    // know: "REST request failed: Invalid encoding name", and nothing is stored.
    // Anything below the request fails with "REST request failed: ...".
    void Execute();

    // The exchange of Execute, without its failure for status 500 or above: the answer,
    // whatever its status, is stored (with a response) and returned.
    HttpAnswer Send();

    // "HTTP/1.1 503 Service Unavailable": the status line of `answer`, as Execute's
    // failure names it.
    static QString StatusLine(const HttpAnswer& answer);

private:
    TRESTClient& client_;
    TRESTResponse* response_ = nullptr;
    QString accessKey_; // the value of the parameter "key"
};

} // namespace nifcheck
