#pragma once
// `nifcheck-cli store copy --to URI`: copies the local store's answers and request ledger
// into a server store, so that an office starts from what its desks have paid for. An
// answer the server holds already wins when it is as new or newer; ledger entries that the
// server has already are not added again, so a second copy adds nothing. The answers that the
// local file held for that server while it could not be reached are no longer held.

#include <QString>

namespace nifcheck {

class LookupService;

// The report of the copy into the store at `target`. Throws StoreError, or
// std::runtime_error when the lookup module cannot be loaded.
QString copyLocalStore(const LookupService& service, const QString& target);

} // namespace nifcheck
