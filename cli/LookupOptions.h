#pragma once
// How `nifcheck-cli lookup` uses the answer store and the service: the options of the
// command line, the quota from them or the settings.

#include "RequestLimit.h"

#include <QList>

#include <chrono>

struct LookupOptions {
    std::chrono::milliseconds maxAge = std::chrono::days(30); // a stored answer is used below
    bool refresh = false;                                     // ask for every number anew
    bool offline = false;                                     // never ask
    QList<RequestLimit> quota;                                // empty: no pacing
    std::chrono::milliseconds maxWait = std::chrono::hours(1); // longer waits stop the asking
};
