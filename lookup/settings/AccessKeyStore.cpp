/*
 * Finds the access key in force by trying its places in order, and saves settings by offering a
 * new key to the keyring before the settings file is written. What the keyring replies decides
 * whether that one file change carries the key or removes its line.
 */
#include "lookup/settings/AccessKeyStore.h"

#include "lookup/loader/LookupModule.h"
#include "lookup/settings/Settings.h"
#include "lookup/settings/SettingsFile.h"

namespace nifcheck {

AccessKeyInForce ReadAccessKeyInForce()
{
    if (std::optional<QString> key = AccessKeyFromEnvironment())
        return {*key, AccessKeyPlace::Environment};
    try {
        // A keyring without a key falls through to the settings file, as does an exception here.
        if (std::optional<QString> key = LoadLookupService().keyring().readKey())
            return {*key, AccessKeyPlace::Keyring};
    } catch (const std::exception&) {
        // No module: a lookup fails with the loader's reason whatever the key.
    }
    QString key = ReadSettings().AccessKey;
    // Decided before `key` is moved from in the return below.
    const AccessKeyPlace place = key.isEmpty() ? AccessKeyPlace::Nowhere : AccessKeyPlace::File;
    return {std::move(key), place};
}

SavedSettings
SaveSettings(const std::optional<QString>& host, const std::optional<QString>& accessKey,
             const std::optional<QString>& quota, const std::optional<QString>& maxAge,
             const std::optional<QString>& store, const std::optional<QString>& viesService,
             const std::optional<QString>& viesRequester)
{
    SettingsFileChange change{.lookupHost = host,
                              .accessKey = {},
                              .removeAccessKey = false,
                              .quota = quota,
                              .maxAge = maxAge,
                              .store = store,
                              .viesService = viesService,
                              .viesRequester = viesRequester};
    SavedSettings saved;
    if (accessKey) {
        // Loading may throw, so this comes before the file is written: a failure then leaves the
        // file as it was.
        saved.keyring = LoadLookupService().keyring().storeKey(*accessKey);
        if (saved.keyring == KeyringStore::Stored)
            change.removeAccessKey = true;
        else
            change.accessKey = accessKey;
    }
    // Reached with or without a key; a failure here does not take back a key the keyring has
    // already stored.
    saved.failure = writeSettingsFile(change);
    return saved;
}

bool KeyringPresent()
{
    try {
        return LoadLookupService().keyring().isPresent();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nifcheck
