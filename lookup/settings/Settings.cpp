/*
 * Reads the host and the access key, with the environment above the files. The host may come from
 * any settings file, through readLayeredSetting, while the key is looked up in the user's file
 * alone.
 */
#include "lookup/settings/Settings.h"

#include "lookup/settings/SettingsFiles.h"

#include <QSettings>
#include <QStandardPaths>

namespace nifcheck {

namespace {

QString fromEnvironmentOr(const char* environmentVariable, const QVariant& setting)
{
    // A variable that is set but empty still wins, so it blanks the setting instead of falling
    // back to the file.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    return setting.toString();
}

} // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nifcheck/nifcheck.conf");
}

std::optional<QString> AccessKeyFromEnvironment()
{
    // Nothing means the variable is unset; set but empty gives an empty string, which callers can
    // tell apart.
    if (!qEnvironmentVariableIsSet("NIFCHECK_ACCESS_KEY"))
        return std::nullopt;
    return qEnvironmentVariable("NIFCHECK_ACCESS_KEY");
}

Settings ReadSettings()
{
    // The key is never taken from the office-wide files, which every account on the
    // machine can read.
    const QSettings userFile(settingsFilePath(), QSettings::IniFormat);
    return Settings{
        .LookupHost = fromEnvironmentOr("NIFCHECK_LOOKUP_HOST",
                                        readLayeredSetting(QStringLiteral("LookupHost"))),
        .AccessKey =
            fromEnvironmentOr("NIFCHECK_ACCESS_KEY", userFile.value(QStringLiteral("AccessKey"))),
    };
}

} // namespace nifcheck
