#pragma once
// The settings files that are read, the user's own first: nifcheck/nifcheck.conf in
// $XDG_CONFIG_HOME (~/.config when unset), then in each folder of $XDG_CONFIG_DIRS
// (/etc/xdg when unset), where an office sets the host, the quota and the store once per
// machine. A setting comes from the first file that sets it, so the user's file wins.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace nifcheck {

// Every settings file in the order they are read, whether or not it exists.
QStringList settingsFilePaths();

// The value of `key` in the first settings file that sets it; an invalid QVariant when
// none does.
QVariant readLayeredSetting(const QString& key);

// When a settings file last changed: the latest among them, invalid when none exists.
QDateTime settingsChangedAt();

} // namespace nifcheck
