#pragma once
// What asking the request ledger for one more request gave: the entry written for it,
// or the earliest time at which one would keep every limit.

#include <QDateTime>
#include <QtGlobal>

#include <optional>

namespace nifcheck {

struct LedgerReservation {
    std::optional<qint64> entry; // the request's entry, to be marked when its exchange ends
    QDateTime nextAllowed;       // without an entry: when one more request would be allowed
    // Without an entry: nextAllowed waits for a request under way, and comes later once
    // that request has ended.
    bool afterRequestUnderWay = false;
};

} // namespace nifcheck
