#pragma once
// Whether the requests that a lookup service saw keep a quota's limit by the service's own
// clock: no window of `period` holds more than `count` of their arrival times.

#include "tests/support/RoutedLookupServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace nifcheck {

inline testing::AssertionResult keepsLimit(std::vector<RoutedLookupServer::Clock::time_point> times,
                                           std::size_t count, std::chrono::milliseconds period)
{
    using namespace std::chrono_literals;
    std::sort(times.begin(), times.end());
    for (std::size_t i = count; i < times.size(); ++i) {
        // The ledger keeps milliseconds of the wall clock, which the system may slew against
        // the server's steady clock: a window may look a few milliseconds short. Counting
        // from the sending instead of the answer would make it short by the delay, 700 ms.
        if (times[i] - times[i - count] < period - 25ms) {
            return testing::AssertionFailure()
                   << "requests " << i - count << " and " << i << " are "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(times[i] -
                                                                            times[i - count])
                          .count()
                   << " ms apart";
        }
    }
    return testing::AssertionSuccess();
}

} // namespace nifcheck
