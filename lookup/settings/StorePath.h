#pragma once
// Where both programs keep their answer store. The local file is
// $XDG_STATE_HOME/nifcheck/lookups.sqlite3, or ~/.local/state/nifcheck/lookups.sqlite3 when
// that variable is unset or not absolute; the setting Store puts it on a server instead.

#include <QString>

#include <optional>

namespace nifcheck {

QString answerStorePath();

// Why `location` cannot be the setting Store, or a store copied into: the lookup module's
// verdict (LookupService::storeLocationFault), or why the module cannot be loaded. Nothing
// for a usable server's address, or for an empty one (the local file), which needs no module.
std::optional<QString> storeLocationFault(const QString& location);

// The store in force: the server that the setting Store names, else the local file. Throws
// StoreError (Unusable) when the setting is neither empty nor a usable server address (or
// the lookup module that judges it cannot be loaded).
QString answerStoreLocation();

} // namespace nifcheck
