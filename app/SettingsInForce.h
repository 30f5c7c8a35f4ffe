#pragma once
// Where the window takes the lookup settings from when a lookup starts: the user's
// settings, read anew each time (file and environment; the key also from the keyring,
// only when asked for), or values fixed when the window is made, without a quota or an
// answer store. Every save of the
// settings, by any program, writes the settings file, so its time of change tells when
// a key read earlier may be out of date.

#include "lookup/settings/Settings.h"

#include <QDateTime>

#include <optional>

namespace nifcheck {

class SettingsInForce {
public:
    // The user's settings.
    SettingsInForce() = default;
    // Fixed values, for a window that must not read the user's settings.
    SettingsInForce(const Settings& fixed) : fixed_(fixed) {}

    QString lookupHost() const;
    // May wait for the desktop's keyring.
    QString accessKey() const;
    // When a settings file last changed; invalid for fixed values or without a file.
    QDateTime changedAt() const;
    // The answer store in force (a file or a server); empty for fixed values, which keep
    // no answers. Throws StoreError for a Store setting that names no usable server.
    QString storeLocation() const;
    // The settings Quota and MaxAge as written; none and the default for fixed values.
    QString quota() const;
    QString maxAge() const;

private:
    std::optional<Settings> fixed_;
};

} // namespace nifcheck
