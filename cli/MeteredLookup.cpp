/*
 * Answers a number from the store or the service and paces the requests of all threads together.
 * lookUp() tries the store, then loops: reserveRequest() waits for a turn, the calling thread's
 * own client asks, and the answer becomes an outcome or, after a 429 or 503, may be asked for
 * again. The threads share the stop reason, the count of refusals and the earliest time for the
 * next request, all guarded by mutex_. Once set, the stop reason stays, and later numbers that
 * need a request fail with it.
 */
#include "MeteredLookup.h"

#include "ERESTException.h"
#include "LookupAddress.h"
#include "RetryAfter.h"
#include "ServiceRefusal.h"
#include "Settings.h"

#include <QCryptographicHash>

#include <exception>

namespace {

// Counted over all threads together, not per number.
constexpr int MostRefusalsInARow = 3;
constexpr int TooManyRequests = 429;
constexpr int ServiceUnavailable = 503;

LookupOutcome failed(const QString& message)
{
    LookupOutcome outcome;
    outcome.status = LookupOutcome::Status::Failed;
    outcome.error = message;
    return outcome;
}

LookupOutcome found(LookupResult result, LookupOutcome::Source source, const QDateTime& fetched)
{
    LookupOutcome outcome;
    outcome.status = LookupOutcome::Status::Ok;
    // The outcome has room for six details, so the result must not hold more rows than that.
    for (std::size_t row = 0; row < result.details.size(); ++row)
        outcome.details[row] = std::move(result.details[row].detail);
    outcome.recordsJson = std::move(result.recordsJson);
    outcome.source = source;
    outcome.fetched = fetched;
    return outcome;
}

// What failed in a user's words where the HTTP layer gives them, else the failure's message.
QString messageOf(const std::exception& failure)
{
    const auto* request = dynamic_cast<const ERESTException*>(&failure);
    if (request && !request->reason().isEmpty())
        return request->reason();
    return QString::fromUtf8(failure.what());
}

// Converted to UTC first, so the text ends in Z and reads the same in every time zone.
QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// What a refusal says: the service's own message, else its status line.
QString refusalMessage(AnswerReader& reader, const ServiceAnswer& answer)
{
    // read() is called for its exception alone: a ServiceRefusal carries the service's message,
    // while a body that reads well or fails in another way leaves the status line.
    try {
        reader.read(answer);
    } catch (const ServiceRefusal& refusal) {
        return QString::fromUtf8(refusal.what());
    } catch (const std::exception&) {
    }
    return answer.statusLine;
}

} // namespace

// The store gets the key only as its SHA-256 in hex, enough to count requests per key. A non-empty
// `unavailable` is the stop reason from the start, so no request goes out.
MeteredLookup::MeteredLookup(AnswerStore* store, const Settings& settings, LookupOptions options,
                             bool storeWarned, const QString& unavailable)
    : store_(store), service_(ServiceAddress(settings.LookupHost)),
      keyHash_(QString::fromLatin1(
          QCryptographicHash::hash(settings.AccessKey.toUtf8(), QCryptographicHash::Sha256)
              .toHex())),
      options_(std::move(options)), storeWarned_(storeWarned), stopReason_(unavailable)
{
}

LookupOutcome MeteredLookup::lookUp(const QString& number, OnlineLookup& client, const Wait& wait,
                                    const Warn& warn)
{
    // Another run may have kept the answer since the number was queued.
    if (std::optional<LookupOutcome> stored = fromStore(number, client.reader(), warn))
        return std::move(*stored);
    // Comes after the store, so that --offline still uses kept answers.
    if (options_.offline)
        return failed(QStringLiteral("not in the local store"));

    // Goes round again only after a 429 or 503 that afterRefusal() lets pass. Each round makes its
    // own reservation, so a repeated request counts against the quota as well.
    for (;;) {
        if (const std::optional<QString> stopped = reserveRequest(wait, warn))
            return failed(*stopped);
        ServiceAnswer answer;
        try {
            answer = client.ask(number);
        } catch (const std::exception& failure) {
            // A failed connection is no refusal and breaks the row.
            resetRefusals();
            return failed(messageOf(failure));
        }
        // Taken once, right after the answer: the wait the service asks for and the age of the
        // kept answer are both measured from it.
        const QDateTime fetched = QDateTime::currentDateTimeUtc();
        if (answer.statusCode != TooManyRequests && answer.statusCode != ServiceUnavailable)
            return outcomeOf(number, client.reader(), answer, fetched, warn);
        if (std::optional<LookupOutcome> refused = afterRefusal(client.reader(), answer, fetched))
            return std::move(*refused);
    }
}

// Returns nothing when the number is to be asked again, else its failure.
std::optional<LookupOutcome> MeteredLookup::afterRefusal(AnswerReader& reader,
                                                         const ServiceAnswer& answer,
                                                         const QDateTime& fetched)
{
    const QString message = refusalMessage(reader, answer);
    const std::optional<QDateTime> retryAt = retryTime(answer.retryAfter, fetched);
    // countRefusal() stands first so that a refusal without a retry time is counted too.
    if (countRefusal(message) || !retryAt)
        return failed(message);
    const std::lock_guard lock(mutex_);
    // With a maxWait of one hour, a retry time 90 minutes ahead (5400000 ms against 3600000) stops
    // the asking; one exactly an hour ahead is waited for.
    if (fetched.msecsTo(*retryAt) > options_.maxWait.count()) {
        // Another thread may have stopped the asking since countRefusal() let go of the mutex. The
        // first reason stands, and askAgainAt_ is set only along with its own reason.
        if (stopReason_.isEmpty()) {
            stopReason_ = QStringLiteral("not asked: the service asks to wait until %1 (%2)")
                              .arg(timeText(*retryAt), message);
            askAgainAt_ = *retryAt;
        }
        return failed(message);
    }
    // Only ever moves later: if one answer asks for 10 seconds and another for 30, all threads
    // wait the 30.
    if (!notBefore_.isValid() || notBefore_ < *retryAt)
        notBefore_ = *retryAt;
    return std::nullopt;
}

