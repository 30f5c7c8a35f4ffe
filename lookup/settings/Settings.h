#pragma once
// The settings of the lookup service as the settings file and the environment give them:
// $XDG_CONFIG_HOME/nifcheck/nifcheck.conf (INI; ~/.config when unset), each setting
// overridden by its environment variable when that is set. There are no built-in values:
// a missing or unreadable file gives empty settings. The keyring is not read here
// (AccessKeyStore reads the key from it), so reading these never waits for the desktop.

#include <QString>

#include <optional>

struct Settings {
    QString LookupHost; // NIFCHECK_LOOKUP_HOST
    QString AccessKey;  // NIFCHECK_ACCESS_KEY; a secret, never shown or logged
};

Settings ReadSettings();

// The access key from the environment alone, when NIFCHECK_ACCESS_KEY is set.
std::optional<QString> AccessKeyFromEnvironment();

// The path of the settings file, whether or not it exists.
QString settingsFilePath();
