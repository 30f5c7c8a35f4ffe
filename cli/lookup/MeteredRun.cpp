#include "cli/lookup/MeteredRun.h"

#include "cli/io/Diagnostics.h"
#include "cli/lookup/MeteredRunArguments.h"
#include "lookup/api/StoreError.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/metered/HeldAnswers.h"
#include "lookup/settings/LookupSetup.h"
#include "lookup/settings/StorePath.h"

namespace nifcheck {

namespace {

// Writes to a store server the answers that the local file holds for it, with a warning;
// one that the file cannot give is warned about and left there for the next run.
void sendHeld(const LookupService& service, AnswerStore& store)
{
    try {
        if (const QString sent = sendHeldAnswers(service, store, answerStorePath());
            !sent.isEmpty())
            warn(sent);
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::Unreachable)
            throw;
        warn(QStringLiteral("%1; the answers held for %2 stay there")
                 .arg(QString::fromUtf8(error.what()), store.path()));
    }
}

// The answer store at `location`, or none when it cannot be made (after a warning, with the
// reason in `failure`) or its server cannot be reached (the reason in `unreachable`: nothing
// is asked then, which the other desks would not count). Throws StoreError when the store is
// there but cannot be used.
std::unique_ptr<AnswerStore> openStore(const LookupService& service, const QString& location,
                                       QString& failure, QString& unreachable)
{
    try {
        std::unique_ptr<AnswerStore> store = service.openAnswerStore(location);
        sendHeld(service, *store);
        return store;
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::Unusable)
            throw;
        if (error.kind() == StoreError::Kind::Unreachable) {
            unreachable = QStringLiteral("not asked: %1").arg(QString::fromUtf8(error.what()));
            return nullptr;
        }
        failure = QString::fromUtf8(error.what());
        warn(QStringLiteral("%1; the answers are not kept").arg(failure));
        return nullptr;
    }
}

// The lookup module's service; nothing when it cannot be loaded, with the reason in
// `failure`.
const LookupService* loadService(QString& failure)
{
    try {
        return &LoadLookupService();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        return nullptr;
    }
}

} // namespace

MeteredRun::MeteredRun(MeteredRunArguments& inForce)
{
    LookupSetup& setup = inForce.setup;
    const SettingInForce<QString>& accessKey = setup.accessKey();
    host_ = setup.host();
    accessKey_ = accessKey.value.value_or(QString());

    QString unavailable;
    const LookupService* const service = loadService(unavailable);
    if (service && !setup.storeLocation().value)
        throw StoreError(StoreError::Kind::Unusable, setup.storeLocation().fault);
    QString storeFailure;
    store_ = service ? openStore(*service, *setup.storeLocation().value, storeFailure, unavailable)
                     : nullptr;
    metered_.emplace(
        MeteredLookup::Setup{
            .host = host_,
            .accessKey = accessKey_,
            .store = store_.get(),
            .storeFailure = storeFailure,
            .noRequestReason = unavailable.isEmpty() ? accessKey.fault : unavailable,
            .openHoldingFile = service ? holdingFileOpener(*service, *setup.storeLocation().value,
                                                           answerStorePath())
                                       : nullptr},
        inForce.lookup);
}

} // namespace nifcheck
