#include "SettingsInForce.h"

#include "AccessKeyStore.h"

QString SettingsInForce::lookupHost() const
{
    return fixed_ ? fixed_->LookupHost : ReadSettings().LookupHost;
}

QString SettingsInForce::accessKey() const
{
    return fixed_ ? fixed_->AccessKey : ReadAccessKey();
}
