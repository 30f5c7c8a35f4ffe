#pragma once
// The one HTTP context of a client: a libcurl easy handle kept for the client's life,
// with its in-memory cookie store and its open connections. An exchange is a blocking
// GET (or POST) over HTTP/1.1 that follows redirects itself, only to http and https, at most
// five; it ends within the settings' time-outs and keeps at most 16 MiB of body,
// which is never decompressed. Proxies come from the environment (http_proxy,
// no_proxy, ...); the context names none. Every failure is an ERESTException with
// "REST request failed: ..."; the message never holds the requested address.
// cancel() may be called from any thread: it ends the exchange that runs within about
// a second and makes every later one fail at once.

#include "lookup/api/HttpSettings.h"
#include "module/http/HttpAnswer.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace nifcheck {

class HttpContext {
public:
    static constexpr int MaxRedirects = 5;
    static constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

    // Throws ERESTException("Error obtaining session handle") when libcurl cannot be set up.
    explicit HttpContext(const HttpSettings& settings);
    ~HttpContext();
    HttpContext(const HttpContext&) = delete;
    HttpContext& operator=(const HttpContext&) = delete;

    // GETs `address` (an http or https address) with the given "Name: value" header
    // lines; the stored cookies that fit go along as "Cookie". Returns the final answer.
    HttpAnswer get(const QByteArray& address, const QList<QByteArray>& headerLines,
                   bool followRedirects);
    // POSTs `body` to `address` with the given header lines (Content-Type among them);
    // a redirect is returned as the answer, never followed.
    HttpAnswer post(const QByteArray& address, const QList<QByteArray>& headerLines,
                    const QByteArray& body);

    // Ends the running exchange and refuses every later one ("Request cancelled").
    // Thread-safe; the context cannot be used for requests afterwards.
    void cancel();

private:
    struct Session; // the libcurl handle and what it keeps between exchanges
    std::unique_ptr<Session> session_;
};

} // namespace nifcheck
