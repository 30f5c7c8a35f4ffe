#pragma once
// What `store stats` tells: the answers kept, the requests in the ledger per service, and what
// the service last said each key had left.

#include "lookup/api/CreditsLeft.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nifcheck {

struct ServiceRequests {
    QString service;
    qint64 lastMinute = 0;
    qint64 lastHour = 0;
    qint64 lastDay = 0;
    qint64 lastMonth = 0; // the last 30 days
};

struct StoreStats {
    qint64 answers = 0;
    std::optional<QDateTime> oldest; // when the oldest answer arrived; none without answers
    std::optional<QDateTime> newest;
    QList<ServiceRequests> services; // by service address
    QList<ServiceCredits> credits;   // by service address and key
};

} // namespace nifcheck
