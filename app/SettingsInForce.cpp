#include "SettingsInForce.h"

#include "AccessKeyStore.h"

#include <QFileInfo>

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
    return fixed_ ? QDateTime() : QFileInfo(settingsFilePath()).lastModified();
}
