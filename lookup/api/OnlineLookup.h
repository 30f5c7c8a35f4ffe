#pragma once
// One client of the lookup service, as the programs see it through the lookup module:
// it keeps one connection and one cookie store; use it from one thread at a time,
// except cancel(), which any thread may call.

#include "lookup/api/AnswerReader.h"
#include "lookup/api/LookupResult.h"
#include "lookup/api/ServiceAnswer.h"

#include <QString>

namespace nifcheck {

class OnlineLookup {
public:
    virtual ~OnlineLookup() = default;

    // Sends the request for `number` and returns the records text and the details;
    // blocks until the exchange has ended. Throws a std::exception whose message says
    // what failed (never holding the access key).
    virtual LookupResult lookUp(const QString& number) = 0;

    // Sends the request for `number` and returns the answer as received, whatever its
    // status, for the caller to keep and read. Throws a std::exception when no answer came.
    virtual ServiceAnswer ask(const QString& number) = 0;

    // The reader of this client's answers (and of stored ones), used on its thread.
    virtual AnswerReader& reader() = 0;

    // Makes the running lookUp fail within about a second, and every later one at once.
    virtual void cancel() = 0;
};

} // namespace nifcheck
