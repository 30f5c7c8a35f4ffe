#pragma once
// The lookup client: the base address of every request, the settings a request
// copies its own into, and the one HTTP context (connections and cookie store) that
// lives as long as the client.

#include "lookup/api/HttpSettings.h"
#include "module/http/HttpContext.h"

#include <QString>

namespace nifcheck {

class TRESTClient {
public:
    // Throws ERESTException("Error obtaining session handle") when the HTTP context
    // cannot be set up.
    explicit TRESTClient(const HttpSettings& settings = {});

    // Normalises and stores the address; the same non-empty text twice changes nothing.
    // Throws ERESTException("Host field is empty") for an address without a host.
    void setBaseURL(const QString& address);
    const QString& BaseURL() const { return baseURL_; }

    const QString& Accept() const { return accept_; }
    void setAccept(const QString& accept) { accept_ = accept; }
    bool HandleRedirects() const { return handleRedirects_; }
    void setHandleRedirects(bool handle) { handleRedirects_ = handle; }
    // The fixed product text sent as "User-Agent".
    static QString UserAgent() { return QStringLiteral("nifcheck/1.0"); }

    HttpContext& context() { return context_; }

private:
    QString baseURL_;
    QString accept_ =
        QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    bool handleRedirects_ = true;
    HttpContext context_;
};

} // namespace nifcheck
