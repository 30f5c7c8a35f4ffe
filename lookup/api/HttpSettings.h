#pragma once
// The limits of the HTTP context: how long a connection may take to open, how long
// one whole exchange (redirects included) may take, and which roots a TLS peer is
// verified against.

#include <QString>

#include <chrono>

namespace nifcheck {

struct HttpSettings {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds exchangeTimeout{30'000};
    // A PEM file of trusted roots; empty: the system's trusted roots.
    QString trustedRootsFile;
};

} // namespace nifcheck
