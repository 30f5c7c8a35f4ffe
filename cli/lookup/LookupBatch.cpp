#include "cli/lookup/LookupBatch.h"

#include "check/ValidarNIF.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/ProgressLine.h"
#include "lookup/loader/LookupModule.h"

#include <unistd.h>

#include <chrono>
#include <utility>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

// A shorter wait needs no word away from a terminal.
constexpr auto LongestUnannouncedWait = 5s;

bool isValidNumber(const QString& number)
{
    const QStringView view(number);
    return ValidarNIF(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

// The memory of an outcome's texts and records.
qsizetype bytesOf(const LookupOutcome& outcome)
{
    qsizetype characters = outcome.error.size();
    for (const QString& detail : outcome.details)
        characters += detail.size();
    return characters * qsizetype(sizeof(QChar)) +
           (outcome.records ? outcome.records->storageBytes() : 0);
}

} // namespace

LookupBatch::LookupBatch(const QString& host, const QString& accessKey, MeteredLookup& metered,
                         int jobs, LineFormatter formatter, OutputBuffer& output,
                         ProgressLine& progress)
    : metered_(metered), formatter_(std::move(formatter)), output_(output), progress_(progress),
      outputIsTerminal_(isatty(STDOUT_FILENO) == 1)
{
    // The clients are made here, one after the other: the first sets up the HTTP library.
    for (int job = 0; job < jobs; ++job)
        clients_.push_back(readingBudget_.share(CreateOnlineLookup(host, accessKey)));
    try {
        reader_ = LoadLookupService().createReader();
    } catch (const std::exception&) {
        // Without the module the clients fail every lookup with the loader's reason.
    }
    for (const std::unique_ptr<OnlineLookup>& client : clients_)
        workers_.emplace_back([this, lookup = client.get()] { work(*lookup); });
    for (int reader = 0; reader < StoreReaders; ++reader)
        workers_.emplace_back([this] { readStoreBatches(); });
}

LookupBatch::~LookupBatch()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        pending_.clear();
        queue_.clear();
        // Readings waiting for the budget that these outcomes hold go ahead.
        unprinted_.clear();
        lookups_.clear();
    }
    {
        const std::lock_guard lock(storeMutex_);
        storeClosing_ = true;
        storeBatches_.clear();
    }
    changed_.notify_all();
    queued_.notify_all();
    storeQueued_.notify_all();
    workers_.clear(); // joins them
}

void LookupBatch::add(const QString& number, const QString& written, QByteArray payload)
{
    std::unique_lock lock(mutex_);
    // The lines waiting for room may wait for these lookups.
    if (!hasRoom())
        readPending();
    changed_.wait(lock, [this] { return hasRoom() || outputError_; });
    throwIfOutputFailed();

    Line line{number, written, std::move(payload), nullptr};
    if (!isValidNumber(number)) {
        anyInvalid_ = true;
    } else if (const auto known = lookups_.constFind(number); known != lookups_.cend()) {
        line.lookup = *known;
    } else {
        auto lookup = std::make_shared<Lookup>(Lookup{number, false, {}});
        ++total_;
        lookups_.insert(number, lookup);
        pending_.push_back(lookup);
        line.lookup = std::move(lookup);
        showProgress();
    }
    unprintedPayloadBytes_ += line.payload.size();
    unprinted_.push_back(std::move(line));
    if (qsizetype(pending_.size()) >= StoreBatch)
        readPending();
    printReady(lock, false);
    throwIfOutputFailed();
}

bool LookupBatch::hasRoom() const
{
    return unprinted_.size() < MaxUnprinted && unprintedPayloadBytes_ < MaxUnprintedPayloadBytes &&
           waitingResultBytes_ < MaxWaitingResultBytes;
}

void LookupBatch::readPending()
{
    if (pending_.empty())
        return;
    {
        const std::lock_guard lock(storeMutex_);
        storeBatches_.push_back(std::exchange(pending_, {}));
    }
    storeQueued_.notify_one();
}

