#pragma once
// Where nifcheck-cli keeps its answer store: $XDG_STATE_HOME/nifcheck/lookups.sqlite3, or
// ~/.local/state/nifcheck/lookups.sqlite3 when that variable is unset or not absolute.

#include <QString>

QString answerStorePath();
