#include "module/store/StoreRules.h"

#include "module/store/EqualEntries.h"
#include "module/store/LedgerTimes.h"
#include "module/store/StoreQueries.h"

#include <algorithm>

namespace nifcheck {

using namespace LedgerTimes;

namespace {

// `time` by the store's clock, whose now is `now`, as this machine's clock tells it.
QDateTime onThisClock(qint64 time, qint64 now)
{
    return timeOf(shifted(millisecondsOf(QDateTime::currentDateTimeUtc()), time - now));
}

} // namespace

LedgerReservation StoreRules::reserveRequest(const QString& service, const QString& keyHash,
                                             const QList<RequestLimit>& limits)
{
    LedgerReservation reservation;
    queries_.inTransaction([&] {
        queries_.holdLedger(service, keyHash);
        const qint64 now = queries_.now();
        queries_.endEntriesOfRunsGone(service, keyHash);
        const Allowed allowed = nextAllowedAt(service, keyHash, limits, now);
        if (allowed.at > now) {
            reservation.nextAllowed = onThisClock(allowed.at, now);
            reservation.afterRequestUnderWay = allowed.afterRequestUnderWay;
            return;
        }
        queries_.dropEntriesBefore(service, keyHash, shifted(now, -keptFor(limits).count()));
        reservation.entry =
            queries_.writeEntryUnderWay(service, keyHash, now, shifted(now, UnderWaySpan.count()));
    });
    return reservation;
}

QDateTime StoreRules::nextAllowed(const QString& service, const QString& keyHash,
                                  const QList<RequestLimit>& limits)
{
    const qint64 now = queries_.now();
    return onThisClock(nextAllowedAt(service, keyHash, limits, now).at, now);
}

StoreRules::Allowed StoreRules::nextAllowedAt(const QString& service, const QString& keyHash,
                                              const QList<RequestLimit>& limits, qint64 now)
{
    Allowed allowed{now, false};
    for (const RequestLimit& limit : limits) {
        // The window is full when it holds `count` requests; the oldest of the latest
        // `count` leaves it one period after it was sent. An entry dated ahead of the clock
        // counts as made now until the clock reaches it, and its time is left as it is. One
        // under way (ahead by at most the span it is written with) ends soon: until it
        // has, the time is that of a request made now, and later in truth.
        const std::optional<qint64> oldest = queries_.nthLatestSent(
            service, keyHash, shifted(now, -limit.period.count()), limit.count - 1);
        if (!oldest)
            continue;
        const bool underWay = *oldest > now && *oldest <= shifted(now, UnderWaySpan.count());
        const qint64 at = shifted(underWay ? now : *oldest, limit.period.count());
        if (at > allowed.at)
            allowed = Allowed{at, underWay};
    }
    const qint64 byCredits = allowedByCredits(service, keyHash, now);
    if (byCredits > allowed.at)
        allowed = Allowed{byCredits, false};
    return allowed;
}

qint64 StoreRules::allowedByCredits(const QString& service, const QString& keyHash, qint64 now)
{
    const std::optional<CreditsLeft> left = queries_.creditsLeft(service, keyHash);
    const std::optional<std::chrono::milliseconds> spent =
        left ? left->spentPeriod() : std::nullopt;
    if (!spent)
        return now;
    // No request until the spent period has passed since the latest one.
    const std::optional<qint64> latest =
        queries_.nthLatestSent(service, keyHash, shifted(now, -spent->count()), 0);
    return latest ? shifted(std::min(*latest, now), spent->count()) : now;
}

NumberClaim StoreRules::claimNumber(const QString& service, const QString& number,
                                    std::chrono::milliseconds youngerThan)
{
    NumberClaim claim;
    queries_.inTransaction([&] {
        queries_.holdNumber(service, number);
        std::optional<StoredAnswer> kept = queries_.readAnswer(service, number);
        if (kept && kept->age.count() >= 0 && kept->age < youngerThan) {
            claim.answer = std::move(kept);
            return;
        }
        const qint64 now = queries_.now();
        const std::optional<StoreQueries::ClaimHolder> holder =
            queries_.claimHolder(service, number);
        if (holder && !holder->thisRun && !holder->gone &&
            std::min(holder->claimed, now) > shifted(now, -ClaimSpan.count())) {
            claim.heldElsewhere = true;
            return;
        }
        queries_.writeClaim(service, number, now);
    });
    return claim;
}

qint64 StoreRules::addToLedger(const QList<LedgerEntry>& entries)
{
    qint64 added = 0;
    queries_.inTransaction([&] {
        for (const EqualEntries& group : groupEqualEntries(entries)) {
            const LedgerEntry& entry = group.entry;
            const qint64 sent = millisecondsOf(entry.sent);
            queries_.holdLedger(entry.service, entry.keyHash);
            const qint64 present = queries_.countEntriesAt(entry.service, entry.keyHash, sent);
            for (qint64 i = present; i < group.count; ++i, ++added)
                queries_.writeEntry(entry.service, entry.keyHash, sent);
        }
    });
    return added;
}

qint64 StoreRules::keepNewer(const QList<KeptAnswer>& answers)
{
    qint64 kept = 0;
    queries_.inTransaction([&] {
        for (const KeptAnswer& answer : answers)
            kept += queries_.keepIfNewer(answer) ? 1 : 0;
    });
    return kept;
}

} // namespace nifcheck
