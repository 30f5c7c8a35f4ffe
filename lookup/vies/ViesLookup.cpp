/*
 * Answers one number from the store if it can, otherwise asks VIES in a loop with doubling pauses.
 * Fresh and stored bodies both go through readViesAnswer, so the same rules judge them. The mutex
 * guards only the stop reason and the warning flag, and is not held during store calls, requests,
 * pauses or callbacks. Store errors lead to at most one warning and do not change a verdict.
 */
#include "lookup/vies/ViesLookup.h"

#include "lookup/api/StoreError.h"
#include "lookup/vies/ViesAnswerReading.h"

#include <utility>

namespace nifcheck {

namespace {

QDateTime nowToTheMillisecond()
{
    return QDateTime::currentDateTimeUtc();
}

ViesOutcome failedWith(const QString& reason)
{
    // The defaults already say Failed and Final; only the reason is missing.
    ViesOutcome outcome;
    outcome.verdict.reason = reason;
    return outcome;
}

} // namespace

ViesLookup::ViesLookup(QString service, AnswerStore* store, Options options)
    : service_(std::move(service)), store_(store), options_(options)
{
}

QString ViesLookup::stopReason()
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void ViesLookup::stopAsking(const QString& reason)
{
    const std::lock_guard lock(mutex_);
    // The first reason stays, even when several threads report a block.
    if (stopped_.isEmpty())
        stopped_ = reason;
}

void ViesLookup::warnOnce(const QString& message, const Warn& tellUser)
{
    {
        const std::lock_guard lock(mutex_);
        // Setting and testing the flag under one lock lets a single thread through. The lock is
        // released before tellUser runs, so the callback may call this object again.
        if (std::exchange(storeWarned_, true))
            return;
    }
    if (tellUser)
        tellUser(message);
}

std::optional<ViesOutcome> ViesLookup::kept(const QString& number, std::chrono::milliseconds maxAge,
                                            const Warn& tellUser)
{
    if (!store_)
        return std::nullopt;
    std::optional<StoredAnswer> stored;
    try {
        stored = store_->answer(service_, number);
    } catch (const StoreError& error) {
        warnOnce(QString::fromUtf8(error.what()), tellUser);
        return std::nullopt;
    }
    if (!stored || !stored->usableUnder(maxAge))
        return std::nullopt;
    // The stored body is parsed anew as if it had come with status 200. One that no longer gives a
    // verdict counts as not kept, and lookUp goes on to ask.
    ViesOutcome outcome{readViesAnswer(number, 200, stored->body), stored->body, stored->fetched,
                        true};
    if (!outcome.verdict.isVerdict())
        return std::nullopt;
    return outcome;
}

void ViesLookup::keep(const QString& number, const ViesOutcome& outcome, const QString& contentType,
                      const Warn& tellUser)
{
    if (!store_)
        return;
    // A failed write costs only the proof: the caller still gets the verdict.
    try {
        store_->keep(service_, number, StoredAnswer{outcome.fetched, contentType, outcome.answer});
    } catch (const StoreError& error) {
        warnOnce(QString::fromUtf8(error.what()), tellUser);
    }
}

ViesOutcome ViesLookup::lookUp(const QString& number, ViesClient& client, const Pause& pause,
                               const Warn& tellUser)
{
    if (!options_.refresh) {
        if (std::optional<ViesOutcome> outcome = kept(number, options_.maxAge, tellUser))
            return *outcome;
    }
    if (options_.offline)
        return failedWith(QStringLiteral("no kept VIES answer (--offline)"));

    std::chrono::milliseconds waited{0};
    // With the default maxWait of 120 s the pauses are 1, 2, 4, 8, 16 and 32 s, 63 s in all; the
    // next 64 s would make 127 s, so the seventh request is the last. Time spent in the requests
    // is not counted.
    for (std::chrono::milliseconds next{1000};; next *= 2) {
        // Tested before each request, so a block met by one thread also ends the retries of the
        // others.
        if (const QString reason = stopReason(); !reason.isEmpty())
            return failedWith(reason);
        ViesOutcome outcome;
        QString contentType;
        try {
            const ServiceAnswer answer = client.ask(number);
            outcome.fetched = nowToTheMillisecond();
            outcome.verdict = readViesAnswer(number, answer.statusCode, answer.body);
            outcome.answer = answer.body;
            contentType = answer.contentType;
        } catch (const std::exception& failure) {
            outcome.verdict = viesExchangeFailed(QString::fromUtf8(failure.what()));
        }
        if (outcome.verdict.isVerdict()) {
            keep(number, outcome, contentType, tellUser);
            return outcome;
        }
        outcome.answer.clear();
        if (outcome.verdict.failure == ViesFailureKind::Blocked)
            stopAsking(outcome.verdict.reason);
        // pause() stands last so that it waits only when another request is due and fits; false
        // from it returns the latest failure.
        if (outcome.verdict.failure != ViesFailureKind::Retryable ||
            waited + next > options_.maxWait || !pause(next))
            return outcome;
        waited += next;
    }
}

} // namespace nifcheck
