#pragma once
// The address of the lookup of one number: "http://" + host + "/?json=1&q=" + number,
// or the host as written when it starts with "http://" or "https://" (in any case).

#include <QString>

// The scheme and host that requests go to: "http://" + host, or the host as written when
// it starts with "http://" or "https://" (in any case). The answer store keys answers by it.
QString ServiceAddress(const QString& host);

// Everything before the number.
QString LookupAddressPrefix(const QString& host);

// The normalised address (NormaliseBaseURL). Throws ERESTException("Host field is
// empty") when it has no host.
QString LookupAddress(const QString& host, const QString& number);
