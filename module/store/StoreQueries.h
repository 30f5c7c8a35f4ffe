#pragma once
// What each answer store supplies to the steps that both take (StoreRules): its transaction
// and its queries, in its own SQL. Times are milliseconds since 1970, UTC (LedgerTimes); the
// ledger's queries read and write the entries of one service and key.

#include "lookup/api/CreditsLeft.h"
#include "lookup/api/KeptAnswer.h"

#include <QString>

#include <functional>
#include <optional>

namespace nifcheck {

class StoreQueries {
public:
    virtual ~StoreQueries() = default;

    // Runs `steps` in one transaction: committed when they return, rolled back when they
    // throw.
    virtual void inTransaction(const std::function<void()>& steps) = 0;
    // Inside a transaction: makes other writers of this ledger wait until it ends (nothing
    // for a store whose writing transactions take turns anyway).
    virtual void holdLedger(const QString& service, const QString& keyHash) = 0;

    // The time of the `n`th latest entry (0: the latest) of those sent after `after`.
    virtual std::optional<qint64> nthLatestSent(const QString& service, const QString& keyHash,
                                                qint64 after, qint64 n) = 0;
    // Gives every entry sent after `after` the time `to`.
    virtual void moveEntriesAfter(const QString& service, const QString& keyHash, qint64 after,
                                  qint64 to) = 0;
    virtual void dropEntriesBefore(const QString& service, const QString& keyHash,
                                   qint64 before) = 0;
    virtual qint64 countEntriesAt(const QString& service, const QString& keyHash, qint64 sent) = 0;
    // Writes an entry; returns its number, as requestEnded takes it.
    virtual qint64 writeEntry(const QString& service, const QString& keyHash, qint64 sent) = 0;

    // What the service last said the key has left; nothing when it never said.
    virtual std::optional<CreditsLeft> creditsLeft(const QString& service,
                                                   const QString& keyHash) = 0;

    // Keeps `answer` unless the store holds one for its service and number fetched at the
    // same time or later; true when it kept it.
    virtual bool keepIfNewer(const KeptAnswer& answer) = 0;
};

} // namespace nifcheck
