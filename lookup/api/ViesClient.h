#pragma once
// One client of VIES, the EU's register of VAT numbers, over its REST interface, as the
// programs see it through the lookup module. It keeps one connection; use it from one
// thread at a time, except cancel(), which any thread may call.

#include "lookup/api/ServiceAnswer.h"

#include <QString>

namespace nifcheck {

class ViesClient {
public:
    virtual ~ViesClient() = default;

    // POSTs {base}/check-vat-number for the Portuguese `number` (with the requester, when
    // one is set) and returns the answer as received, whatever its status. Throws
    // ERESTException when no answer came (refused, timed out, too large, cancelled).
    virtual ServiceAnswer ask(const QString& number) = 0;

    // GETs {base}/check-status and returns the answer as received. Throws ERESTException
    // when no answer came.
    virtual ServiceAnswer askStatus() = 0;

    // Makes the running exchange fail within about a second, and every later one at once.
    virtual void cancel() = 0;
};

} // namespace nifcheck
