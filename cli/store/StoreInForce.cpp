/*
 * Reads the settings, loads the lookup module, opens the store that the settings name and lends it
 * to the caller's function, turning a failure at any of these steps into a message and an exit
 * status.
 */
#include "cli/store/StoreInForce.h"

#include "cli/io/Diagnostics.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/settings/LookupSetup.h"

namespace nifcheck {

int withStoreInForce(const std::function<int(AnswerStore& store, LookupSetup& setup)>& use)
{
    try {
        LookupSetup setup = LookupSetup::read();
        const LookupService& service = LoadLookupService();
        // Without a value there is only the fault text, so this test must come before the
        // dereference below.
        if (!setup.storeLocation().value)
            return fail(setup.storeLocation().fault);
        // The store closes when this function returns, so `use` must not keep a reference to it.
        const std::unique_ptr<AnswerStore> store =
            service.openAnswerStore(*setup.storeLocation().value);
        return use(*store, setup);
    } catch (const std::exception& error) {
        // A StoreError, or the lookup module that holds the store cannot be loaded.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace nifcheck
