#pragma once
// The lookup client: the base address of every request.

#include <QString>

class TRESTClient {
public:
    // Normalises and stores the address; the same non-empty text twice changes nothing.
    // Throws ERESTException("Host field is empty") for an address without a host.
    void setBaseURL(const QString& address);
    const QString& BaseURL() const { return baseURL_; }

private:
    QString baseURL_;
};
