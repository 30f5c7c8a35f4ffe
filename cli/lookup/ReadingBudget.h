#pragma once
// The memory that the threads of a lookup run spend reading answers, shared: reading an
// answer into its details takes several times the answer's size (its text in UTF-16, the
// nodes of its value, the details), and the records that an outcome keeps for its line hold
// the answer read (text and nodes) until they are dropped. A reading waits while the others
// and the records kept hold too much of the budget. One reading always goes ahead when nothing
// holds any, whatever its size, and so does the reading of the number whose line the output
// waits for, since the records kept may be waiting for that line.

#include "lookup/api/OnlineLookup.h"
#include "lookup/json/JsonValue.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace nifcheck {

class ReadingBudget {
public:
    explicit ReadingBudget(qsizetype bytes) : bytes_(bytes) {}

    // The client `lookup` whose readings of answers (fresh or stored) take their share of
    // this budget, and whose records keep theirs while they live; valid while both live.
    std::unique_ptr<OnlineLookup> share(std::unique_ptr<OnlineLookup> lookup);

    // The number whose line the output waits for; empty when it waits for none.
    void setAwaited(const QString& number);

    // Waits until `bytes` fit in what the others leave, or `number` is awaited; held until
    // release().
    void take(qsizetype bytes, const QString& number);
    void release(qsizetype bytes);
    // Ends a reading of `bytes` that gave `records`: the records returned (a view of the same)
    // hold the memory of what was read instead, until the last copy of them is dropped.
    std::shared_ptr<const JsonValue> keep(qsizetype bytes, const JsonValue& records);

private:
    const qsizetype bytes_;
    std::mutex mutex_;
    std::condition_variable changed_; // bytes were released, or another number is awaited
    qsizetype held_ = 0;
    QString awaited_;
};

} // namespace nifcheck
