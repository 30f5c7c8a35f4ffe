/*
 * Reads the lookup settings from one INI file in the user's configuration folder; environment
 * variables can replace the host and the access key, but not the quota.
 */
#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

QString readSetting(const QSettings& file, const char* key, const char* environmentVariable)
{
    // A variable that is set but empty still wins over the file.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    return file.value(QLatin1String(key)).toString();
}

// A hand-written "Quota=1/min,10/h" reads as a list: its pieces are joined again.
QString quotaSetting(const QSettings& file)
{
    // A quoted value arrives as a single piece and is unchanged by the join; a missing key gives
    // an empty text.
    return file.value(QLatin1String("Quota")).toStringList().join(u',');
}

} // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nifcheck/nifcheck.conf");
}

Settings ReadSettings()
{
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    return Settings{
        .LookupHost = readSetting(file, "LookupHost", "NIFCHECK_LOOKUP_HOST"),
        .AccessKey = readSetting(file, "AccessKey", "NIFCHECK_ACCESS_KEY"),
        .Quota = quotaSetting(file),
    };
}
