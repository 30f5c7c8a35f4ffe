/*
 * Applies a set of changes to the user's settings file through QSettings, leaving the settings
 * that are not named as they are. The steps depend on their order: the umask is narrowed, the
 * folder made and the old file's mode tightened before a new value, perhaps the key, is written.
 * Each failure returns at once with a message.
 */
#include "lookup/settings/SettingsFile.h"

#include "lookup/settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace nifcheck {

namespace {

// New files and folders of this process are private to the user while this lives.
class PrivateFileMode {
public:
    // With 077 a folder asked for as 777 becomes 700 and a file asked for as 666 becomes 600. The
    // umask belongs to the whole process, so other threads' new files are affected too.
    PrivateFileMode() : previous_(umask(077)) {}
    ~PrivateFileMode() { umask(previous_); }
    // A copy would restore the umask a second time, at the wrong moment.
    PrivateFileMode(const PrivateFileMode&) = delete;
    PrivateFileMode& operator=(const PrivateFileMode&) = delete;

private:
    mode_t previous_;
};

} // namespace

std::optional<QString> writeSettingsFile(const SettingsFileChange& change)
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
    // An unreadable or malformed file stops here, before any value is set that a sync could write
    // over it.
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot read %1; correct it or remove it").arg(path);
    // sync() then fails when the file cannot be replaced as a whole, instead of writing into it in
    // place.
    settings.setAtomicSyncRequired(true);
    if (change.lookupHost)
        settings.setValue(QStringLiteral("LookupHost"), *change.lookupHost);
    if (change.accessKey)
        settings.setValue(QStringLiteral("AccessKey"), *change.accessKey);
    else if (change.removeAccessKey)
        settings.remove(QStringLiteral("AccessKey"));
    if (change.quota)
        settings.setValue(QStringLiteral("Quota"), *change.quota);
    if (change.maxAge)
        settings.setValue(QStringLiteral("MaxAge"), *change.maxAge);
    if (change.store)
        settings.setValue(QStringLiteral("Store"), *change.store);
    if (change.viesService)
        settings.setValue(QStringLiteral("ViesService"), *change.viesService);
    if (change.viesRequester)
        settings.setValue(QStringLiteral("ViesRequester"), *change.viesRequester);
    // setValue only changes memory; the status tells of a failed write only after this sync.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot write %1").arg(path);
    return std::nullopt;
}

} // namespace nifcheck
