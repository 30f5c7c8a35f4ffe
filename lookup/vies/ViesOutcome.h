#pragma once
// What became of one number asked of VIES: the verdict, and for a verdict the answer it was
// read from, as received, with when it arrived and whether it came from the answer store.

#include "lookup/vies/ViesVerdict.h"

#include <QByteArray>
#include <QDateTime>

namespace nifcheck {

struct ViesOutcome {
    ViesVerdict verdict;
    QByteArray answer; // the body as received; empty for a failure
    QDateTime fetched; // when the answer arrived, UTC
    bool fromStore = false;
};

} // namespace nifcheck
