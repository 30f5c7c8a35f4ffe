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
};

} // namespace nifcheck
