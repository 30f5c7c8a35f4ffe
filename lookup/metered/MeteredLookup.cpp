/*
 * Answers a number from the store where it can, and otherwise asks the service within the quota.
 * lookUp passes through the store, reserveRequest, claimNumber, the client's ask and then
 * outcomeOf or afterRefusal; when these give no outcome, it goes back to the reservation.
 * Concurrent lookups share the stop outcome, the refusal count and the warning flags under mutex_,
 * which is released before waitTill or tellUser is called. Once stopped_ is set it stays set: it
 * ends the asking, but kept answers are still given out.
 */
#include "lookup/metered/MeteredLookup.h"

#include "lookup/address/LookupAddress.h"
#include "lookup/address/StoreLocation.h"
#include "lookup/api/ERESTException.h"
#include "lookup/api/NoRecord.h"
#include "lookup/api/ServiceRefusal.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "lookup/metered/RetryAfter.h"
#include "lookup/metered/ServiceCredits.h"

#include <exception>
#include <utility>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

// The count is shared by all lookups of one object, so the refusals may concern different numbers.
constexpr int MostRefusalsInARow = 3;
// How often a run looks again at a number that another run asks for, and at a quota that
// waits for a request under way to end.
constexpr auto ClaimPoll = 200ms;
constexpr auto UnderWayPoll = 1s;
constexpr int TooManyRequests = 429;
constexpr int ServiceUnavailable = 503;

LookupOutcome failed(const QString& message,
                     LookupOutcome::Failure failure = LookupOutcome::Failure::Other)
{
    LookupOutcome outcome;
    outcome.status = LookupOutcome::Status::Failed;
    outcome.error = message;
    outcome.failure = failure;
    return outcome;
}

LookupOutcome refused(const QString& error, const QString& serviceMessage)
{
    LookupOutcome outcome = failed(error, LookupOutcome::Failure::Refused);
    outcome.serviceMessage = serviceMessage;
    return outcome;
}

// The time goes into the text for the user and into nextAllowed, from which askAgainAt answers
// once this outcome is the stop reason.
LookupOutcome quotaReached(const QDateTime& next)
{
    LookupOutcome outcome =
        failed(QStringLiteral("quota reached; next request allowed at %1").arg(UtcTimeText(next)),
               LookupOutcome::Failure::Quota);
    outcome.nextAllowed = next;
    return outcome;
}

// What the service said allows no request before `next`, beyond the longest wait.
LookupOutcome creditsSpent(const QDateTime& next)
{
    LookupOutcome outcome =
        failed(QStringLiteral("not asked: the service says the key has no requests left until %1")
                   .arg(UtcTimeText(next)),
               LookupOutcome::Failure::Quota);
    outcome.nextAllowed = next;
    return outcome;
}

LookupOutcome noRecord(const NoRecord& none)
{
    return failed(QString::fromUtf8(none.what()), LookupOutcome::Failure::NoRecord);
}

LookupOutcome noLedger(const StoreError& error)
{
    const QString reason = QString::fromUtf8(error.what());
    // A server that cannot be reached is named as when a run starts without it.
    LookupOutcome outcome =
        error.kind() == StoreError::Kind::Unreachable
            ? failed(QStringLiteral("not asked: %1").arg(reason), LookupOutcome::Failure::NoLedger)
            : failed(QStringLiteral("not asked: the request ledger cannot be written (%1)")
                         .arg(reason),
                     LookupOutcome::Failure::NoLedger);
    outcome.storeFailure = reason;
    return outcome;
}

// What failed in a user's words where the HTTP layer gives them, else the failure's message.
QString messageOf(const std::exception& failure)
{
    // The cast gives null for other exception types, which then fall back to what().
    const auto* request = dynamic_cast<const ERESTException*>(&failure);
    if (request && !request->reason().isEmpty())
        return request->reason();
    return QString::fromUtf8(failure.what());
}

