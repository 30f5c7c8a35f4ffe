#pragma once
// How a metered lookup uses the answer store and the service: from the settings, and for
// `nifcheck-cli lookup` from its options.

#include "lookup/api/RequestLimit.h"

#include <QList>

#include <chrono>

namespace nifcheck {

struct LookupOptions {
    std::chrono::milliseconds maxAge = std::chrono::days(30);  // a stored answer is used below
    bool refresh = false;                                      // ask for every number anew
    bool offline = false;                                      // never ask
    QList<RequestLimit> quota;                                 // empty: no pacing
    std::chrono::milliseconds maxWait = std::chrono::hours(1); // longer waits stop the asking
    bool keepRecordsText = false; // an outcome found keeps the records text
    bool keepRecord = false;      // an outcome found keeps the records as read
};

} // namespace nifcheck
