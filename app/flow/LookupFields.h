#pragma once
// The texts of the last lookup, kept by the window: the six detail texts in the order of
// ResponseKeys. All empty until a lookup writes them.

#include <QString>

#include <array>

namespace nifcheck {

struct LookupFields {
    std::array<QString, 6> details;
};

} // namespace nifcheck
