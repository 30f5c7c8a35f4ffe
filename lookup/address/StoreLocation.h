#pragma once
// Where the answer store is, as the setting Store writes it: empty for the local SQLite
// file, or a PostgreSQL connection URI (postgresql://user@host:port/dbname?sslmode=...)
// for a server that the desks of an office share. A password never goes in the URI: libpq
// reads it from PostgreSQL's password file, or certificates and peer authentication stand
// in for it.

#include <QString>
#include <QStringView>

#include <optional>

namespace nifcheck {

// Whether `location` names a server store: it starts with postgresql:// or postgres://.
bool isServerStore(QStringView location);

// Why `location` cannot be the store's place: not a PostgreSQL URI, or a URI that holds a
// password (the message never repeats the URI, which may hold it). Nothing for a usable
// one, or for an empty one (the local file).
std::optional<QString> storeLocationFault(const QString& location);

} // namespace nifcheck
