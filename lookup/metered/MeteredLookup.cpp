#include "lookup/metered/MeteredLookup.h"

#include "lookup/address/LookupAddress.h"
#include "lookup/api/ERESTException.h"
#include "lookup/api/NoRecord.h"
#include "lookup/api/ServiceRefusal.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "lookup/metered/RetryAfter.h"

#include <exception>
#include <utility>

namespace nifcheck {

namespace {

constexpr int MostRefusalsInARow = 3;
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

LookupOutcome quotaReached(const QDateTime& next)
{
    LookupOutcome outcome =
        failed(QStringLiteral("quota reached; next request allowed at %1").arg(UtcTimeText(next)),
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
    if (error.kind() == StoreError::Kind::Unreachable)
        return failed(QStringLiteral("not asked: %1").arg(reason),
                      LookupOutcome::Failure::NoLedger);
    return failed(
        QStringLiteral("not asked: the request ledger cannot be written (%1)").arg(reason),
        LookupOutcome::Failure::NoLedger);
}

// What failed in a user's words where the HTTP layer gives them, else the failure's message.
QString messageOf(const std::exception& failure)
{
    const auto* request = dynamic_cast<const ERESTException*>(&failure);
    if (request && !request->reason().isEmpty())
        return request->reason();
    return QString::fromUtf8(failure.what());
}

// The service's own message in a refusal; nothing when it gave none.
std::optional<QString> serviceMessageOf(AnswerReader& reader, const ServiceAnswer& answer)
{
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

MeteredLookup::MeteredLookup(const Setup& setup, LookupOptions options)
    : store_(setup.store), service_(ServiceAddress(setup.host)),
      keyHash_(LedgerKeyHash(setup.accessKey)), options_(std::move(options)),
      storeWarned_(!setup.storeFailure.isEmpty())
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

LookupOutcome MeteredLookup::lookUp(const QString& number, OnlineLookup& client,
                                    const Wait& waitTill, const Warn& tellUser)
{
    // Another run may have kept the answer since the number was queued.
    if (std::optional<LookupOutcome> kept = fromStore(number, client.reader(), tellUser))
        return std::move(*kept);
    if (options_.offline)
        return failed(QStringLiteral("not in the local store"));

    for (;;) {
        auto reservation = reserveRequest(waitTill, tellUser);
        if (LookupOutcome* stop = std::get_if<LookupOutcome>(&reservation))
            return std::move(*stop);
        const std::optional<qint64> entry = std::get<std::optional<qint64>>(reservation);
        ServiceAnswer answer;
        try {
            answer = client.ask(number);
        } catch (const std::exception& failure) {
            requestEnded(entry, tellUser);
            resetRefusals();
            return failed(messageOf(failure));
        }
        const QDateTime fetched = QDateTime::currentDateTimeUtc();
        requestEnded(entry, tellUser);
        if (answer.statusCode != TooManyRequests && answer.statusCode != ServiceUnavailable)
            return outcomeOf(number, client.reader(), std::move(answer), fetched, tellUser);
        if (std::optional<LookupOutcome> refusal = afterRefusal(client.reader(), answer, fetched))
            return std::move(*refusal);
    }
}

std::optional<LookupOutcome> MeteredLookup::afterRefusal(AnswerReader& reader,
                                                         const ServiceAnswer& answer,
                                                         const QDateTime& fetched)
{
    const std::optional<QString> serviceMessage = serviceMessageOf(reader, answer);
    const QString message = serviceMessage.value_or(answer.statusLine);
    const std::optional<QDateTime> retryAt = retryTime(answer.retryAfter, fetched);
    if (countRefusal(message, serviceMessage) || !retryAt)
        return refusalFailure(message, serviceMessage);
    const std::lock_guard lock(mutex_);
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
    if (!notBefore_.isValid() || notBefore_ < *retryAt)
        notBefore_ = *retryAt;
    return std::nullopt;
}

LookupOutcome MeteredLookup::outcomeOf(const QString& number, AnswerReader& reader,
                                       ServiceAnswer answer, const QDateTime& fetched,
                                       const Warn& tellUser)
{
    // What the store would keep; an answer too large to keep goes to the reader alone, which
    // frees its bytes once they are decoded.
    const qsizetype bodySize = answer.body.size();
    const StoredAnswer kept = bodySize > LargestKeptAnswer
                                  ? StoredAnswer{}
                                  : StoredAnswer{fetched, answer.contentType, answer.body};
    const auto keep = [&] {
        resetRefusals();
        if (!store_)
            return;
        if (bodySize > LargestKeptAnswer) {
            largeAnswerNotKept(bodySize, tellUser);
            return;
        }
        try {
            store_->keep(service_, number, kept);
        } catch (const StoreError& error) {
            storeFailed(error, tellUser);
        }
    };
    try {
        LookupResult result = reader.read(std::move(answer), recordForms());
        keep();
        return found(std::move(result), LookupOutcome::Source::Service, fetched);
    } catch (const NoRecord& none) {
        keep(); // a number without a record is not asked for again within the maximum age
        return noRecord(none);
    } catch (const ServiceRefusal& refusal) {
        const QString message = QString::fromUtf8(refusal.what());
        countRefusal(message, message);
        return refused(message, message);
    } catch (const std::exception& failure) {
        resetRefusals();
        return failed(QString::fromUtf8(failure.what()));
    }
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

std::optional<LookupOutcome> MeteredLookup::outcomeOfKept(const QString& number, StoredAnswer kept,
                                                          AnswerReader& reader,
                                                          std::chrono::milliseconds maxAge) const
{
    if (kept.fetched.msecsTo(QDateTime::currentDateTimeUtc()) >= maxAge.count())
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
                        store_->reserveRequest(service_, keyHash_, options_.quota, now);
                    if (reservation.entry)
                        return reservation.entry;
                    if (now.msecsTo(reservation.nextAllowed) > options_.maxWait.count()) {
                        stopped_ = quotaReached(reservation.nextAllowed);
                        return *stopped_;
                    }
                    until = reservation.nextAllowed;
                } catch (const StoreError& error) {
                    // Under a quota no request goes out uncounted; without one the ledger
                    // only keeps count, except on a server that other desks count on.
                    if (!options_.quota.isEmpty() ||
                        error.kind() == StoreError::Kind::Unreachable) {
                        stopped_ = noLedger(error);
                        return *stopped_;
                    }
                    unwritableLedger = error;
                }
            }
        }
        if (unwritableLedger) {
            storeFailed(*unwritableLedger, tellUser);
            return std::nullopt;
        }
        if (!waitTill(until))
            return failed(QStringLiteral("cancelled"));
    }
}

QString MeteredLookup::stopReason()
{
    const std::lock_guard lock(mutex_);
    return stopped_ ? stopped_->error : QString();
}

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
        store_->requestEnded(*entry, QDateTime::currentDateTimeUtc());
    } catch (const StoreError& error) {
        storeFailed(error, tellUser);
    }
}

void MeteredLookup::resetRefusals()
{
    const std::lock_guard lock(mutex_);
    refusalsInARow_ = 0;
}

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
        if (std::exchange(largeAnswerWarned_, true))
            return;
    }
    tellUser(QStringLiteral("an answer of %1 bytes is used but not kept; answers over %2 bytes "
                            "are not kept in the store")
                 .arg(size)
                 .arg(LargestKeptAnswer));
}

void MeteredLookup::storeFailed(const StoreError& error, const Warn& tellUser)
{
    if (firstStoreWarning())
        tellUser(
            QStringLiteral("%1; the answers are not kept").arg(QString::fromUtf8(error.what())));
}

void MeteredLookup::warnIfReadOnly(const Warn& tellUser)
{
    if (!store_)
        return;
    const QString reason = store_->readOnlyReason();
    if (!reason.isEmpty() && firstStoreWarning())
        tellUser(QStringLiteral("the answer store %1 is only read: %2; the answers kept there are "
                                "used, new ones are not kept")
                     .arg(store_->path(), reason));
}

bool MeteredLookup::firstStoreWarning()
{
    const std::lock_guard lock(mutex_);
    return !std::exchange(storeWarned_, true);
}

} // namespace nifcheck
