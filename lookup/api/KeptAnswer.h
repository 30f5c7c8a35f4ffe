#pragma once
// A kept answer with the service address and number it answers: what a copy of one store
// into another carries.

#include "lookup/api/StoredAnswer.h"

#include <QString>

namespace nifcheck {

struct KeptAnswer {
    QString service;
    QString number;
    StoredAnswer answer;
};

} // namespace nifcheck
