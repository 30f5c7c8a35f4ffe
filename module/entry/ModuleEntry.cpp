// The lookup module's entry point; every other symbol of the module stays hidden.
#include "lookup/address/StoreLocation.h"
#include "lookup/api/LookupService.h"
#include "module/core/ServiceAnswerReader.h"
#include "module/entry/CoreLookup.h"
#include "module/keyring/DesktopKeyring.h"
#include "module/store/PostgresAnswerStore.h"
#include "module/store/SqliteAnswerStore.h"
#include "module/store/StoreAddressRules.h"
#include "module/vies/ViesRestClient.h"

namespace nifcheck {

namespace {

// Each create or open method returns a new object that the caller owns; only the keyring is shared
// and belongs to the service. The methods are const and change no state here.
class CoreLookupService : public LookupService {
public:
    std::unique_ptr<OnlineLookup> createLookup(const QString& host, const QString& accessKey,
                                               const HttpSettings& http) const override
    {
        return std::make_unique<CoreLookup>(host, accessKey, http);
    }

    std::unique_ptr<ViesClient> createViesClient(const QString& baseAddress,
                                                 const QString& requester,
                                                 const HttpSettings& http) const override
    {
        return std::make_unique<ViesRestClient>(baseAddress, requester, http);
    }

    std::unique_ptr<AnswerReader> createReader() const override
    {
        return std::make_unique<ServiceAnswerReader>();
    }

    std::optional<QString> storeLocationFault(const QString& location) const override
    {
        return storeAddressFault(location);
    }

    // The location alone picks the kind of store: PostgreSQL when isServerStore accepts it, an
    // SQLite store for everything else.
    std::unique_ptr<AnswerStore> openAnswerStore(const QString& location) const override
    {
        if (isServerStore(location))
            return std::make_unique<PostgresAnswerStore>(location);
        return std::make_unique<SqliteAnswerStore>(location);
    }

    const Keyring& keyring() const override { return desktopKeyring; }

private:
    DesktopKeyring desktopKeyring;
};

} // namespace

// C linkage keeps the name unmangled, so a program can find it by that name once the module is
// loaded; the attribute exports it although other symbols are hidden.
extern "C" __attribute__((visibility("default"))) const LookupService* nifcheck_lookup_service()
{
    // Built on the first call, which C++ makes thread-safe, and the same object on each later one.
    // Callers must not delete it or use it after the module is unloaded.
    static const CoreLookupService service;
    return &service;
}

} // namespace nifcheck
