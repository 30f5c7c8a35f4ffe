#pragma once
// A scratch configuration folder for the programs that a test starts: while this lives,
// XDG_CONFIG_HOME and HOME name it (it does not exist yet), XDG_CONFIG_DIRS a scratch folder
// for the office-wide settings, XDG_STATE_HOME a scratch state folder beside it, the lookup
// settings and proxies of the environment are cleared, and the session bus is one that does not
// exist, so that no desktop keyring takes the access key. Children started meanwhile inherit that;
// the variables are put back as they were at the end.

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nifcheck {

class ScratchConfigHome {
public:
    ScratchConfigHome()
    {
        for (const char* name :
             {"NIFCHECK_LOOKUP_HOST", "NIFCHECK_ACCESS_KEY", "NIFCHECK_VIES_SERVICE",
              "NIFCHECK_VIES_REQUESTER", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
              "all_proxy", "ALL_PROXY", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_STATE_HOME",
              "HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            setenv(name, QFile::encodeName(path()).constData(), 1);
        const QByteArray noBus = "unix:path=" + QFile::encodeName(scratch_.filePath("no-bus"));
        setenv("DBUS_SESSION_BUS_ADDRESS", noBus.constData(), 1);
        setenv("XDG_STATE_HOME", QFile::encodeName(statePath()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(officePath()).constData(), 1);
    }
    ~ScratchConfigHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScratchConfigHome(const ScratchConfigHome&) = delete;
    ScratchConfigHome& operator=(const ScratchConfigHome&) = delete;

    // The folder itself.
    QString path() const { return scratch_.filePath(QStringLiteral("config")); }
    // The state folder, where nifcheck-cli keeps its answer store.
    QString statePath() const { return scratch_.filePath(QStringLiteral("state")); }
    // The folder of the office-wide settings, as /etc/xdg is on a machine.
    QString officePath() const { return scratch_.filePath(QStringLiteral("office")); }
    QString storeFile() const { return statePath() + QStringLiteral("/nifcheck/lookups.sqlite3"); }
    // The settings file of nifcheck in it.
    QString settingsFile() const { return path() + QStringLiteral("/nifcheck/nifcheck.conf"); }
    // The office-wide settings file beneath it (it does not exist yet).
    QString officeSettingsFile() const
    {
        return officePath() + QStringLiteral("/nifcheck/nifcheck.conf");
    }

private:
    QTemporaryDir scratch_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace nifcheck