void LookupBatch::readStoreBatches()
{
    for (;;) {
        std::vector<std::shared_ptr<Lookup>> reading;
        {
            std::unique_lock lock(storeMutex_);
            storeQueued_.wait(lock, [this] { return !storeBatches_.empty() || storeClosing_; });
            if (storeClosing_)
                return;
            reading = std::move(storeBatches_.front());
            storeBatches_.pop_front();
        }
        readStoreBatch(std::move(reading));
    }
}

void LookupBatch::readStoreBatch(std::vector<std::shared_ptr<Lookup>> reading)
{
    // The outcomes read, by both threads, stay under the room left for outcomes waiting to be
    // printed; the rest are read by the threads that ask the service, one by one, as room is
    // made.
    const auto hasRoom = [this] {
        return waitingResultBytes_ + storeBytesRead_ < MaxWaitingResultBytes;
    };
    QHash<QString, LookupOutcome> stored;
    qsizetype bytes = 0;
    if (reader_ && hasRoom()) {
        QStringList numbers;
        for (const std::shared_ptr<Lookup>& lookup : reading)
            numbers.append(lookup->number);
        metered_.fromStore(
            numbers, *reader_, [this](const QString& message) { warn(message); },
            [&](const QString& number, LookupOutcome outcome) {
                const qsizetype size = bytesOf(outcome);
                bytes += size;
                storeBytesRead_ += size;
                stored.insert(number, std::move(outcome));
                return hasRoom();
            });
    }
    std::unique_lock lock(mutex_);
    for (const std::shared_ptr<Lookup>& lookup : reading) {
        if (const auto found = stored.find(lookup->number); found != stored.end()) {
            complete(*lookup, std::move(*found));
            // The store answers the repeats that come later.
            lookups_.remove(lookup->number);
        } else {
            queue_.push_back(lookup);
        }
    }
    storeBytesRead_ -= bytes; // counted as waiting now
    if (!queue_.empty())
        queued_.notify_all();
    printReady(lock, true);
}

void LookupBatch::flush()
{
    std::unique_lock lock(mutex_);
    readPending();
    changed_.wait(lock, [this] { return !printing_; });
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
        readPending();
        changed_.wait(lock, [this] { return (unprinted_.empty() && !printing_) || outputError_; });
        progress_.clear();
    }
    flush();
}

void LookupBatch::work(OnlineLookup& client)
{
    for (;;) {
        std::shared_ptr<Lookup> lookup;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return (!queue_.empty() && mayStartNext()) || closing_; });
            if (closing_)
                return;
            lookup = std::move(queue_.front());
            queue_.pop_front();
        }
        LookupOutcome outcome = metered_.lookUp(
            lookup->number, client, [this](const QDateTime& until) { return waitUntil(until); },
            [this](const QString& message) { warn(message); });
        {
            std::unique_lock lock(mutex_);
            complete(*lookup, std::move(outcome));
            // A large outcome is not held for repeats that may never come.
            if (lookup->waitingBytes > LargestRepeatedOutcomeBytes)
                lookups_.remove(lookup->number);
            printReady(lock, true);
            showProgress();
        }
        changed_.notify_all();
    }
}

bool LookupBatch::mayStartNext() const
{
    // Past the bound, the lookup that the output waits for still starts: its line, once
    // printed, frees the others.
    return waitingResultBytes_ < MaxWaitingResultBytes ||
           (!unprinted_.empty() && unprinted_.front().lookup == queue_.front());
}

void LookupBatch::complete(Lookup& lookup, LookupOutcome outcome)
{
    lookup.outcome = std::move(outcome);
    lookup.done = true;
    lookup.waitingBytes = bytesOf(lookup.outcome);
    waitingResultBytes_ += lookup.waitingBytes;
    ++done_;
    if (lookup.outcome.status == LookupOutcome::Status::Failed)
        ++failed_; // kept answers without a record fail too
}

