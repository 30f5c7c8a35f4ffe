#pragma once
// The two settings of the lookup service, read once at start-up from
// $XDG_CONFIG_HOME/nifcheck/nifcheck.conf (INI; ~/.config when unset), each
// overridden by its environment variable when that is set. There are no
// built-in values: a missing or unreadable file gives empty settings.

#include <QString>

struct Settings {
    QString LookupHost; // NIFCHECK_LOOKUP_HOST
    QString AccessKey;  // NIFCHECK_ACCESS_KEY; a secret, never shown or logged
};

Settings ReadSettings();

// The path of the settings file, whether or not it exists.
QString settingsFilePath();
