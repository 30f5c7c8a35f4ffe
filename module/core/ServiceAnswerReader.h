#pragma once
// The AnswerReader of the lookup core: the body decoded with the charset of its
// Content-Type, its "records" member laid out as the records text, and the six details
// read from that member (RecordDetails).

#include "lookup/api/AnswerReader.h"

namespace nifcheck {

class ServiceAnswerReader : public AnswerReader {
public:
    LookupResult read(ServiceAnswer answer, RecordForms forms = {}) override;
};

} // namespace nifcheck
