#pragma once
// Where the answer store is, as the setting Store writes it: empty for the local SQLite
// file, or a PostgreSQL connection URI (postgresql://user@host:port/dbname?sslmode=...)
// for a server that the desks of an office share. A password never goes in the URI: libpq
// reads it from PostgreSQL's password file, or certificates and peer authentication stand
// in for it. Whether a URI holds one is libpq's to say: the lookup module answers
// (LookupService::storeLocationFault).

#include <QStringView>

namespace nifcheck {

// Whether `location` names a server store: it starts with postgresql:// or postgres://.
bool isServerStore(QStringView location);

} // namespace nifcheck
