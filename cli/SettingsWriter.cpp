#include "SettingsWriter.h"

#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace {

// New files and folders of this process are private to the user while this lives.
class PrivateFileMode {
public:
    PrivateFileMode() : previous_(umask(077)) {}
    ~PrivateFileMode() { umask(previous_); }
    PrivateFileMode(const PrivateFileMode&) = delete;
    PrivateFileMode& operator=(const PrivateFileMode&) = delete;

private:
    mode_t previous_;
};

} // namespace

std::optional<QString> writeSettings(const std::optional<QString>& host,
                                     const std::optional<QString>& accessKey,
                                     const std::optional<QString>& quota)
{
    const QString path = settingsFilePath();
    const PrivateFileMode privateFileMode;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    // The old file, which is read and replaced with the new settings, is made private
    // first; the replacement takes its mode.
    if (QFileInfo::exists(path) &&
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("cannot make %1 private to you").arg(path);

    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot read %1; correct it or remove it").arg(path);
    settings.setAtomicSyncRequired(true);
    if (host)
        settings.setValue(QStringLiteral("LookupHost"), *host);
    if (accessKey)
        settings.setValue(QStringLiteral("AccessKey"), *accessKey);
    if (quota)
        settings.setValue(QStringLiteral("Quota"), *quota);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot write %1").arg(path);
    return std::nullopt;
}
