#pragma once
// The times that both stores keep: milliseconds since 1970, UTC, held between 0 and
// 9999-12-31T23:59:59Z so that neither a wrong clock nor a long period overflows, and the
// spans that the ledger's rules are made of.

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace nifcheck {

namespace LedgerTimes {

using namespace std::chrono_literals;

// Ledger entries older than this (and than every limit) count for nothing and go.
inline constexpr std::chrono::milliseconds Kept = 31 * 24h;
// A request under way is written this far ahead of its reservation, longer than any
// exchange lasts (10 s to connect, 30 s in all): it counts as made now until its end is
// written, and as ended then should its run, still alive, never write it. Once its run is
// gone it counts as made at its reservation.
inline constexpr std::chrono::milliseconds UnderWaySpan = 2min;
// A claim on a number holds while its run is alive, at most as long as one exchange lasts
// (30 s) and the writes around it.
inline constexpr std::chrono::milliseconds ClaimSpan = 35s;
// The latest time kept or given out, 9999-12-31T23:59:59Z: later ones are clamped to it.
inline constexpr qint64 Latest = 253'402'300'799'000;

// `time` in milliseconds since 1970, held within 0 and Latest.
inline qint64 millisecondsOf(const QDateTime& time)
{
    return std::clamp<qint64>(time.toMSecsSinceEpoch(), 0, Latest);
}

inline QDateTime timeOf(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::clamp<qint64>(milliseconds, 0, Latest), Qt::UTC);
}

// `time` + `span` (span may be negative), held within 0 and Latest.
inline qint64 shifted(qint64 time, qint64 span)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(time, span, &sum))
        return span > 0 ? Latest : 0;
    return std::clamp<qint64>(sum, 0, Latest);
}

// How long the ledger keeps an entry under these limits.
template <typename Limits> std::chrono::milliseconds keptFor(const Limits& limits)
{
    std::chrono::milliseconds kept = Kept;
    for (const auto& limit : limits)
        kept = std::max(kept, limit.period);
    return kept;
}

} // namespace LedgerTimes

} // namespace nifcheck
