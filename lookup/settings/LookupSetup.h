#pragma once
// The settings that a lookup runs with, worked out in one place for the window and for
// nifcheck-cli (lookup, saft, store):
// - the host: NIFCHECK_LOOKUP_HOST, else LookupHost of the settings files (SettingsFiles.h);
// - the access key: NIFCHECK_ACCESS_KEY, else the desktop's keyring, else the user's file
//   (AccessKeyStore.h), read when it is first asked for; kept as the settings' rule keeps it
//   (SettingsRules.h), and none at all when it breaks the rule, so that it is never sent;
// - the quota and the maximum age: an option given in their place, else the settings;
// - the answer store: the server that the setting Store names, else the local file
//   (StorePath.h).
// A setting that cannot be used comes with the message why; each program decides what
// follows from it. Nothing here shows or logs the key.

#include "lookup/api/RequestLimit.h"
#include "lookup/settings/SettingInForce.h"
#include "lookup/settings/Settings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace nifcheck {

class LookupSetup {
public:
    // A value that a command's option gives in place of a setting; `name` says it in messages.
    struct Override {
        QString name;
        QString text;
    };
    struct Overrides {
        std::optional<Override> maxAge;
        std::optional<Override> quota;
    };

    // The user's settings as they are now, with `overrides` in place of theirs.
    static LookupSetup read(const Overrides& overrides = {});
    // The host and key of `settings`, without a quota or an answer store, with the default
    // maximum age: for a window that must not read the user's settings.
    static LookupSetup fixed(const Settings& settings);

    const QString& host() const { return host_; }
    // The key as it is sent; a secret. Reads it the first time, which may wait for the
    // desktop's keyring.
    const SettingInForce<QString>& accessKey();
    // An empty list when there is no quota.
    const SettingInForce<QList<RequestLimit>>& quota() const { return quota_; }
    const SettingInForce<std::chrono::milliseconds>& maxAge() const { return maxAge_; }
    // A file or a server's address; empty for fixed settings, which keep no answers.
    const SettingInForce<QString>& storeLocation() const { return storeLocation_; }
    // When a settings file last changed: a key read earlier may be out of date since.
    // Invalid for fixed settings or without a file.
    const QDateTime& changedAt() const { return changedAt_; }

private:
    LookupSetup() = default;

    QString host_;
    std::optional<SettingInForce<QString>> accessKey_; // nothing until it is read
    SettingInForce<QList<RequestLimit>> quota_;
    SettingInForce<std::chrono::milliseconds> maxAge_;
    SettingInForce<QString> storeLocation_;
    QDateTime changedAt_;
};

} // namespace nifcheck
