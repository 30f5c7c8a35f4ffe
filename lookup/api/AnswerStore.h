#pragma once
// The answer store and request ledger that both programs share, as the lookup module gives
// it (LookupService::openAnswerStore). It keeps:
// - the answer of each service address and number, as received;
// - a ledger of the requests sent, per service address and SHA-256 of the access key (never
//   the key). A request counts from its reservation until its exchange ended, by the time
//   it ended, so that a service that counts requests as they arrive never sees more than a
//   limit allows, whatever their delay on the way.
// Every write is committed when the method returns; concurrent processes wait for each
// other. Thread-safe: the methods take turns. Throws StoreError.

#include "lookup/api/KeptAnswer.h"
#include "lookup/api/LedgerEntry.h"
#include "lookup/api/LedgerReservation.h"
#include "lookup/api/RequestLimit.h"
#include "lookup/api/StoreStats.h"
#include "lookup/api/StoredAnswer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nifcheck {

class AnswerStore {
public:
    virtual ~AnswerStore() = default;

    virtual std::optional<StoredAnswer> answer(const QString& service, const QString& number) = 0;
    // The answers kept for those of `numbers` whose body is at most `largestBody` bytes, by
    // number, read in one round trip: a list's numbers are read many at a time. A number
    // missing from the result has no answer or a larger one (read that with answer()).
    virtual QHash<QString, StoredAnswer> answers(const QString& service, const QStringList& numbers,
                                                 qsizetype largestBody) = 0;
    // Keeps `answer` in place of any other for that number.
    virtual void keep(const QString& service, const QString& number,
                      const StoredAnswer& answer) = 0;

    // In one transaction: when one more request at `now` keeps every limit, writes it in
    // the ledger as under way and returns its entry; else the earliest time that one would.
    virtual LedgerReservation reserveRequest(const QString& service, const QString& keyHash,
                                             const QList<RequestLimit>& limits,
                                             const QDateTime& now) = 0;
    // The exchange of the request of `entry` ended at `at` (answered, failed or timed out).
    // An entry never marked counts as under way for a while, then as ended.
    virtual void requestEnded(qint64 entry, const QDateTime& at) = 0;
    // The earliest time from `now` on at which a request would keep every limit.
    virtual QDateTime nextAllowed(const QString& service, const QString& keyHash,
                                  const QList<RequestLimit>& limits, const QDateTime& now) = 0;

    virtual StoreStats stats(const QDateTime& now) = 0;
    // Removes every answer for these numbers; returns how many were removed. What forget
    // and clear remove leaves no copy in the store's files.
    virtual qint64 forget(const QStringList& numbers) = 0;
    // Removes every answer, and the ledger too when `ledgerToo`.
    virtual void clear(bool ledgerToo) = 0;

    // Every kept answer, in turn.
    virtual void eachAnswer(const std::function<void(const KeptAnswer&)>& visit) = 0;
    // Every entry of the ledger.
    virtual QList<LedgerEntry> ledger() = 0;
    // In one transaction: keeps each answer for which the store holds none as new; returns
    // how many it kept.
    virtual qint64 keepNewer(const QList<KeptAnswer>& answers) = 0;
    // In one transaction: adds the entries that the ledger lacks, equal entries (service,
    // key and time) counted one by one, so that adding the same entries again adds none;
    // returns how many it added.
    virtual qint64 addToLedger(const QList<LedgerEntry>& entries) = 0;

    // The file, or the server's address as it is shown (its user part cut to the user name).
    virtual const QString& path() const = 0;
    // Why the store is only read: its place cannot be written or made private to the user.
    // Its answers are used, and every write throws StoreError (Unwritable) with this reason.
    // Empty when the store is written.
    virtual QString readOnlyReason() const = 0;
};

} // namespace nifcheck
