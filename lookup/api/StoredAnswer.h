#pragma once
// An answer of the lookup service as the store keeps it: the body exactly as received,
// the Content-Type it came with (its charset decodes the body), and when it arrived.
// Read from a store, it comes with its age by the store's clock.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

namespace nifcheck {

struct StoredAnswer {
    QDateTime fetched; // UTC, to the millisecond
    QString contentType;
    QByteArray body;
    // When read from a store: how long ago it arrived; negative when it is dated ahead of
    // the store's clock.
    std::chrono::milliseconds age{0};

    // Whether it may stand for a new answer under `maxAge`. One dated ahead of the store's
    // clock is as old as an answer may be kept: renewed under every maximum age, used only
    // when any age will do.
    bool usableUnder(std::chrono::milliseconds maxAge) const
    {
        if (age.count() < 0)
            return maxAge == std::chrono::milliseconds::max();
        return age < maxAge;
    }
};

} // namespace nifcheck
