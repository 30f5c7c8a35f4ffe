#pragma once
// The user's configuration folder for a test process's own window and dialog: while this
// lives, XDG_CONFIG_HOME (and XDG_STATE_HOME below it) names a scratch folder, XDG_CONFIG_DIRS
// one without office-wide settings, and the environment sets no lookup setting. The settings file
// in it is read and written as QSettings does.

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace nifcheck {

class UserSettingsFolder {
public:
    UserSettingsFolder()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch_.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(statePath()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(scratch_.filePath(QStringLiteral("office"))));
        qunsetenv("NIFCHECK_LOOKUP_HOST");
        qunsetenv("NIFCHECK_ACCESS_KEY");
        qunsetenv("NIFCHECK_VIES_SERVICE");
        qunsetenv("NIFCHECK_VIES_REQUESTER");
    }

    bool isValid() const { return scratch_.isValid(); }
    QString path() const { return scratch_.path(); }
    // The answer store's folder (XDG_STATE_HOME) for the same time.
    QString statePath() const { return scratch_.filePath(QStringLiteral("state")); }
    QString settingsFile() const
    {
        return scratch_.filePath(QStringLiteral("nifcheck/nifcheck.conf"));
    }

    // The office-wide settings file under XDG_CONFIG_DIRS.
    QString officeSettingsFile() const
    {
        return scratch_.filePath(QStringLiteral("office/nifcheck/nifcheck.conf"));
    }

    QVariant setting(const char* name) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(QLatin1StringView(name));
    }
    void setSetting(const char* name, const QVariant& value) const
    {
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QLatin1StringView(name), value);
    }

    // The permission bits of a file or folder; 0 when it does not exist.
    static mode_t modeOf(const QString& path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777
                                                                         : 0;
    }

private:
    QTemporaryDir scratch_;
};

} // namespace nifcheck
