#pragma once
// The one failure type of the HTTP layer. The message is UTF-8 in what();
// it never holds the access key.

#include <QString>
#include <stdexcept>

class ERESTException : public std::runtime_error {
public:
    explicit ERESTException(const QString& message) : std::runtime_error(message.toStdString()) {}

    // A failure below the request, named by the underlying message.
    static ERESTException requestFailed(const QString& underlying)
    {
        return ERESTException(QStringLiteral("REST request failed: ") + underlying);
    }
};
