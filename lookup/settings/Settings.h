#pragma once
// The settings of the lookup service as the settings files (SettingsFiles.h: the user's
// $XDG_CONFIG_HOME/nifcheck/nifcheck.conf, INI, above the office-wide ones) and the
// environment give them, each setting overridden by its environment variable when that is
// set. The access key comes from the user's file only. There are no built-in values:
// missing or unreadable files give empty settings. The keyring is not read here
// (AccessKeyStore reads the key from it), so reading these never waits for the desktop.

#include <QString>

#include <optional>

namespace nifcheck {

struct Settings {
    QString LookupHost; // NIFCHECK_LOOKUP_HOST
    QString AccessKey;  // NIFCHECK_ACCESS_KEY; a secret, never shown or logged
};

Settings ReadSettings();

// The access key from the environment alone, when NIFCHECK_ACCESS_KEY is set.
std::optional<QString> AccessKeyFromEnvironment();

// The path of the user's settings file, the one that is written, whether or not it exists.
QString settingsFilePath();

} // namespace nifcheck
