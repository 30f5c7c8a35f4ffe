#pragma once
// What the answer store's place may be, decided by libpq's own reading of a connection
// string, so that every spelling it accepts counts: a password in the URI's user part
// ("user:secret@host", whatever characters the secret holds), in its query
// ("?password=", percent-encoded names too), or in the key=value form.

#include <QString>

#include <optional>

namespace nifcheck {

// Why `location` cannot be the store's place: not a PostgreSQL URI that libpq reads, or one
// that holds a password or an SSL key's password (even an empty one). The message never
// repeats `location`, which may hold it. Nothing for a usable URI, or for an empty location
// (the local file).
std::optional<QString> storeAddressFault(const QString& location);

} // namespace nifcheck
