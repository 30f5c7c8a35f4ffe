/*
 * Decides where answers are kept: the local path by default, or the setting Store once the lookup
 * module has accepted it.
 */
#include "lookup/settings/StorePath.h"

#include "lookup/api/StoreError.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/settings/QuotaSetting.h"

#include <QDir>

namespace nifcheck {

QString answerStorePath()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or empty variable is not an absolute path either, so this one test covers all three
    // cases.
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/nifcheck/lookups.sqlite3");
}

std::optional<QString> storeLocationFault(const QString& location)
{
    if (location.isEmpty())
        return std::nullopt;
    try {
        return LoadLookupService().storeLocationFault(location);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what()); // the module cannot be loaded
    }
}

QString answerStoreLocation()
{
    const QString setting = readStoreSetting();
    if (setting.isEmpty())
        return answerStorePath();
    // A bad setting throws instead of falling back to the local file, so answers do not quietly go
    // to another place than the one configured.
    if (const std::optional<QString> fault = storeLocationFault(setting))
        throw StoreError(StoreError::Kind::Unusable,
                         QStringLiteral("the setting Store: %1").arg(*fault));
    return setting;
}

} // namespace nifcheck
