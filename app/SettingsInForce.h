#pragma once
// Where the window takes the lookup settings from when a lookup starts: the user's
// settings, read anew each time (file and environment; the key also from the keyring,
// only when asked for), or values fixed when the window is made.

#include "Settings.h"

#include <optional>

class SettingsInForce {
public:
    // The user's settings.
    SettingsInForce() = default;
    // Fixed values, for a window that must not read the user's settings.
    SettingsInForce(const Settings& fixed) : fixed_(fixed) {}

    QString lookupHost() const;
    // May wait for the desktop's keyring.
    QString accessKey() const;

private:
    std::optional<Settings> fixed_;
};
