#pragma once
// What each answer store supplies to the steps that both take (StoreRules): its transaction,
// its clock and its queries, in its own SQL. Times are milliseconds since 1970, UTC
// (LedgerTimes), by the store's clock; the ledger's queries read and write the entries of
// one service and key. "This run" is the store's own: this process on the local file, this
// connection on a server.

#include "lookup/api/CreditsLeft.h"
#include "lookup/api/KeptAnswer.h"
#include "lookup/api/StoredAnswer.h"

#include <QString>

#include <functional>
#include <optional>

namespace nifcheck {

class StoreQueries {
public:
    // Who holds the claim on a number.
    struct ClaimHolder {
        bool thisRun = false;
        bool gone = false; // its run has ended
        qint64 claimed = 0;
    };

    virtual ~StoreQueries() = default;

    // Runs `steps` in one transaction: committed when they return, rolled back when they
    // throw.
    virtual void inTransaction(const std::function<void()>& steps) = 0;
    // Inside a transaction: makes other writers of this ledger, or of the claim on this
    // number, wait until it ends (nothing for a store whose writing transactions take turns
    // anyway).
    virtual void holdLedger(const QString& service, const QString& keyHash) = 0;
    virtual void holdNumber(const QString& service, const QString& number) = 0;
    // The store's clock.
    virtual qint64 now() = 0;

    // The time of the `n`th latest entry (0: the latest) of those sent after `after`.
    virtual std::optional<qint64> nthLatestSent(const QString& service, const QString& keyHash,
                                                qint64 after, qint64 n) = 0;
    // Entries under way whose run is gone count from their reservation.
    virtual void endEntriesOfRunsGone(const QString& service, const QString& keyHash) = 0;
    virtual void dropEntriesBefore(const QString& service, const QString& keyHash,
                                   qint64 before) = 0;
    virtual qint64 countEntriesAt(const QString& service, const QString& keyHash, qint64 sent) = 0;
    // Writes an entry whose exchange ended at `sent`.
    virtual void writeEntry(const QString& service, const QString& keyHash, qint64 sent) = 0;
    // Writes an entry under way for this run, reserved at `began` and counted until `until`;
    // returns its number, as requestEnded takes it.
    virtual qint64 writeEntryUnderWay(const QString& service, const QString& keyHash, qint64 began,
                                      qint64 until) = 0;

    // What the service last said the key has left; nothing when it never said.
    virtual std::optional<CreditsLeft> creditsLeft(const QString& service,
                                                   const QString& keyHash) = 0;

    // Keeps `answer` unless the store holds one for its service and number fetched at the
    // same time or later; true when it kept it.
    virtual bool keepIfNewer(const KeptAnswer& answer) = 0;
    // The kept answer with its age.
    virtual std::optional<StoredAnswer> readAnswer(const QString& service,
                                                   const QString& number) = 0;
    virtual std::optional<ClaimHolder> claimHolder(const QString& service,
                                                   const QString& number) = 0;
    // Claims the number for this run at `at`, in place of any other claim.
    virtual void writeClaim(const QString& service, const QString& number, qint64 at) = 0;
};

} // namespace nifcheck
