#pragma once
// One request in the ledger, as a copy of one store into another carries it.

#include <QDateTime>
#include <QString>

namespace nifcheck {

struct LedgerEntry {
    QString service;
    QString keyHash; // SHA-256 of the access key, hexadecimal
    QDateTime sent;  // when its exchange ended (ahead of time while it is under way)
};

} // namespace nifcheck
