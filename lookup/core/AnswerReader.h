#pragma once
// Reads a lookup service's answer, fresh or stored, into the records text and the six
// details: the body decoded with the charset of its Content-Type, its "records" member
// laid out as the records text, the details cut out of that text. One reader holds the
// compiled patterns and their match data: use it from one thread at a time.

#include "DetailPattern.h"
#include "ExtrairDetalhe.h"
#include "ServiceAnswer.h"

#include <QString>

#include <array>

struct LookupResult {
    QString recordsText;
    // The extraction of each detail in the order of ResponseKeys: fiscal name,
    // address, locality, e-mail, telephone, web site.
    std::array<DetailExtraction, 6> details;
};

class AnswerReader {
public:
    AnswerReader();

    // Throws ERESTException with the status line for a status of 500 or above,
    // ServiceRefusal for an answer without records that carries the service's error
    // message, and a plain std::runtime_error when the answer holds no records
    // otherwise.
    LookupResult read(const ServiceAnswer& answer);

private:
    std::array<DetailPattern, 6> patterns_;
};
