#pragma once
// Ledger entries grouped by what makes them equal (service, key and time), with how many
// of each there are: what a store compares with its own when entries are added.

#include "lookup/api/LedgerEntry.h"

#include <QHash>
#include <QList>

namespace nifcheck {

struct EqualEntries {
    LedgerEntry entry;
    qint64 count = 0;
};

inline QList<EqualEntries> groupEqualEntries(const QList<LedgerEntry>& entries)
{
    QHash<QString, qsizetype> at; // by service, key and time, one per line
    QList<EqualEntries> groups;
    for (const LedgerEntry& entry : entries) {
        const QString key = entry.service + u'\n' + entry.keyHash + u'\n' +
                            QString::number(entry.sent.toMSecsSinceEpoch());
        const auto found = at.constFind(key);
        if (found != at.constEnd()) {
            ++groups[*found].count;
        } else {
            at.insert(key, groups.size());
            groups.append(EqualEntries{entry, 1});
        }
    }
    return groups;
}

} // namespace nifcheck
