#pragma once
// The one place where the window, the settings dialog and nifcheck-cli config read and
// save the lookup settings. The access key is read from the environment, else the
// desktop's keyring, else the settings file. Saving puts the key into the keyring when a
// Secret Service answers and takes it, and removes its line from the settings file; else
// the key goes into the settings file (private to the user). The host always goes into
// the settings file. The keyring is reached through the lookup module, which is loaded
// only when the keyring is needed: a key from the environment, or settings saved without
// a key, never load it. Nothing here shows or logs the key.

#include "lookup/api/KeyringStore.h"

#include <QString>

#include <optional>

namespace nifcheck {

// Where the access key in force comes from.
enum class AccessKeyPlace { Environment, Keyring, File, Nowhere };

struct AccessKeyInForce {
    QString key; // empty when Nowhere
    AccessKeyPlace place = AccessKeyPlace::Nowhere;
};

// A keyring that cannot be reached (no module) gives no key: the file's key, if any.
AccessKeyInForce ReadAccessKeyInForce();
inline QString ReadAccessKey()
{
    return ReadAccessKeyInForce().key;
}

struct SavedSettings {
    // Where the key went: KeyringStore::Stored, or why it went to the file instead.
    KeyringStore keyring = KeyringStore::Stored;
    // Why the settings file could not be written; nothing when everything was saved.
    std::optional<QString> failure;
};

// Saves the settings given; a key is saved as given. Throws std::runtime_error naming the
// module's file and the loader's reason, with nothing written, when a key is given and the
// lookup module cannot be loaded.
SavedSettings SaveSettings(const std::optional<QString>& host,
                           const std::optional<QString>& accessKey,
                           const std::optional<QString>& quota = std::nullopt,
                           const std::optional<QString>& maxAge = std::nullopt,
                           const std::optional<QString>& store = std::nullopt,
                           const std::optional<QString>& viesService = std::nullopt,
                           const std::optional<QString>& viesRequester = std::nullopt);

// Whether a Secret Service is on the session bus; false without the lookup module. Loads
// the module.
bool KeyringPresent();

} // namespace nifcheck
