/*
 * Finds the settings files in order of precedence and reads single settings across them. The order
 * of settingsFilePaths() is the whole rule.
 */
#include "lookup/settings/SettingsFiles.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace nifcheck {

QStringList settingsFilePaths()
{
    QStringList paths;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QString path = folder + QStringLiteral("/nifcheck/nifcheck.conf");
        // The environment may list a folder twice; its first place, the stronger one, is kept.
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

QVariant readLayeredSetting(const QString& key)
{
    for (const QString& path : settingsFilePaths()) {
        const QSettings file(path, QSettings::IniFormat);
        // A key with an empty value counts as set: "Store=" in the user's file hides an
        // office-wide Store.
        if (file.contains(key))
            return file.value(key);
    }
    return {};
}

QDateTime settingsChangedAt()
{
    QDateTime latest;
    for (const QString& path : settingsFilePaths()) {
        const QDateTime changed = QFileInfo(path).lastModified();
        // A missing file has no valid time and is passed over.
        if (changed.isValid() && (!latest.isValid() || changed > latest))
            latest = changed;
    }
    return latest;
}

} // namespace nifcheck