LookupOutcome MeteredLookup::outcomeOf(const QString& number, AnswerReader& reader,
                                       const ServiceAnswer& answer, const QDateTime& fetched,
                                       const Warn& warn)
{
    try {
        LookupResult result = reader.read(answer);
        resetRefusals();
        // Only an answer that could be read gets here to be kept. A StoreError has its own
        // handler, so the number still counts as found and does not fall to the outer ones.
        try {
            store_->keep(service_, number, StoredAnswer{fetched, answer.contentType, answer.body});
        } catch (const StoreError& error) {
            storeFailed(error, warn);
        }
        return found(std::move(result), LookupOutcome::Source::Service, fetched);
    } catch (const ServiceRefusal& refusal) {
        const QString message = QString::fromUtf8(refusal.what());
        // The result is not needed, as this number fails either way; the count may stop the later
        // ones.
        countRefusal(message);
        return failed(message);
    } catch (const std::exception& failure) {
        resetRefusals();
        return failed(QString::fromUtf8(failure.what()));
    }
}

std::optional<LookupOutcome> MeteredLookup::fromStore(const QString& number, AnswerReader& reader,
                                                      const Warn& warn)
{
    if (options_.refresh || !store_)
        return std::nullopt;
    std::optional<StoredAnswer> stored;
    try {
        stored = store_->answer(service_, number);
    } catch (const StoreError& error) {
        // Leaves `stored` empty, so the number goes on as if no answer were kept.
        storeFailed(error, warn);
    }
    // An answer exactly maxAge old is already too old, so with 0 even one kept this very moment is
    // asked for anew.
    if (!stored ||
        stored->fetched.msecsTo(QDateTime::currentDateTimeUtc()) >= options_.maxAge.count())
        return std::nullopt;
    try {
        ServiceAnswer answer;
        answer.contentType = stored->contentType;
        answer.body = stored->body;
        return found(reader.read(answer), LookupOutcome::Source::Store, stored->fetched);
    } catch (const std::exception&) {
        return std::nullopt; // asked anew
    }
}

// Returns nothing when a request may go out now, else the reason why not. After each wait
// everything is checked again, since another thread may have used the free place or set a stop
// reason meanwhile.
std::optional<QString> MeteredLookup::reserveRequest(const Wait& wait, const Warn& warn)
{
    for (;;) {
        QDateTime until;
        std::optional<StoreError> unwritableLedger;
        {
            // Held during the ledger call, so the threads reserve one at a time, and released
            // before the wait, so that it does not hold up the others.
            const std::lock_guard lock(mutex_);
            if (!stopReason_.isEmpty())
                return stopReason_;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (notBefore_.isValid() && notBefore_ > now) {
                until = notBefore_;
            } else {
                try {
                    const std::optional<QDateTime> next =
                        store_->reserveRequest(service_, keyHash_, options_.quota, now);
                    if (!next)
                        return std::nullopt;
                    if (now.msecsTo(*next) > options_.maxWait.count()) {
                        stopReason_ = QStringLiteral("quota reached; next request allowed at %1")
                                          .arg(timeText(*next));
                        askAgainAt_ = *next;
                        return stopReason_;
                    }
                    until = *next;
                } catch (const StoreError& error) {
                    // Under a quota no request goes out uncounted; without one the ledger
                    // only keeps count.
                    if (!options_.quota.isEmpty()) {
                        stopReason_ =
                            QStringLiteral("not asked: the request ledger cannot be written (%1)")
                                .arg(QString::fromUtf8(error.what()));
                        return stopReason_;
                    }
                    // Carried out of the locked block because storeFailed() locks mutex_ itself
                    // and would deadlock here.
                    unwritableLedger = error;
                }
            }
        }
        if (unwritableLedger) {
            storeFailed(*unwritableLedger, warn);
            return std::nullopt;
        }
        // A cancelled wait fails this number only and sets no stop reason.
        if (!wait(until))
            return QStringLiteral("cancelled");
    }
}

QString MeteredLookup::stopReason()
{
    const std::lock_guard lock(mutex_);
    return stopReason_;
}

// Set only when the quota or the service asks for a wait beyond maxWait, not after refusals in a
// row or an unwritable ledger.
QDateTime MeteredLookup::askAgainAt()
{
    const std::lock_guard lock(mutex_);
    return askAgainAt_;
}

void MeteredLookup::resetRefusals()
{
    const std::lock_guard lock(mutex_);
    refusalsInARow_ = 0;
}

// True whenever the asking has stopped, even for an earlier reason or by another thread, not just
// when this refusal is the third.
bool MeteredLookup::countRefusal(const QString& message)
{
    const std::lock_guard lock(mutex_);
    if (++refusalsInARow_ >= MostRefusalsInARow && stopReason_.isEmpty()) {
        stopReason_ =
            QStringLiteral("not asked: the service refused %1 requests in a row (%2)")
                .arg(MostRefusalsInARow)
                .arg(message);
    }
    return !stopReason_.isEmpty();
}

// Warns once per run, whichever thread fails first. The flag is set under the lock, but the
// callback runs after its release, so a slow one does not hold up the other threads.
void MeteredLookup::storeFailed(const StoreError& error, const Warn& warn)
{
    {
        const std::lock_guard lock(mutex_);
        if (storeWarned_)
            return;
        storeWarned_ = true;
    }
    warn(QStringLiteral("%1; the answers are not kept").arg(QString::fromUtf8(error.what())));
}
