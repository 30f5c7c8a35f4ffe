#pragma once
// The steps of the request ledger, of the claims on numbers and of a copy from another store
// that both answer stores take alike: each store supplies its transaction, clock and queries
// (StoreQueries), these steps decide what to ask and what the answers mean. A period that the
// service said is spent for the key (CreditsLeft) holds back the next request as a limit does.
// They do what AnswerStore promises for the methods of the same names.

#include "lookup/api/KeptAnswer.h"
#include "lookup/api/LedgerEntry.h"
#include "lookup/api/LedgerReservation.h"
#include "lookup/api/NumberClaim.h"
#include "lookup/api/RequestLimit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>

namespace nifcheck {

class StoreQueries;

class StoreRules {
public:
    explicit StoreRules(StoreQueries& queries) : queries_(queries) {}

    LedgerReservation reserveRequest(const QString& service, const QString& keyHash,
                                     const QList<RequestLimit>& limits);
    QDateTime nextAllowed(const QString& service, const QString& keyHash,
                          const QList<RequestLimit>& limits);
    NumberClaim claimNumber(const QString& service, const QString& number,
                            std::chrono::milliseconds youngerThan);
    qint64 addToLedger(const QList<LedgerEntry>& entries);
    qint64 keepNewer(const QList<KeptAnswer>& answers);

private:
    // The earliest time from `now` on that keeps every limit, and whether a request under
    // way decides it.
    struct Allowed {
        qint64 at = 0;
        bool afterRequestUnderWay = false;
    };
    Allowed nextAllowedAt(const QString& service, const QString& keyHash,
                          const QList<RequestLimit>& limits, qint64 now);
    // The earliest time that what the service said the key has left allows a request.
    qint64 allowedByCredits(const QString& service, const QString& keyHash, qint64 now);

    StoreQueries& queries_;
};

} // namespace nifcheck
