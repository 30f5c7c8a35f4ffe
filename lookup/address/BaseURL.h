#pragma once
// Normalisation of a base address: the address is split into scheme, user,
// host, port, path, query and fragment and put together again, then trimmed of
// control characters and blanks at both ends and of every final "/".

#include <QString>

namespace nifcheck {

// Returns the normalised address; an empty or blank text gives the empty text.
// Throws ERESTException("Host field is empty") for an address without a host.
QString NormaliseBaseURL(const QString& address);

} // namespace nifcheck
