#pragma once
// Reads one answer of the lookup service, fresh or stored, into the records text and the
// six details, by the same rules whichever way the answer came. Use one reader from one
// thread at a time.

#include "LookupResult.h"
#include "ServiceAnswer.h"

class AnswerReader {
public:
    virtual ~AnswerReader() = default;

    // Throws ERESTException with the status line for a status of 500 or above,
    // ServiceRefusal for an answer without records that carries the service's error
    // message, and a plain std::runtime_error when the answer holds no records
    // otherwise.
    virtual LookupResult read(const ServiceAnswer& answer) = 0;
};
