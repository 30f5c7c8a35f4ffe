#pragma once
// The one failure type of the HTTP layer. The message is UTF-8 in what();
// it never holds the access key. A failure of the exchange itself also says what failed
// in a user's words (the host name not found, the connection refused at host:port), for
// the command line; the window keeps to the message.

#include <QString>
#include <stdexcept>

namespace nifcheck {

class ERESTException : public std::runtime_error {
public:
    explicit ERESTException(const QString& message) : std::runtime_error(message.toStdString()) {}

    // A failure below the request, named by the underlying message, and by `reason` in a
    // user's words.
    static ERESTException requestFailed(const QString& underlying, const QString& reason = {})
    {
        ERESTException failure(QStringLiteral("REST request failed: ") + underlying);
        failure.reason_ = reason;
        return failure;
    }

    // What failed in a user's words; empty when the message says it well enough.
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

} // namespace nifcheck
