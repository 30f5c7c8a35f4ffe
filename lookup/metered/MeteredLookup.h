#pragma once
// The lookup of one number against a metered key, shared by the window and by the threads
// of a `nifcheck-cli lookup` run:
// - A stored answer younger than the maximum age is used without a request.
// - Else a request is first written in the ledger under the quota, waiting when the next
//   allowed time is within the longest wait, and marked in the ledger when its exchange has
//   ended.
// - The answer is kept in the store before it is returned, unless it is larger than
//   LargestKeptAnswer (a real record is a few KiB): that one is used, not kept, and the user
//   is told once.
// - The service's refusals (429, 503, or an error answer) are waited out as Retry-After asks
//   when that is within the longest wait.
// - Once the quota or the service's wait is beyond the longest wait, or the service has
//   refused three requests in a row, no more requests are sent: every later number that the
//   store cannot answer fails with the reason, as it does from the start when the host holds
//   a user name or password (never sent nor kept).
// - A store that is only read answers as any other, after one warning.
// - Without a store, numbers are asked for and nothing is kept, except under a quota: no
//   request goes out that no ledger counted. Nor does one once the store's server cannot be
//   reached: the desks that share it would not see it.

#include "lookup/api/AnswerStore.h"
#include "lookup/api/OnlineLookup.h"
#include "lookup/api/StoreError.h"
#include "lookup/metered/LookupOptions.h"
#include "lookup/metered/LookupOutcome.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace nifcheck {

class MeteredLookup {
public:
    static constexpr qsizetype LargestKeptAnswer = qsizetype(1) << 20;
    // A real record is a few KiB: a batch of a few hundred answers stays within a few MiB.
    static constexpr qsizetype LargestBatchedAnswer = qsizetype(64) << 10;

    // What the lookup works with besides its options.
    struct Setup {
        QString host;      // the lookup host, whose service address the answers are kept under
        QString accessKey; // the key sent, counted in the ledger by its hash; a secret
        AnswerStore* store = nullptr; // none: nothing is kept and, under a quota, nothing asked
        // Why there is no store; the user has been told, and is not warned again.
        QString storeFailure;
        // Why no request is sent at all (the lookup module cannot be loaded, a setting
        // cannot be used): every number that the store cannot answer fails with it.
        QString noRequestReason;
    };

    // Waits until the time given; false when the run is ending and the wait was cut short.
    using Wait = std::function<bool(const QDateTime& until)>;
    // Shows the user a warning: once when the store cannot be written, once when an answer is
    // too large to keep.
    using Warn = std::function<void(const QString& message)>;

    MeteredLookup(const Setup& setup, LookupOptions options);

    // Throws nothing: every failure is a Failed outcome.
    LookupOutcome lookUp(const QString& number, OnlineLookup& client, const Wait& waitTill,
                         const Warn& tellUser);

    // The outcome of a usable stored answer for `number`; nothing without one. Thread-safe
    // with a reader of the calling thread.
    std::optional<LookupOutcome> fromStore(const QString& number, AnswerReader& reader,
                                           const Warn& tellUser);
    // Reads the stored answers of `numbers` many at a time (one round trip to the store), as
    // fromStore does for one, and gives `visit` the outcome of each number that has a usable
    // one, until it returns false. Answers over LargestBatchedAnswer are left for fromStore,
    // so that a batch holds a bounded size.
    using Visit = std::function<bool(const QString& number, LookupOutcome outcome)>;
    void fromStore(const QStringList& numbers, AnswerReader& reader, const Warn& tellUser,
                   const Visit& visit);
    // The outcome of the stored answer for `number` of any age; nothing without one.
    std::optional<LookupOutcome> keptAnswer(const QString& number, AnswerReader& reader,
                                            const Warn& tellUser);

    // Why no more requests are sent, the failure of every number not asked; empty while
    // they are.
    QString stopReason();
    // When the quota or the service allows the next request, once the asking has stopped for
    // either; invalid otherwise.
    QDateTime askAgainAt();

private:
    // Writes the request in the ledger, waiting for the quota; its entry (none without a
    // store or when it cannot be written and there is no quota), or the failure.
    std::variant<std::optional<qint64>, LookupOutcome> reserveRequest(const Wait& waitTill,
                                                                      const Warn& tellUser);
    void requestEnded(std::optional<qint64> entry, const Warn& tellUser);
    // After a 429 or 503: the failure, or nothing when the number is to be asked again once
    // the wait that the service asked for is over.
    std::optional<LookupOutcome> afterRefusal(AnswerReader& reader, const ServiceAnswer& answer,
                                              const QDateTime& fetched);
    // The outcome of any other answer, kept in the store when it yields records or says
    // that the number has none.
    LookupOutcome outcomeOf(const QString& number, AnswerReader& reader, ServiceAnswer answer,
                            const QDateTime& fetched, const Warn& tellUser);
    std::optional<LookupOutcome> stored(const QString& number, AnswerReader& reader,
                                        const Warn& tellUser, std::chrono::milliseconds maxAge);
    // The outcome of `kept` when it is younger than `maxAge` and can be read.
    std::optional<LookupOutcome> outcomeOfKept(const QString& number, StoredAnswer kept,
                                               AnswerReader& reader,
                                               std::chrono::milliseconds maxAge) const;
    // The forms of the whole records that the options keep.
    RecordForms recordForms() const;
    LookupOutcome found(LookupResult result, LookupOutcome::Source source,
                        const QDateTime& fetched) const;
    // Counts a refusal, with the service's own message if it gave one; after the third in
    // a row, stops the asking. True once stopped.
    bool countRefusal(const QString& message, const std::optional<QString>& serviceMessage);
    void resetRefusals();
    void storeFailed(const StoreError& error, const Warn& tellUser);
    // Tells the user, once, that the store is only read, when it is.
    void warnIfReadOnly(const Warn& tellUser);
    // True the first time the user is to be warned about the store, false after.
    bool firstStoreWarning();
    void largeAnswerNotKept(qsizetype size, const Warn& tellUser);

    AnswerStore* const store_;
    const QString service_;
    const QString keyHash_; // SHA-256 of the access key in lower case, hexadecimal
    const LookupOptions options_;

    std::mutex mutex_;
    bool storeWarned_;
    bool largeAnswerWarned_ = false;
    int refusalsInARow_ = 0;
    std::optional<LookupOutcome> stopped_; // once set, no more requests: why
    QDateTime notBefore_;                  // a Retry-After that every request waits for
};

} // namespace nifcheck