bool LookupBatch::waitUntil(const QDateTime& until)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto left = std::chrono::milliseconds(now.msecsTo(until));
        if (closing_ || left <= 0ms)
            break;
        // Away from a terminal a long wait is said once, not once for each thread that
        // waits for it: nothing is said while a wait already said is running.
        if (!progress_.onTerminal() && left > LongestUnannouncedWait &&
            (!announcedWait_.isValid() || announcedWait_ <= now)) {
            announcedWait_ = until;
            nifcheck::tell(QStringLiteral("waiting until %1 for the next allowed request")
                               .arg(until.toUTC().toString(Qt::ISODate)));
        }
        progress_.showWait(done_, failed_, total_, std::chrono::ceil<std::chrono::seconds>(left));
        changed_.wait_for(lock, std::min<std::chrono::milliseconds>(left, 1s),
                          [this] { return closing_; });
    }
    return !closing_;
}

void LookupBatch::warn(const QString& message)
{
    const std::lock_guard lock(mutex_);
    progress_.clear();
    nifcheck::warn(message);
}

void LookupBatch::printReady(std::unique_lock<std::mutex>& lock, bool flushNow)
{
    // One thread prints at a time; it goes on while lines are ready, those done meanwhile
    // included, so none waits for another call.
    if (outputError_ || printing_)
        return;
    printing_ = true;
    static const LookupOutcome invalid;
    // Away from a terminal, where no progress shares the lines' place, the lines are written
    // without the mutex: the lookups and the input go on meanwhile.
    const bool writeUnlocked = !outputIsTerminal_;
    bool printed = false;
    std::vector<Line> ready;
    while (!outputError_) {
        while (!unprinted_.empty() &&
               (!unprinted_.front().lookup || unprinted_.front().lookup->done)) {
            ready.push_back(std::move(unprinted_.front()));
            unprinted_.pop_front();
        }
        if (ready.empty())
            break;
        if (!printed && outputIsTerminal_)
            progress_.clear(); // the lines go where the progress is
        if (writeUnlocked)
            lock.unlock();
        std::optional<IoError> failure;
        try {
            for (const Line& line : ready)
                formatter_(output_, line.number, line.written, line.payload,
                           line.lookup ? line.lookup->outcome : invalid);
            if (flushNow || outputIsTerminal_)
                output_.flush();
        } catch (const IoError& error) {
            failure = error;
        }
        if (writeUnlocked)
            lock.lock();
        for (const Line& line : ready) {
            countOutcome(line.lookup ? line.lookup->outcome : invalid);
            unprintedPayloadBytes_ -= line.payload.size();
            if (line.lookup && line.lookup->waitingBytes > 0) {
                waitingResultBytes_ -= std::exchange(line.lookup->waitingBytes, 0);
                // Printed, the records give their share of the reading budget back: only those
                // kept for repeats live on, and they are small.
                if (LookupOutcome& outcome = line.lookup->outcome; outcome.records)
                    outcome.records = std::make_shared<const JsonValue>(*outcome.records);
            }
        }
        ready.clear();
        printed = true;
        if (failure) {
            // Nothing more can be printed: the lookups not started are dropped.
            outputError_ = failure;
            queue_.clear();
        }
    }
    printing_ = false;
    if (!outputError_)
        awaitFront();
    if (printed) {
        if (!outputError_)
            showProgress();
        changed_.notify_all();
        if (!queue_.empty())
            queued_.notify_all(); // the outcomes printed make room for more lookups
    }
}

void LookupBatch::awaitFront()
{
    const bool awaits = !unprinted_.empty() && unprinted_.front().lookup;
    readingBudget_.setAwaited(awaits ? unprinted_.front().lookup->number : QString());
}

void LookupBatch::countOutcome(const LookupOutcome& outcome)
{
    ++counts_.numbers;
    switch (outcome.status) {
    case LookupOutcome::Status::Ok:
        ++counts_.found;
        if (outcome.source == LookupOutcome::Source::Store)
            ++counts_.fromStore;
        break;
    case LookupOutcome::Status::Invalid:
        ++counts_.invalid;
        break;
    case LookupOutcome::Status::Failed:
        ++counts_.failed;
        ++counts_.failures[outcome.error];
        break;
    }
}

void LookupBatch::showProgress()
{
    progress_.show(done_, failed_, total_);
}

void LookupBatch::throwIfOutputFailed() const
{
    if (outputError_)
        throw *outputError_;
}

} // namespace nifcheck
