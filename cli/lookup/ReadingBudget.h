#pragma once
// The memory that the threads of a lookup run spend reading answers, shared: reading an
// answer into its details takes several times the answer's size (its text in UTF-16, the
// records text and JSON, the details), so a reading waits while the others hold too much of the
// budget. One reading always goes ahead when no other holds any, whatever its size.

#include "lookup/api/OnlineLookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace nifcheck {

class ReadingBudget {
public:
    explicit ReadingBudget(qsizetype bytes) : bytes_(bytes) {}

    // The client `lookup` whose readings of answers (fresh or stored) take their share of
    // this budget; valid while both live.
    std::unique_ptr<OnlineLookup> share(std::unique_ptr<OnlineLookup> lookup);

    // Waits until `bytes` fit in what the other readings leave; held until release().
    void take(qsizetype bytes);
    void release(qsizetype bytes);

private:
    const qsizetype bytes_;
    std::mutex mutex_;
    std::condition_variable released_;
    qsizetype held_ = 0;
};

} // namespace nifcheck
