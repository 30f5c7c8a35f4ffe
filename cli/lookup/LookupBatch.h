#pragma once
// The lookups of one `nifcheck-cli lookup` run. Numbers come in input order; a valid one
// is looked up by one of up to `jobs` threads, each with its own OnlineLookup (its own
// connection), and a number that came before is not looked up again. The line of each
// number is printed as soon as it and every line before it are done, so the output keeps
// the input order and streams, in the form that a LineFormatter gives it. At most
// MaxUnprinted numbers, and MaxUnprintedPayloadBytes of their payloads, wait to be printed:
// add() waits for room. The outcomes that wait to be printed are held under
// MaxWaitingResultBytes: past that, add() waits and no thread starts a lookup other than
// the one the output waits for. MeteredLookup answers each number: StoreReaders threads take
// usable answers from the store, StoreBatch numbers at a time (one round trip; add() hands a
// batch over before it waits for room and before the input is read again, and goes on with the
// input meanwhile), one batch read while another is printed; the `jobs` threads ask the
// service for the others. Away from a terminal, lines are written without holding up the
// threads or the input. The outcome of
// every number asked of the service is kept to answer its repeats, unless it is larger than
// LargestRepeatedOutcomeBytes (then a repeat is looked up again); the store answers its own
// repeats. The threads read the answers into details within a ReadingBudget of
// MaxReadingBytes, which the records of an outcome (--json, --field) share until its first line
// is printed.

#include "cli/io/IoError.h"
#include "cli/lookup/ReadingBudget.h"
#include "lookup/api/OnlineLookup.h"
#include "lookup/metered/LookupOutcome.h"
#include "lookup/metered/MeteredLookup.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nifcheck {

class OutputBuffer;
class ProgressLine;

class LookupBatch {
public:
    // Writes the output line of a number, given with the form it was written in and the payload
    // it was added with. Throws IoError.
    using LineFormatter =
        std::function<void(OutputBuffer& output, const QString& number, const QString& written,
                           const QByteArray& payload, const LookupOutcome& outcome)>;

    static constexpr qsizetype MaxUnprinted = 1024;
    // Payloads (table rows of up to 16 MiB each) held for printing stay under this: add()
    // waits for room once they reach it, so a table of long rows is held in bounded memory.
    static constexpr qsizetype MaxUnprintedPayloadBytes = 64 * 1024 * 1024;
    // Outcomes (their texts) that wait to be printed; answers at the size bound can give
    // details of many MiB each.
    static constexpr qsizetype MaxWaitingResultBytes = 32 * 1024 * 1024;
    static constexpr qsizetype LargestRepeatedOutcomeBytes = 1024 * 1024;
    // New numbers whose kept answers are read from the store in one round trip.
    static constexpr qsizetype StoreBatch = 256;
    // Threads that read kept answers, besides the `jobs` that ask the service.
    static constexpr int StoreReaders = 2;
    // Enough for readings of answers of ordinary size side by side, and their records waiting to
    // be printed; one at the size bound (16 MiB) reads alone.
    static constexpr qsizetype MaxReadingBytes = 192 * 1024 * 1024;

    // Each job's client asks `host` with `accessKey`. Throws ERESTException when the HTTP
    // layer cannot be set up.
    LookupBatch(const QString& host, const QString& accessKey, MeteredLookup& metered, int jobs,
                LineFormatter formatter, OutputBuffer& output, ProgressLine& progress);
    // Lookups under way are waited for; those not started are dropped.
    ~LookupBatch();
    LookupBatch(const LookupBatch&) = delete;
    LookupBatch& operator=(const LookupBatch&) = delete;

    // The next number to look up, with the form it was written in and what its output line
    // needs besides the outcome (such as the table row it came from). Throws IoError once the
    // output could not be written.
    void add(const QString& number, const QString& written, QByteArray payload = {});
    // Writes the lines printed so far. Throws IoError.
    void flush();
    // Waits for every lookup and prints the remaining lines. Throws IoError.
    void finish();

    bool anyInvalid() const { return anyInvalid_; }
    bool anyFailed() const { return failed_ > 0; }

