/*
 * ReadAccessKey stops at the first source that gives a key, so the keyring is not asked when the
 * environment has one. SaveSettings tries the keyring first, since its result decides whether the
 * single write of the settings file removes the key's line or sets it.
 */
#include "AccessKeyStore.h"

#include "Settings.h"
#include "SettingsFile.h"

QString ReadAccessKey()
{
    if (std::optional<QString> key = AccessKeyFromEnvironment())
        return *key;
    if (std::optional<QString> key = DesktopKeyring::readKey())
        return *key;
    return ReadSettings().AccessKey;
}

SavedSettings SaveSettings(const std::optional<QString>& host,
                           const std::optional<QString>& accessKey,
                           const std::optional<QString>& quota)
{
    SettingsFileChange change{
        .lookupHost = host, .accessKey = {}, .removeAccessKey = false, .quota = quota};
    SavedSettings saved;
    if (accessKey) {
        saved.keyring = DesktopKeyring::storeKey(*accessKey);
        if (saved.keyring == KeyringStore::Stored)
            change.removeAccessKey = true;
        else
            change.accessKey = accessKey;
    }
    // A failure here does not undo a key already stored in the keyring.
    saved.failure = writeSettingsFile(change);
    return saved;
}
