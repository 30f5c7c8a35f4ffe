#pragma once
// What claiming a number before asking for it gave: an answer that another run kept
// meanwhile, another run that asks for it now, or else the claim for this run.

#include "lookup/api/StoredAnswer.h"

#include <optional>

namespace nifcheck {

struct NumberClaim {
    std::optional<StoredAnswer> answer; // young enough: nothing was claimed
    bool heldElsewhere = false;         // another run asks for the number: nothing was claimed

    bool claimed() const { return !answer && !heldElsewhere; }
};

} // namespace nifcheck
