#pragma once
// The address of the lookup of one number: "http://" + host + "/?json=1&q=" + number,
// or the host as written when it starts with "http://" or "https://" (in any case).

#include <QString>

namespace nifcheck {

// The service that requests go to, as the answer store and the request ledger key it:
// "http://" + host, or the host when it starts with "http://" or "https://" (in any case),
// with scheme and host in lower case, the default port and every final "/" dropped, so
// that each spelling of one service counts as one.
QString ServiceAddress(const QString& host);

// Whether `host` names a user, and maybe a password, in front of the host
// ("user:password@host", see UserPart.h): such a host is never asked, kept or shown.
bool HoldsUserPart(const QString& host);

// Everything before the number.
QString LookupAddressPrefix(const QString& host);

// The normalised address (NormaliseBaseURL). Throws ERESTException("Host field is
// empty") when it has no host.
QString LookupAddress(const QString& host, const QString& number);

} // namespace nifcheck
