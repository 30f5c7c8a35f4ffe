/*
 * Wraps a lookup client so that every reading of an answer first reserves an estimate of its
 * memory in a budget shared between threads. Requests pass straight through; readings go through
 * BudgetedReader, which afterwards gives the estimate back or trades it for the size of the
 * records kept. A mutex guards the total, and each release or trade wakes the waiting threads to
 * judge again.
 */
#include "cli/lookup/ReadingBudget.h"

namespace nifcheck {

namespace {

// What reading an answer takes, per byte of it, at the most: its text in UTF-16 (2), the nodes
// of its value (up to 4, for a text of tiny values), the strings decoded from escapes and the
// details (2 each), with some room.
constexpr qsizetype ReadingBytesPerAnswerByte = 12;

class BudgetedReader : public AnswerReader {
public:
    BudgetedReader(AnswerReader& reader, ReadingBudget& budget) : reader_(reader), budget_(budget)
    {
    }

    LookupResult read(ServiceAnswer answer, RecordForms forms = {}) override
    {
        // Worked out before the answer is moved away, and reused below so that what is given back
        // equals what was taken: a body of 1 MiB reserves 12 MiB.
        const qsizetype bytes = answer.body.size() * ReadingBytesPerAnswerByte;
        budget_.take(bytes, answer.number);
        LookupResult result;
        try {
            result = reader_.read(std::move(answer), forms);
        } catch (...) {
            // Without this a failed reading would hold its share for good, and other readings
            // could wait forever.
            budget_.release(bytes);
            throw;
        }
        if (result.records)
            result.records = budget_.keep(bytes, *result.records);
        else
            budget_.release(bytes);
        return result;
    }

private:
    AnswerReader& reader_;
    ReadingBudget& budget_;
};

class BudgetedLookup : public OnlineLookup {
public:
    // lookup_ must stay declared before reader_: members are initialized in that order, and
    // reader_ is built from the client already moved into lookup_.
    BudgetedLookup(std::unique_ptr<OnlineLookup> lookup, ReadingBudget& budget)
        : lookup_(std::move(lookup)), reader_(lookup_->reader(), budget)
    {
    }

    // Budget is taken only once the answer is there, so a thread waiting for the service holds
    // none.
    LookupResult lookUp(const QString& number) override { return reader_.read(ask(number)); }
    ServiceAnswer ask(const QString& number) override { return lookup_->ask(number); }
    AnswerReader& reader() override { return reader_; }
    void cancel() override { lookup_->cancel(); }

private:
    const std::unique_ptr<OnlineLookup> lookup_;
    BudgetedReader reader_;
};

} // namespace

std::unique_ptr<OnlineLookup> ReadingBudget::share(std::unique_ptr<OnlineLookup> lookup)
{
    return std::make_unique<BudgetedLookup>(std::move(lookup), *this);
}

void ReadingBudget::setAwaited(const QString& number)
{
    {
        const std::lock_guard lock(mutex_);
        if (awaited_ == number)
            return;
        awaited_ = number;
    }
    // Wakes all the threads, since only the one reading this number can tell that it may now go
    // ahead.
    changed_.notify_all();
}

void ReadingBudget::take(qsizetype bytes, const QString& number)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        // With a budget of 100 and 60 held, a reading of 50 waits until at most 50 are held. The
        // first and last conditions let held_ exceed the budget.
        return held_ == 0 || held_ + bytes <= bytes_ || (!number.isEmpty() && number == awaited_);
    });
    held_ += bytes;
}

void ReadingBudget::release(qsizetype bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

std::shared_ptr<const JsonValue> ReadingBudget::keep(qsizetype bytes, const JsonValue& records)
{
    const qsizetype kept = records.storageBytes();
    {
        const std::lock_guard lock(mutex_);
        // Swaps estimate for real size in one step under the lock, so no other thread sees the
        // memory as free in between.
        held_ += kept - bytes;
    }
    changed_.notify_all();
    // The deleter uses this budget, so the budget must outlive the last copy of the records; the
    // view is deleted before its share is released.
    return std::shared_ptr<const JsonValue>(new JsonValue(records),
                                            [this, kept](const JsonValue* view) {
                                                delete view;
                                                release(kept);
                                            });
}

} // namespace nifcheck
