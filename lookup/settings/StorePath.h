#pragma once
// Where both programs keep their answer store. The local file is
// $XDG_STATE_HOME/nifcheck/lookups.sqlite3, or ~/.local/state/nifcheck/lookups.sqlite3 when
// that variable is unset or not absolute; the setting Store puts it on a server instead.

#include <QString>

namespace nifcheck {

QString answerStorePath();

// The store in force: the server that the setting Store names, else the local file. Throws
// StoreError (Unusable) when the setting is neither empty nor a usable server address.
QString answerStoreLocation();

} // namespace nifcheck
