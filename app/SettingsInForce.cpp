/*
 * Each getter returns a fixed value when fixed_ is set and otherwise reads the user's settings.
 * Nothing is cached, so two calls may see the settings from before and after a save.
 */
#include "app/SettingsInForce.h"

#include "lookup/settings/AccessKeyStore.h"
#include "lookup/settings/QuotaSetting.h"
#include "lookup/settings/SettingsFiles.h"
#include "lookup/settings/StorePath.h"

namespace nifcheck {

QString SettingsInForce::lookupHost() const
{
    return fixed_ ? fixed_->LookupHost : ReadSettings().LookupHost;
}

QString SettingsInForce::accessKey() const
{
    return fixed_ ? fixed_->AccessKey : ReadAccessKey();
}

QDateTime SettingsInForce::changedAt() const
{
    // Two invalid times compare equal, so fixed values do not appear to change.
    return fixed_ ? QDateTime() : settingsChangedAt();
}

QString SettingsInForce::storeLocation() const
{
    return fixed_ ? QString() : answerStoreLocation();
}

QString SettingsInForce::quota() const
{
    return fixed_ ? QString() : readQuotaSetting();
}

QString SettingsInForce::maxAge() const
{
    return fixed_ ? QString() : readMaxAgeSetting();
}

} // namespace nifcheck