// The service's own message in a refusal; nothing when it gave none.
std::optional<QString> serviceMessageOf(AnswerReader& reader, const ServiceAnswer& answer)
{
    // Neither form of the records is wanted: the answer is read only to see whether the reader
    // throws a ServiceRefusal. An answer that reads well or fails in another way gives no message,
    // and the caller then uses the status line.
    try {
        reader.read(answer, RecordForms{.text = false, .value = false});
    } catch (const ServiceRefusal& refusal) {
        return QString::fromUtf8(refusal.what());
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A refusal fails with the service's message, else with its status line.
LookupOutcome refusalFailure(const QString& error, const std::optional<QString>& serviceMessage)
{
    return serviceMessage ? refused(error, *serviceMessage) : failed(error);
}

} // namespace

// Decides before the first lookup whether asking is ruled out, with the first matching reason
// winning. Setting stopped_ does not shut the store: lookUp reads it before it reserves a request.
// A store failure already known from the setup counts as warned about, so that later ones stay
// silent. The body reads options_, as the parameter has been moved from.
MeteredLookup::MeteredLookup(const Setup& setup, LookupOptions options)
    : store_(setup.store), openHoldingFile_(setup.openHoldingFile),
      service_(ServiceAddress(setup.host)), keyHash_(LedgerKeyHash(setup.accessKey)),
      options_(std::move(options)), storeWarned_(!setup.storeFailure.isEmpty())
{
    if (!setup.noRequestReason.isEmpty())
        stopped_ = failed(setup.noRequestReason);
    else if (HoldsUserPart(setup.host))
        stopped_ = failed(QStringLiteral(
            "not asked: the lookup host holds a user name or password, which nifcheck never "
            "sends; set the host without them with 'nifcheck-cli config --host HOST'"));
    else if (!store_ && !options_.quota.isEmpty())
        stopped_ = noLedger(StoreError(StoreError::Kind::Unwritable, setup.storeFailure));
}

// Each pass of the loop makes at most one request and needs its own reservation. A pass ends with
// an outcome, or starts over because the reservation was given back or because the service's
// refusal may be followed by another try.
LookupOutcome MeteredLookup::lookUp(const QString& number, OnlineLookup& client,
                                    const Wait& waitTill, const Warn& tellUser)
{
    const auto started = std::chrono::steady_clock::now();
    // Another run may have kept the answer since the number was queued.
    if (std::optional<LookupOutcome> kept = fromStore(number, client.reader(), tellUser))
        return std::move(*kept);
    if (options_.offline) {
        return failed(store_ && isServerStore(store_->path())
                          ? QStringLiteral("not in the store")
                          : QStringLiteral("not in the local store"));
    }

    for (;;) {
        auto reservation = reserveRequest(waitTill, tellUser);
        if (LookupOutcome* stop = std::get_if<LookupOutcome>(&reservation))
            return std::move(*stop);
        // No entry means that the request is not in the ledger, for want of a store or because an
        // unwritable ledger was tolerated. The number is then asked without a claim.
        const std::optional<qint64> entry = std::get<std::optional<qint64>>(reservation);
        bool claimed = false;
        if (entry) {
            auto turn = claimNumber(number, *entry, started, client.reader(), waitTill, tellUser);
            if (LookupOutcome* answered = std::get_if<LookupOutcome>(&turn))
                return std::move(*answered);
            if (std::get<Turn>(turn) == Turn::ReserveAgain)
                continue;
            claimed = std::get<Turn>(turn) == Turn::AskClaimed;
        }
        ServiceAnswer answer;
        try {
            answer = client.ask(number);
        } catch (const std::exception& failure) {
            // The clean-up is the same as after an answer: the ledger entry ends and the claim
            // goes, so that other runs need not wait for this number. A failure to get any answer
            // is not a refusal and breaks the row of refusals.
            requestEnded(entry, tellUser);
            releaseClaim(claimed, number, tellUser);
            resetRefusals();
            return failed(messageOf(failure));
        }
        // Taken before the answer is read, so that its age and the waits the service asks for
        // count from its arrival and not from the end of the decoding.
        const QDateTime fetched = QDateTime::currentDateTimeUtc();
        requestEnded(entry, tellUser);
        // An answer too large to keep is no real one: its account is not read either.
        const std::optional<CreditsLeft> left =
            answer.body.size() <= LargestKeptAnswer ? creditsLeftIn(answer.body) : std::nullopt;
        // Statuses 429 and 503 can carry a time to try again, so they go to afterRefusal, which
        // only borrows the answer. Others go to outcomeOf, which hands the body over to the
        // reader.
        std::optional<LookupOutcome> outcome =
            answer.statusCode != TooManyRequests && answer.statusCode != ServiceUnavailable
                ? outcomeOf(number, client.reader(), std::move(answer), fetched, left, tellUser)
                : afterRefusal(client.reader(), answer, fetched, left, tellUser);
        // Without an outcome the claim is not released: the same number is about to be asked
        // again.
        if (outcome) {
            releaseClaim(claimed, number, tellUser);
            return std::move(*outcome);
        }
    }
}

// Settles who asks for a number when several runs want it. The caller comes with a reservation; it
// is kept only if this run gets the claim, or the store fails, at the first try. Once it has been
// given back, a later claim or store failure returns ReserveAgain, since a request must not go out
// on a reservation that is no longer held.
std::variant<MeteredLookup::Turn, LookupOutcome>
MeteredLookup::claimNumber(const QString& number, qint64 entry,
                           std::chrono::steady_clock::time_point started, AnswerReader& reader,
                           const Wait& waitTill, const Warn& tellUser)
{
    bool reserved = true;
    bool answerReadable = true;
    for (;;) {
        // An answer kept since this lookup began is used, whatever the maximum age.
        const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        // With refresh, a lookup begun 5 seconds ago passes 5000 ms, so an answer from before it
        // does not count, but one that another run has just fetched does. Otherwise the larger
        // limit holds: a maximum age of 30 days stays 30 days, while one of 0 becomes 5000 ms.
        // After an unreadable answer the limit is 0, so as not to be given that answer again.
        const std::chrono::milliseconds youngerThan = !answerReadable ? 0ms
                                                      : options_.refresh
                                                          ? sinceStart
                                                          : std::max(options_.maxAge, sinceStart);
        NumberClaim claim;
        try {
            claim = store_->claimNumber(service_, number, youngerThan);
        } catch (const StoreError& error) {
            storeFailed(error, tellUser);
            // A failing store must not block the lookup: with the reservation still held the
            // number is asked without a claim.
            return reserved ? Turn::AskUnclaimed : Turn::ReserveAgain;
        }
        if (claim.claimed())
            return reserved ? Turn::AskClaimed : Turn::ReserveAgain;
        // Reached when the answer is there or another run is fetching it, so this run needs no
        // request for now. The exchange makes sure that the entry is given back once, however
        // often the loop polls.
        if (std::exchange(reserved, false)) {
            try {
                store_->giveBack(entry);
            } catch (const StoreError& error) {
                storeFailed(error, tellUser);
            }
        }
        if (claim.answer) {
            // The claim has already applied the age limit; the widest limit here keeps a second
            // check from rejecting the answer.
            if (std::optional<LookupOutcome> outcome = outcomeOfKept(
                    number, std::move(*claim.answer), reader, std::chrono::milliseconds::max()))
                return std::move(*outcome);
            answerReadable = false; // asked anew
            continue;
        }
        // Another run asks for the number now: its answer comes within one exchange.
        if (!waitTill(QDateTime::currentDateTimeUtc().addMSecs(ClaimPoll.count())))
            return failed(QStringLiteral("cancelled"));
    }
}

void MeteredLookup::releaseClaim(bool claimed, const QString& number, const Warn& tellUser)
{
    if (!claimed)
        return;
    try {
        store_->releaseClaim(service_, number);
    } catch (const StoreError& error) {
        storeFailed(error, tellUser); // the claim ends with the run
    }
}

// Handles a 429 or 503, and returns nothing when the number may be tried again. A spent period
// named by the service comes first and is not counted as a refusal. Otherwise the refusal is
// counted, and the number fails if the run has stopped or no retry time was given.
std::optional<LookupOutcome> MeteredLookup::afterRefusal(AnswerReader& reader,
                                                         const ServiceAnswer& answer,
                                                         const QDateTime& fetched,
                                                         const std::optional<CreditsLeft>& left,
                                                         const Warn& tellUser)
{
    const std::optional<QString> serviceMessage = serviceMessageOf(reader, answer);
    if (const std::optional<CreditsLeft> spent =
            spentPeriodNamedIn(serviceMessage.value_or(QString()), left);
        spent && spent->spentPeriod()) {
        keepCredits(*spent, fetched, tellUser);
        return std::nullopt;
    }
    if (left)
        keepCredits(*left, fetched, tellUser);
    const QString message = serviceMessage.value_or(answer.statusLine);
    const std::optional<QDateTime> retryAt = retryTime(answer.retryAfter, fetched);
    // countRefusal must stand on the left: it has to count the refusal also when there is no retry
    // time.
    if (countRefusal(message, serviceMessage) || !retryAt)
        return refusalFailure(message, serviceMessage);
    const std::lock_guard lock(mutex_);
    // With a longest wait of one hour, a retry time 90 minutes after the answer is 5400000 ms
    // against 3600000 and stops the asking; one at exactly 60 minutes does not. The first stop
    // reason is kept.
    if (fetched.msecsTo(*retryAt) > options_.maxWait.count()) {
        if (!stopped_) {
            stopped_ =
                refusalFailure(QStringLiteral("not asked: the service asks to wait until %1 (%2)")
                                   .arg(UtcTimeText(*retryAt), message),
                               serviceMessage);
            stopped_->nextAllowed = *retryAt;
        }
        return refusalFailure(message, serviceMessage);
    }
    // The time only moves later, so that a shorter wait from a concurrent answer does not cut a
    // longer one.
    if (!notBefore_.isValid() || notBefore_ < *retryAt)
        notBefore_ = *retryAt;
    return std::nullopt;
}

// Reads an answer that has another status than 429 or 503 and decides what is kept of it. Records
// and a clear "no record" go into the store; refusals and unreadable answers do not, so they
// cannot be served again later. Nothing is returned only when the service names a spent period,
// which sends lookUp round its loop again.
std::optional<LookupOutcome> MeteredLookup::outcomeOf(const QString& number, AnswerReader& reader,
                                                      ServiceAnswer answer,
                                                      const QDateTime& fetched,
                                                      const std::optional<CreditsLeft>& left,
                                                      const Warn& tellUser)
{
    // What the store would keep; an answer too large to keep goes to the reader alone, which
    // frees its bytes once they are decoded.
    const qsizetype bodySize = answer.body.size();
    const StoredAnswer kept = bodySize > LargestKeptAnswer
                                  ? StoredAnswer{}
                                  : StoredAnswer{fetched, answer.contentType, answer.body};
    // Runs only once the reader has understood the answer, which also ends a row of refusals, with
    // or without a store.
    const auto keep = [&] {
        resetRefusals();
        if (!store_)
            return;
        if (bodySize > LargestKeptAnswer) {
            largeAnswerNotKept(bodySize, tellUser);
            return;
        }
        keepAnswer(number, kept, tellUser);
    };
    const auto keepLeft = [&] {
        if (left)
            keepCredits(*left, fetched, tellUser);
    };
    try {
        LookupResult result = reader.read(std::move(answer), recordForms());
        keep();
        keepLeft();
        return found(std::move(result), LookupOutcome::Source::Service, fetched);
    } catch (const NoRecord& none) {
        keep(); // a number without a record is not asked for again within the maximum age
        keepLeft();
        return noRecord(none);
    } catch (const ServiceRefusal& refusal) {
        const QString message = QString::fromUtf8(refusal.what());
        // With paid requests left, a refusal counts as any other: it is not waited out.
        if (const std::optional<CreditsLeft> spent = spentPeriodNamedIn(message, left);
            spent && spent->spentPeriod()) {
            keepCredits(*spent, fetched, tellUser);
            return std::nullopt;
        }
        keepLeft();
        // The result is not needed: this number fails either way, and the count only decides about
        // the numbers that follow.
        countRefusal(message, message);
        return refused(message, message);
    } catch (const std::exception& failure) {
        resetRefusals();
        return failed(QString::fromUtf8(failure.what()));
    }
}

// Keeps the answer in the store, or in the local holding file when the store's server is
// unreachable. After another kind of error the answer is dropped, as the file only stands in for a
// server that is away. A failure in either place does not fail the lookup, whose outcome is
// already known.
void MeteredLookup::keepAnswer(const QString& number, const StoredAnswer& answer,
                               const Warn& tellUser)
{
    try {
        store_->keep(service_, number, answer);
        return;
    } catch (const StoreError& error) {
        storeFailed(error, tellUser);
        if (error.kind() != StoreError::Kind::Unreachable)
            return;
    }
    if (AnswerStore* const file = holdingFile()) {
        try {
            // The store's path is the name under which sendHeldAnswers later looks for the answers
            // of this server.
            file->holdForServer(store_->path(), KeptAnswer{service_, number, answer});
        } catch (const StoreError&) {
            // Not kept, as without a holding file; the warning said where they would go.
        }
    }
}

// Passes the account to the store and, if a period is spent, works out when the next request may
// go. Past the longest wait this becomes the stop reason; otherwise it moves notBefore_, and never
// to an earlier time.
void MeteredLookup::keepCredits(const CreditsLeft& left, const QDateTime& fetched,
                                const Warn& tellUser)
{
    if (store_) {
        try {
            store_->keepCredits(service_, keyHash_, left);
        } catch (const StoreError& error) {
            storeFailed(error, tellUser);
        }
    }
    const std::optional<std::chrono::milliseconds> spent = left.spentPeriod();
    if (!spent)
        return;
    // The store's ledger holds back every run; this run holds back even without it.
    const QDateTime next = fetched.addMSecs(spent->count());
    const std::lock_guard lock(mutex_);
    if (fetched.msecsTo(next) > options_.maxWait.count()) {
        if (!stopped_)
            stopped_ = creditsSpent(next);
        return;
    }
    if (!notBefore_.isValid() || notBefore_ < next)
        notBefore_ = next;
}

// Tells whether a holding file has been opened, without opening one.
bool MeteredLookup::holdsAnswers()
{
    const std::lock_guard lock(mutex_);
    return holdingFile_ != nullptr;
}

AnswerStore* MeteredLookup::holdingFile()
{
    const std::lock_guard lock(mutex_);
    // The flag is set before the attempt, so an opener that fails is not called again for each
    // answer. The lock is held during the opening, so that concurrent callers get the same file.
    // The pointer returned stays owned by this object.
    if (!std::exchange(holdingFileTried_, true) && openHoldingFile_) {
        try {
            holdingFile_ = openHoldingFile_();
        } catch (const StoreError&) {
        }
    }
    return holdingFile_.get();
}

RecordForms MeteredLookup::recordForms() const
{
    return RecordForms{.text = options_.keepRecordsText, .value = options_.keepRecord};
}

LookupOutcome MeteredLookup::found(LookupResult result, LookupOutcome::Source source,
                                   const QDateTime& fetched) const
{
    LookupOutcome outcome;
    outcome.status = LookupOutcome::Status::Ok;
    outcome.details = std::move(result.details);
    // Empty unless the options keep them: the reader made only those (recordForms()).
    outcome.recordsText = std::move(result.recordsText);
    outcome.records = std::move(result.records);
    outcome.source = source;
    outcome.fetched = fetched;
    return outcome;
}

// Follows the options: refresh passes over the store, and the maximum age applies. keptAnswer
// below ignores both and gives what is kept, however old.
std::optional<LookupOutcome> MeteredLookup::fromStore(const QString& number, AnswerReader& reader,
                                                      const Warn& tellUser)
{
    warnIfReadOnly(tellUser);
    if (options_.refresh)
        return std::nullopt;
    return stored(number, reader, tellUser, options_.maxAge);
}

std::optional<LookupOutcome> MeteredLookup::keptAnswer(const QString& number, AnswerReader& reader,
                                                       const Warn& tellUser)
{
    warnIfReadOnly(tellUser);
    return stored(number, reader, tellUser, std::chrono::milliseconds::max());
}

// Fetches the answers for many numbers with one call to the store and visits them in the order of
// the list. Numbers without a usable answer are passed over in silence. A number listed twice is
// visited at most once, since its answer is erased after the first reading. The visitor ends the
// walk by returning false.
void MeteredLookup::fromStore(const QStringList& numbers, AnswerReader& reader,
                              const Warn& tellUser, const Visit& visit)
{
    warnIfReadOnly(tellUser);
    if (options_.refresh || !store_)
        return;
    QHash<QString, StoredAnswer> kept;
    try {
        kept = store_->answers(service_, numbers, LargestBatchedAnswer);
    } catch (const StoreError& error) {
        storeFailed(error, tellUser);
        return;
    }
    for (const QString& number : numbers) {
        const auto answer = kept.find(number);
        if (answer == kept.end())
            continue;
        std::optional<LookupOutcome> outcome =
            outcomeOfKept(number, std::move(*answer), reader, options_.maxAge);
        kept.erase(answer); // its bytes are read: they go before the next are
        if (outcome && !visit(number, std::move(*outcome)))
            return;
    }
}

// A store that fails counts as one without the answer: the user is warned and the caller goes on
// as for an unknown number.
std::optional<LookupOutcome> MeteredLookup::stored(const QString& number, AnswerReader& reader,
                                                   const Warn& tellUser,
                                                   std::chrono::milliseconds maxAge)
{
    if (!store_)
        return std::nullopt;
    std::optional<StoredAnswer> kept;
    try {
        kept = store_->answer(service_, number);
    } catch (const StoreError& error) {
        storeFailed(error, tellUser);
    }
    if (!kept)
        return std::nullopt;
    return outcomeOfKept(number, std::move(*kept), reader, maxAge);
}

// Reads kept bytes through the same reader as a fresh answer, so both give the same details. A
// kept "no record" is a full outcome and saves a request. An answer that is too old or cannot be
// read gives nothing, which callers treat as not kept.
std::optional<LookupOutcome> MeteredLookup::outcomeOfKept(const QString& number, StoredAnswer kept,
                                                          AnswerReader& reader,
                                                          std::chrono::milliseconds maxAge) const
{
    if (!kept.usableUnder(maxAge))
        return std::nullopt;
    try {
        ServiceAnswer answer;
        answer.number = number;
        answer.contentType = kept.contentType;
        answer.body = std::move(kept.body);
        return found(reader.read(std::move(answer), recordForms()), LookupOutcome::Source::Store,
                     kept.fetched);
    } catch (const NoRecord& none) {
        return noRecord(none);
    } catch (const std::exception&) {
        return std::nullopt; // asked anew
    }
}

// Gives a ledger entry, nothing when the request may go out uncounted, or the outcome that ends
// the lookup. The state is checked afresh after each wait, as another lookup may have stopped the
// run or taken the free place meanwhile. The wait itself is made without the lock, so that other
// lookups can go on.
std::variant<std::optional<qint64>, LookupOutcome>
MeteredLookup::reserveRequest(const Wait& waitTill, const Warn& tellUser)
{
    for (;;) {
        QDateTime until;
        std::optional<StoreError> unwritableLedger;
        {
            const std::lock_guard lock(mutex_);
            if (stopped_)
                return *stopped_;
            if (!store_)
                return std::nullopt;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (notBefore_.isValid() && notBefore_ > now) {
                until = notBefore_;
            } else {
                try {
                    const LedgerReservation reservation =
                        store_->reserveRequest(service_, keyHash_, options_.quota);
                    if (reservation.entry)
                        return reservation.entry;
                    // With the default longest wait of one hour, a place free in 61 minutes stops
                    // the run for all numbers, while one free in 59 minutes is waited for.
                    if (now.msecsTo(reservation.nextAllowed) > options_.maxWait.count()) {
                        stopped_ = quotaReached(reservation.nextAllowed);
                        return *stopped_;
                    }
                    // The time that a request under way decides is known once it has
                    // ended: until then it is looked at again, and no wait is said.
                    until = reservation.afterRequestUnderWay
                                ? std::min(
                                      reservation.nextAllowed,
                                      now.addMSecs(std::chrono::milliseconds(UnderWayPoll).count()))
                                : reservation.nextAllowed;
                } catch (const StoreError& error) {
                    // Under a quota no request goes out uncounted; without one the ledger
                    // only keeps count, except on a server that other desks count on.
                    if (!options_.quota.isEmpty() ||
                        error.kind() == StoreError::Kind::Unreachable) {
                        stopped_ = noLedger(error);
                        return *stopped_;
                    }
                    // Carried out of the locked block, because storeFailed takes mutex_ itself.
                    unwritableLedger = error;
                }
            }
        }
        if (unwritableLedger) {
            storeFailed(*unwritableLedger, tellUser);
            return std::nullopt;
        }
        // A false return means the wait was cancelled. It fails this number alone and leaves
        // stopped_ unset.
        if (!waitTill(until))
            return failed(QStringLiteral("cancelled"));
    }
}

QString MeteredLookup::stopReason()
{
    const std::lock_guard lock(mutex_);
    return stopped_ ? stopped_->error : QString();
}

// The time is invalid while the run has not stopped, and also when the stop reason has no known
// end, such as a row of refusals.
QDateTime MeteredLookup::askAgainAt()
{
    const std::lock_guard lock(mutex_);
    return stopped_ ? stopped_->nextAllowed : QDateTime();
}

void MeteredLookup::requestEnded(std::optional<qint64> entry, const Warn& tellUser)
{
    if (!entry)
        return;
    try {
        // Unmarked, the entry counts as under way a little longer: never too few.
        store_->requestEnded(*entry);
    } catch (const StoreError& error) {
        storeFailed(error, tellUser);
    }
}

void MeteredLookup::resetRefusals()
{
    const std::lock_guard lock(mutex_);
    refusalsInARow_ = 0;
}

// Counts one refusal and tells whether the run has stopped, for this or an earlier reason. With
// two refusals counted, the next makes three and sets the stop outcome; any reset in between
// starts again from zero.
bool MeteredLookup::countRefusal(const QString& message,
                                 const std::optional<QString>& serviceMessage)
{
    const std::lock_guard lock(mutex_);
    if (++refusalsInARow_ >= MostRefusalsInARow && !stopped_) {
        stopped_ = refusalFailure(
            QStringLiteral("not asked: the service refused %1 requests in a row (%2)")
                .arg(MostRefusalsInARow)
                .arg(message),
            serviceMessage);
    }
    return stopped_.has_value();
}

void MeteredLookup::largeAnswerNotKept(qsizetype size, const Warn& tellUser)
{
    {
        const std::lock_guard lock(mutex_);
        // The exchange returns the old flag, so only the first large answer gets past this line.
        if (std::exchange(largeAnswerWarned_, true))
            return;
    }
    tellUser(QStringLiteral("an answer of %1 bytes is used but not kept; answers over %2 bytes "
                            "are not kept in the store")
                 .arg(size)
                 .arg(LargestKeptAnswer));
}

// Warns of the first store trouble only; later calls return before anything else is done. The text
// depends on where answers can go: an unreachable server with a writable holding file promises a
// later delivery, and everything else says that answers are not kept.
void MeteredLookup::storeFailed(const StoreError& error, const Warn& tellUser)
{
    if (!firstStoreWarning())
        return;
    const QString reason = QString::fromUtf8(error.what());
    AnswerStore* const file =
        error.kind() == StoreError::Kind::Unreachable ? holdingFile() : nullptr;
    if (file && file->readOnlyReason().isEmpty()) {
        tellUser(QStringLiteral("%1; the answers that come back are kept in %2 and written to "
                                "the server by the next run that reaches it")
                     .arg(reason, file->path()));
    } else {
        tellUser(QStringLiteral("%1; the answers are not kept").arg(reason));
    }
}

void MeteredLookup::warnIfReadOnly(const Warn& tellUser)
{
    if (!store_)
        return;
    const QString reason = store_->readOnlyReason();
    // The reason is tested first because firstStoreWarning uses up the one warning. The other
    // order would silence a later store failure even though nothing had been said.
    if (!reason.isEmpty() && firstStoreWarning())
        tellUser(QStringLiteral("the answer store %1 is only read: %2; the answers kept there are "
                                "used, new ones are not kept")
                     .arg(store_->path(), reason));
}

// Tests and sets the flag in one locked step, so that of several concurrent callers exactly one
// gets true. Store failures and the read-only notice share it.
bool MeteredLookup::firstStoreWarning()
{
    const std::lock_guard lock(mutex_);
    return !std::exchange(storeWarned_, true);
}

} // namespace nifcheck
