#include "module/store/StoreRules.h"

#include "module/store/EqualEntries.h"
#include "module/store/LedgerTimes.h"
#include "module/store/StoreQueries.h"

#include <algorithm>

namespace nifcheck {

using namespace LedgerTimes;

LedgerReservation StoreRules::reserveRequest(const QString& service, const QString& keyHash,
                                             const QList<RequestLimit>& limits,
                                             const QDateTime& now)
{
    const qint64 at = millisecondsOf(now);
    const qint64 underWayUntil = shifted(at, UnderWaySpan.count());
    LedgerReservation reservation;
    queries_.inTransaction([&] {
        queries_.holdLedger(service, keyHash);
        // Entries further ahead than a request under way come from a clock that was wrong.
        queries_.moveEntriesAfter(service, keyHash, underWayUntil, at);
        const qint64 allowed = nextAllowedAt(service, keyHash, limits, at);
        if (allowed > at) {
            reservation.nextAllowed = timeOf(allowed);
            return;
        }
        queries_.dropEntriesBefore(service, keyHash, shifted(at, -keptFor(limits).count()));
        reservation.entry = queries_.writeEntry(service, keyHash, underWayUntil);
    });
    return reservation;
}

QDateTime StoreRules::nextAllowed(const QString& service, const QString& keyHash,
                                  const QList<RequestLimit>& limits, const QDateTime& now)
{
    return timeOf(nextAllowedAt(service, keyHash, limits, millisecondsOf(now)));
}

qint64 StoreRules::nextAllowedAt(const QString& service, const QString& keyHash,
                                 const QList<RequestLimit>& limits, qint64 now)
{
    qint64 allowed = now;
    for (const RequestLimit& limit : limits) {
        // The window is full when it holds `count` requests; the oldest of the latest
        // `count` leaves it one period after it was sent. One under way counts as made now.
        const std::optional<qint64> oldest = queries_.nthLatestSent(
            service, keyHash, shifted(now, -limit.period.count()), limit.count - 1);
        if (oldest)
            allowed = std::max(allowed, shifted(std::min(*oldest, now), limit.period.count()));
    }
    return std::max(allowed, allowedByCredits(service, keyHash, now));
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