    // The lines printed, by outcome; read once the batch is finished.
    struct Counts {
        qsizetype numbers = 0;
        qsizetype found = 0;
        qsizetype fromStore = 0; // of those found
        qsizetype invalid = 0;
        qsizetype failed = 0;
        QHash<QString, qsizetype> failures; // the failed lines by message
    };
    const Counts& counts() const { return counts_; }

private:
    struct Lookup {
        QString number;
        bool done = false;
        LookupOutcome outcome;
        qsizetype waitingBytes = 0; // the outcome's, from done until its first line is printed
    };
    struct Line {
        QString number;
        QString written;
        QByteArray payload;
        std::shared_ptr<Lookup> lookup; // none: an invalid number
    };

    // Whether add() may hold one more line. Called with mutex_ held.
    bool hasRoom() const;
    // Hands the pending lookups to a thread, which reads their kept answers. Called with
    // mutex_ held.
    void readPending();
    // What each thread that reads kept answers does, until the batch closes.
    void readStoreBatches();
    // Reads the kept answers of `reading`: those answered are done and printed, the others
    // queued for the threads that ask the service.
    void readStoreBatch(std::vector<std::shared_ptr<Lookup>> reading);
    void work(OnlineLookup& lookup);
    // Whether a thread may start the lookup at the front of the queue. Called with mutex_
    // held.
    bool mayStartNext() const;
    // Marks `lookup` done with `outcome`, counted as waiting. Called with mutex_ held.
    void complete(Lookup& lookup, LookupOutcome outcome);
    // Waits until `until` while the progress says so (or, away from a terminal, a line says
    // a long wait once, whichever threads wait for it); false when the batch is closing.
    bool waitUntil(const QDateTime& until);
    void countOutcome(const LookupOutcome& outcome);
    // Prints a warning on standard error, after erasing the progress.
    void warn(const QString& message);
    // The lines at the front that are done go to the output; all of them are written
    // when `flushNow`. Called with `lock` held, which it may let go while it writes.
    void printReady(std::unique_lock<std::mutex>& lock, bool flushNow);
    // Tells the reading budget which number the output waits for. Called with mutex_ held.
    void awaitFront();
    void showProgress();
    void throwIfOutputFailed() const;

    MeteredLookup& metered_;
    std::unique_ptr<AnswerReader> reader_; // of stored answers, for add(); none without the module
    const LineFormatter formatter_;
    OutputBuffer& output_;
    ProgressLine& progress_;
    const bool outputIsTerminal_;

    // Before every outcome: the records that outcomes keep give their share back when dropped.
    ReadingBudget readingBudget_{MaxReadingBytes};

    std::mutex mutex_;
    std::condition_variable changed_; // a lookup is done, a line printed, or closing_ set
    std::condition_variable queued_;  // a lookup was queued, or closing_ set
    std::deque<Line> unprinted_;
    std::vector<std::shared_ptr<Lookup>> pending_;    // lookups whose kept answer is not read
    std::deque<std::shared_ptr<Lookup>> queue_;       // lookups not started yet
    QHash<QString, std::shared_ptr<Lookup>> lookups_; // the numbers looked up, by number
    qsizetype total_ = 0;                             // lookups started
    qsizetype unprintedPayloadBytes_ = 0;
    std::atomic<qsizetype> waitingResultBytes_ = 0; // written with mutex_ held
    qsizetype done_ = 0;
    qsizetype failed_ = 0;
    bool anyInvalid_ = false;
    bool closing_ = false;
    bool printing_ = false;   // a thread writes lines, perhaps without the mutex
    QDateTime announcedWait_; // the end of the latest wait said in a line
    Counts counts_;
    std::optional<IoError> outputError_;

    // The batches handed to the threads that read kept answers: one reads the store while the
    // other reads its answers or prints its batch.
    std::mutex storeMutex_; // taken after mutex_ when both are
    std::condition_variable storeQueued_;
    std::deque<std::vector<std::shared_ptr<Lookup>>> storeBatches_;
    bool storeClosing_ = false;
    std::atomic<qsizetype> storeBytesRead_ = 0; // outcomes read and not yet counted as waiting

    std::vector<std::unique_ptr<OnlineLookup>> clients_;
    std::vector<std::jthread> workers_; // last: they stop before anything above goes
};

} // namespace nifcheck
