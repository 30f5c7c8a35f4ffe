#pragma once
// The pieces of an address as the lookup layer reads it: the scheme before the
// first "://" ("http" when there is none), then up to the next "/" an optional
// user and password ending with "@", the host and an optional ":" and port, then
// the path, the query after the first "?" and the fragment after a "#" in the query.

#include <QString>

namespace nifcheck {

struct AddressParts {
    QString scheme;
    QString userInfo; // without the "@"
    QString host;
    QString port;
    QString path;
    QString query;
    QString fragment;
};

AddressParts SplitAddress(const QString& address);

// "80" for http, "443" for https, empty for any other scheme.
QString DefaultPort(const QString& scheme);

} // namespace nifcheck
