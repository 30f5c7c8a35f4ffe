#pragma once
// The one place where the window, the settings dialog and nifcheck-cli config read and
// save the lookup settings. The access key is read from the environment, else the
// desktop's keyring, else the settings file. Saving puts the key into the keyring when a
// Secret Service answers and takes it, and removes its line from the settings file; else
// the key goes into the settings file (private to the user). The host always goes into
// the settings file. Nothing here shows or logs the key.

#include "DesktopKeyring.h"

#include <QString>

#include <optional>

QString ReadAccessKey();

struct SavedSettings {
    // Where the key went: KeyringStore::Stored, or why it went to the file instead.
    KeyringStore keyring = KeyringStore::Stored;
    // Why the settings file could not be written; nothing when everything was saved.
    std::optional<QString> failure;
};

// Saves the settings given; a key is saved as given.
SavedSettings SaveSettings(const std::optional<QString>& host,
                           const std::optional<QString>& accessKey,
                           const std::optional<QString>& quota = std::nullopt);
