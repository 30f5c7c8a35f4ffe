#pragma once
// VIES as the window's second source: the client and the question of the window's settings
// (ViesService), asked when the lookup service gives no details and no kept answer can be
// shown.

#include "lookup/api/ViesClient.h"
#include "lookup/vies/ViesLookup.h"

namespace nifcheck {

struct ViesFallback {
    ViesClient& client;
    ViesLookup& lookup;
};

} // namespace nifcheck
