#pragma once
// An answer of the lookup service as the store keeps it: the body exactly as received,
// the Content-Type it came with (its charset decodes the body), and when it arrived.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace nifcheck {

struct StoredAnswer {
    QDateTime fetched; // UTC, to the millisecond
    QString contentType;
    QByteArray body;
};

} // namespace nifcheck
