#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

QString readSetting(const QSettings& file, const char* key, const char* environmentVariable)
{
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    return file.value(QLatin1String(key)).toString();
}

} // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nifcheck/nifcheck.conf");
}

std::optional<QString> AccessKeyFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("NIFCHECK_ACCESS_KEY"))
        return std::nullopt;
    return qEnvironmentVariable("NIFCHECK_ACCESS_KEY");
}

Settings ReadSettings()
{
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    return Settings{
        .LookupHost = readSetting(file, "LookupHost", "NIFCHECK_LOOKUP_HOST"),
        .AccessKey = readSetting(file, "AccessKey", "NIFCHECK_ACCESS_KEY"),
    };
}
