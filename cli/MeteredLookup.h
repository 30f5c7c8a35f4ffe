#pragma once
// The lookup of one number against a metered key, shared by the threads of a run. A
// stored answer younger than the maximum age is used without a request. Else a request
// is first written in the ledger under the quota, waiting when the next allowed time is
// within the longest wait; the answer is kept in the store before it is returned. The
// service's refusals (429, 503, or an error answer) are waited out as Retry-After asks
// when that is within the longest wait. Once the quota or the service's wait is beyond
// the longest wait, or the service has refused three requests in a row, no more requests
// are sent: every later number that the store cannot answer fails with the reason.

#include "AnswerStore.h"
#include "LookupOptions.h"
#include "LookupOutcome.h"
#include "OnlineLookup.h"
#include "StoreError.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>

struct Settings;

class MeteredLookup {
public:
    // Waits until the time given; false when the run is ending and the wait was cut short.
    using Wait = std::function<bool(const QDateTime& until)>;
    // Shows the user a warning; used once, when the store cannot be written.
    using Warn = std::function<void(const QString& message)>;

    // `storeWarned`: the user was told already that the store is not written. No store:
    // the lookup module cannot be loaded, `unavailable` says why, and every number fails
    // with that.
    MeteredLookup(AnswerStore* store, const Settings& settings, LookupOptions options,
                  bool storeWarned, const QString& unavailable = {});

    // Throws nothing: every failure is a Failed outcome.
    LookupOutcome lookUp(const QString& number, OnlineLookup& client, const Wait& wait,
                         const Warn& warn);

    // The outcome of a usable stored answer for `number`; nothing without one. Thread-safe
    // with a reader of the calling thread.
    std::optional<LookupOutcome> fromStore(const QString& number, AnswerReader& reader,
                                           const Warn& warn);

    // Why no more requests are sent, the failure of every number not asked; empty while
    // they are.
    QString stopReason();
    // When the quota or the service allows the next request, once the asking has stopped for
    // either; invalid otherwise.
    QDateTime askAgainAt();

private:
    // Writes the request in the ledger, waiting for the quota; the failure when it cannot.
    std::optional<QString> reserveRequest(const Wait& wait, const Warn& warn);
    // After a 429 or 503: the failure, or nothing when the number is to be asked again once
    // the wait that the service asked for is over.
    std::optional<LookupOutcome> afterRefusal(AnswerReader& reader, const ServiceAnswer& answer,
                                              const QDateTime& fetched);
    // The outcome of any other answer, kept in the store when it yields records.
    LookupOutcome outcomeOf(const QString& number, AnswerReader& reader,
                            const ServiceAnswer& answer, const QDateTime& fetched,
                            const Warn& warn);
    // Counts a refusal; after the third in a row, stops the asking. True once stopped.
    bool countRefusal(const QString& message);
    void resetRefusals();
    void storeFailed(const StoreError& error, const Warn& warn);

    AnswerStore* const store_;
    const QString service_;
    const QString keyHash_; // SHA-256 of the access key, hexadecimal
    const LookupOptions options_;

    std::mutex mutex_;
    bool storeWarned_;
    int refusalsInARow_ = 0;
    QString stopReason_; // once set, no more requests
    QDateTime askAgainAt_; // when the stop is the quota's or the service's wait
    QDateTime notBefore_; // a Retry-After that every request waits for
};
