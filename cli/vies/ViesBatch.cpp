/*
 * Spreads lookups over worker threads while the calling thread prints the results in input order.
 * add() puts each number in unprinted_ and a valid one also in queue_; a worker takes it from
 * queue_, asks and marks it done, and printReady() prints from the front of unprinted_. One mutex
 * guards both queues and the done marks, and is released during lookups and output. finish() has
 * to run before the counts are read, and add() and finish() belong to one thread.
 */
#include "cli/vies/ViesBatch.h"

#include "check/ValidarNIF.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/OutputBuffer.h"

#include <algorithm>

namespace nifcheck {

namespace {

bool isValid(const QString& number)
{
    return ValidarNIF(std::u16string_view(QStringView(number).utf16(), std::size_t(number.size())));
}

} // namespace

ViesBatch::ViesBatch(ViesLookup& lookup, const ClientMaker& makeClient, int jobs,
                     LineWriter writeLine, OutputBuffer& output)
    : lookup_(lookup), writeLine_(std::move(writeLine)), output_(output)
{
    // At least one worker runs: 0 jobs gives 1, and 5 gives MaxJobs, 2. All clients exist before
    // the first thread starts, because the threads hold references into clients_, which a growing
    // vector would invalidate.
    for (int job = 0; job < std::clamp(jobs, 1, MaxJobs); ++job)
        clients_.push_back(makeClient());
    for (const std::unique_ptr<ViesClient>& client : clients_)
        workers_.emplace_back([this, &client] { work(*client); });
}

ViesBatch::~ViesBatch()
{
    {
        // Set under the mutex, so that a thread between testing closing_ and going to sleep cannot
        // miss the notification.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Cancelling comes before the join, which would otherwise wait for requests under way to run
    // their course.
    for (const std::unique_ptr<ViesClient>& client : clients_)
        client->cancel();
    queued_.notify_all();
    changed_.notify_all();
    // Destroying a jthread joins it, so no worker is left when the members go.
    workers_.clear();
}

// Returns true after the full duration and false as soon as the batch closes. A question finished
// meanwhile also wakes it, but the predicate sends it back to wait.
bool ViesBatch::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [this] { return closing_; });
}

void ViesBatch::work(ViesClient& client)
{
    for (;;) {
        std::shared_ptr<Question> question;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_)
                return;
            question = queue_.front();
            queue_.pop_front();
        }
        // Runs without the mutex, so the other worker and the printing go on during a slow
        // request.
        ViesOutcome outcome = lookup_.lookUp(
            question->number, client,
            [this](std::chrono::milliseconds duration) { return pause(duration); },
            [](const QString& message) { warn(message); });
        {
            const std::lock_guard lock(mutex_);
            question->outcome = std::move(outcome);
            question->done = true;
        }
        changed_.notify_all();
    }
}

void ViesBatch::count(const Question& question)
{
    ++counts_.numbers;
    if (!question.valid) {
        ++counts_.invalid;
        return;
    }
    switch (question.outcome.verdict.kind) {
    case ViesVerdict::Kind::Registered:
        ++counts_.registered;
        break;
    case ViesVerdict::Kind::NotRegistered:
        ++counts_.notRegistered;
        break;
    case ViesVerdict::Kind::Failed:
        ++counts_.failed;
        return;
    }
    // Only verdicts get here, as invalid and failed numbers have returned above.
    if (question.outcome.fromStore)
        ++counts_.fromStore;
}

void ViesBatch::printReady(std::unique_lock<std::mutex>& lock)
{
    // Stops at the first unfinished question: if 1 and 3 are done and 2 is not, only 1 is printed.
    while (!unprinted_.empty() && unprinted_.front()->done) {
        const std::shared_ptr<Question> question = unprinted_.front();
        unprinted_.pop_front();
        count(*question);
        // Output may block, so workers can record answers meanwhile. The question is read without
        // the lock, which is fine once it is done, since no worker writes to it again.
        lock.unlock();
        writeLine_(question->written, question->number, question->row,
                   question->valid ? &question->outcome : nullptr);
        lock.lock();
        unprintedRowBytes_ -= question->row.size();
    }
}

void ViesBatch::add(const QString& number, const QString& written, QByteArray row)
{
    auto question = std::make_shared<Question>();
    question->number = number;
    question->written = written;
    question->row = std::move(row);
    question->valid = isValid(number);
    // An invalid number counts as done from the start and never enters queue_, but still waits its
    // turn to print.
    question->done = !question->valid;

    std::unique_lock lock(mutex_);
    for (;;) {
        printReady(lock);
        // The size is tested before the new row is added, so the limit can be passed by one row:
        // with 60 MiB held, a row of 10 MiB is taken, and the next add() waits.
        if (unprinted_.size() < MaxUnprinted && unprintedRowBytes_ < MaxUnprintedRowBytes)
            break;
        lock.unlock();
        // Lines already printed go out before the wait, so a reader sees them without delay.
        output_.flush();
        lock.lock();
        changed_.wait(lock, [this] { return unprinted_.front()->done; });
    }
    unprinted_.push_back(question);
    unprintedRowBytes_ += question->row.size();
    if (question->valid) {
        queue_.push_back(question);
        queued_.notify_one();
    }
    printReady(lock);
}

void ViesBatch::finish()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        printReady(lock);
        if (unprinted_.empty())
            break;
        lock.unlock();
        output_.flush();
        lock.lock();
        // front() exists here: unprinted_ was not empty above, and workers never remove from it.
        changed_.wait(lock, [this] { return unprinted_.front()->done; });
    }
    lock.unlock();
    output_.flush();
}

} // namespace nifcheck
