#pragma once
// Reads one answer of the lookup service, fresh or stored, into the six details and the
// forms of the whole records asked for, by the same rules whichever way the answer came. Use one
// reader from one thread at a time.

#include "lookup/api/LookupResult.h"
#include "lookup/api/ServiceAnswer.h"

namespace nifcheck {

class AnswerReader {
public:
    virtual ~AnswerReader() = default;

    // Throws ERESTException with the status line for a status of 500 or above,
    // ServiceRefusal for an answer without a record that carries the service's error
    // message, NoRecord for records that hold nothing, and a plain std::runtime_error
    // when the answer holds no records member. The reader lets go of the answer's body once
    // it is decoded: a caller that moves the answer in frees its bytes before the details
    // are made.
    virtual LookupResult read(ServiceAnswer answer, RecordForms forms = {}) = 0;
};

} // namespace nifcheck
