#pragma once
// The client of VIES's REST interface: POST {base}/check-vat-number with a JSON body,
// GET {base}/check-status, over the HTTP layer of the lookup (time-outs, redirects only to
// http and https, TLS verification, a bound on the answer's size).

#include "lookup/api/HttpSettings.h"
#include "lookup/api/ViesClient.h"
#include "module/http/HttpContext.h"

#include <QByteArray>
#include <QString>

namespace nifcheck {

class ViesRestClient : public ViesClient {
public:
    // Throws ERESTException("Error obtaining session handle") when the HTTP layer cannot be
    // set up.
    ViesRestClient(const QString& baseAddress, const QString& requester, const HttpSettings& http);

    ServiceAnswer ask(const QString& number) override;
    ServiceAnswer askStatus() override;
    void cancel() override { context_.cancel(); }

    // The body of the request for `number`.
    QByteArray requestBody(const QString& number) const;

private:
    const QByteArray base_; // without a final "/"
    const QString requester_;
    HttpContext context_;
};

} // namespace nifcheck
