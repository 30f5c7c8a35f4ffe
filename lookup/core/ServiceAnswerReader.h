#pragma once
// The AnswerReader of the lookup core: the body decoded with the charset of its
// Content-Type, its "records" member laid out as the records text, the details cut out of
// that text. It holds the compiled patterns and their match data.

#include "AnswerReader.h"
#include "DetailPattern.h"
#include "ExtrairDetalhe.h"

#include <array>

class ServiceAnswerReader : public AnswerReader {
public:
    ServiceAnswerReader();

    LookupResult read(const ServiceAnswer& answer) override;

private:
    std::array<DetailPattern, 6> patterns_;
};
