#include "cli/lookup/ReadingBudget.h"

namespace nifcheck {

namespace {

// What reading an answer takes, per byte of it, at the most: measured on answers at the
// size bound, a title of 16 MiB among them.
constexpr qsizetype ReadingBytesPerAnswerByte = 12;

class BudgetedReader : public AnswerReader {
public:
    BudgetedReader(AnswerReader& reader, ReadingBudget& budget) : reader_(reader), budget_(budget)
    {
    }

    LookupResult read(ServiceAnswer answer, RecordForms forms = {}) override
    {
        const qsizetype bytes = answer.body.size() * ReadingBytesPerAnswerByte;
        budget_.take(bytes);
        try {
            LookupResult result = reader_.read(std::move(answer), forms);
            budget_.release(bytes);
            return result;
        } catch (...) {
            budget_.release(bytes);
            throw;
        }
    }

private:
    AnswerReader& reader_;
    ReadingBudget& budget_;
};

class BudgetedLookup : public OnlineLookup {
public:
    BudgetedLookup(std::unique_ptr<OnlineLookup> lookup, ReadingBudget& budget)
        : lookup_(std::move(lookup)), reader_(lookup_->reader(), budget)
    {
    }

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

void ReadingBudget::take(qsizetype bytes)
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= bytes_; });
    held_ += bytes;
}

void ReadingBudget::release(qsizetype bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    released_.notify_all();
}

} // namespace nifcheck
