/*
 * Looks numbers up on several threads and prints a line for each number in the order they were
 * added. add() appends to unprinted_ and queues a lookup for a valid number not seen before;
 * workers take lookups from the queue, and printReady() prints from the front of unprinted_ as
 * answers come in. One mutex guards all of this, and printReady(), showProgress() and
 * throwIfOutputFailed() expect it held. finish() waits for the last line and must come before
 * destruction, which drops queued lookups.
 */
#include "LookupBatch.h"

#include "LookupModule.h"
#include "OutputBuffer.h"
#include "ProgressLine.h"
#include "Settings.h"
#include "ValidarNIF.h"

#include <unistd.h>

#include <exception>

namespace {

// A std::exception becomes a Failed outcome here, because one that left a worker thread would end
// the process.
LookupOutcome lookUp(OnlineLookup& lookup, const QString& number)
{
    LookupOutcome outcome;
    try {
        LookupResult result = lookup.lookUp(number);
        outcome.status = LookupOutcome::Status::Ok;
        for (std::size_t row = 0; row < result.details.size(); ++row)
            outcome.details[row] = std::move(result.details[row].detail);
    } catch (const std::exception& failure) {
        outcome.status = LookupOutcome::Status::Failed;
        outcome.error = QString::fromUtf8(failure.what());
    }
    return outcome;
}

bool isValid(const QString& number)
{
    const QStringView view(number);
    return ValidarNIF(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace

LookupBatch::LookupBatch(const Settings& settings, int jobs, Format format, OutputBuffer& output,
                         ProgressLine& progress)
    : format_(format), output_(output), progress_(progress),
      outputIsTerminal_(isatty(STDOUT_FILENO) == 1)
{
    // The clients are made here, one after the other: the first sets up the HTTP library.
    for (int job = 0; job < jobs; ++job)
        clients_.push_back(CreateOnlineLookup(settings.LookupHost, settings.AccessKey));
    // Each worker has a client to itself, so no client serves two threads at once.
    for (const std::unique_ptr<OnlineLookup>& client : clients_)
        workers_.emplace_back([this, lookup = client.get()] { work(*lookup); });
}

LookupBatch::~LookupBatch()
{
    {
        // closing_ is set under the lock so that a worker between its test and its wait cannot
        // miss the wake-up.
        const std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    workers_.clear(); // joins them
}

void LookupBatch::add(const QString& number)
{
    std::unique_lock lock(mutex_);
    // Holds the caller back while MaxUnprinted lines wait, which bounds the lines kept behind a
    // slow lookup; after an output error no line would ever leave, so that ends the wait too.
    changed_.wait(lock, [this] { return unprinted_.size() < MaxUnprinted || outputError_; });
    throwIfOutputFailed();

    Line line{number, nullptr};
    if (!isValid(number)) {
        anyInvalid_ = true;
    } else if (const auto known = lookups_.constFind(number); known != lookups_.cend()) {
        // A repeated number shares the first one's lookup: asked once, printed for each line.
        line.lookup = *known;
    } else {
        auto lookup = std::make_shared<Lookup>(Lookup{number, false, {}});
        lookups_.insert(number, lookup);
        queue_.push_back(lookup);
        line.lookup = std::move(lookup);
        showProgress();
        changed_.notify_all();
    }
    unprinted_.push_back(std::move(line));
    printReady(false);
    throwIfOutputFailed();
}

void LookupBatch::flush()
{
    const std::lock_guard lock(mutex_);
    throwIfOutputFailed();
    try {
        output_.flush();
    } catch (const IoError& error) {
        outputError_ = error;
        throw;
    }
}

void LookupBatch::finish()
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return unprinted_.empty() || outputError_; });
        progress_.clear();
    }
    // flush() locks the mutex itself, so the block above has to release it first.
    flush();
}

void LookupBatch::work(OnlineLookup& client)
{
    for (;;) {
        std::shared_ptr<Lookup> lookup;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (closing_)
                return;
            lookup = std::move(queue_.front());
            queue_.pop_front();
        }
        // The request runs without the lock, so add() and the other workers go on meanwhile.
        LookupOutcome outcome = lookUp(client, lookup->number);
        {
            const std::lock_guard lock(mutex_);
            lookup->outcome = std::move(outcome);
            lookup->done = true;
            ++done_;
            if (lookup->outcome.status == LookupOutcome::Status::Failed)
                ++failed_;
            printReady(true);
            showProgress();
        }
        changed_.notify_all();
    }
}

void LookupBatch::printReady(bool flushNow)
{
    if (outputError_)
        return;
    static const LookupOutcome invalid;
    bool printed = false;
    try {
        // Stops at the first line still waiting: if the second of three is answered first, it
        // stays until the first is done, then both are printed.
        while (!unprinted_.empty() &&
               (!unprinted_.front().lookup || unprinted_.front().lookup->done)) {
            const Line& line = unprinted_.front();
            const LookupOutcome& outcome = line.lookup ? line.lookup->outcome : invalid;
            if (!printed && outputIsTerminal_)
                progress_.clear(); // the lines go where the progress is
            const QByteArray bytes = format_ == Format::Json ? jsonLine(line.number, outcome)
                                                             : tsvLine(line.number, outcome);
            output_.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            unprinted_.pop_front();
            printed = true;
        }
        if (printed && (flushNow || outputIsTerminal_))
            output_.flush();
    } catch (const IoError& error) {
        // Nothing more can be printed: the lookups not started are dropped.
        outputError_ = error;
        queue_.clear();
        changed_.notify_all();
        return;
    }
    if (printed) {
        showProgress();
        changed_.notify_all();
    }
}

void LookupBatch::showProgress()
{
    // Repeats share an entry, so the total is the number of distinct valid numbers.
    progress_.show(done_, failed_, lookups_.size());
}

void LookupBatch::throwIfOutputFailed() const
{
    if (outputError_)
        throw *outputError_;
}
