#pragma once
// The numbers of one `nifcheck-cli vies` run. Numbers come in input order; one that fails the
// local check is printed without a request, a valid one is asked by one of up to `jobs`
// threads (at most MaxJobs: VIES allows few requests at a time), each with its own client.
// Each line is printed as soon as it and every line before it are done, so the output keeps
// the input order and streams; at most MaxUnprinted numbers, with table rows of under
// MaxUnprintedRowBytes, wait to be printed, add() waits for room.

#include "lookup/api/ViesClient.h"
#include "lookup/vies/ViesLookup.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nifcheck {

class OutputBuffer;

class ViesBatch {
public:
    static constexpr int MaxJobs = 2;
    static constexpr qsizetype MaxUnprinted = 256;
    // Rows of a table (up to 16 MiB each) held for printing stay under this, but for one.
    static constexpr qsizetype MaxUnprintedRowBytes = qsizetype(64) << 20;

    // Writes the line of a number as written and as asked, with the table row it came in
    // (empty outside a table); `outcome` null: invalid.
    using LineWriter = std::function<void(const QString& written, const QString& number,
                                          const QByteArray& row, const ViesOutcome* outcome)>;
    // Makes one thread's client.
    using ClientMaker = std::function<std::unique_ptr<ViesClient>()>;

    ViesBatch(ViesLookup& lookup, const ClientMaker& makeClient, int jobs, LineWriter writeLine,
              OutputBuffer& output);
    // Questions under way are ended; those not started are dropped.
    ~ViesBatch();
    ViesBatch(const ViesBatch&) = delete;
    ViesBatch& operator=(const ViesBatch&) = delete;

    // The next number, as asked and as written, and the table row it came in. Throws IoError
    // once the output failed.
    void add(const QString& number, const QString& written, QByteArray row = {});
    // Waits for every question and prints the remaining lines. Throws IoError.
    void finish();

    struct Counts {
        qsizetype numbers = 0;
        qsizetype registered = 0;
        qsizetype notRegistered = 0;
        qsizetype fromStore = 0; // of the verdicts
        qsizetype invalid = 0;
        qsizetype failed = 0;
    };
    // Read once the batch is finished.
    const Counts& counts() const { return counts_; }

private:
    struct Question {
        QString number;
        QString written;
        QByteArray row;
        bool valid = false;
        bool done = false;
        ViesOutcome outcome;
    };

    void work(ViesClient& client);
    // Prints the questions at the front that are done. Called with mutex_ held.
    void printReady(std::unique_lock<std::mutex>& lock);
    bool pause(std::chrono::milliseconds duration);
    void count(const Question& question);

    ViesLookup& lookup_;
    const LineWriter writeLine_;
    OutputBuffer& output_;

    std::mutex mutex_;
    std::condition_variable changed_; // a question is done, or closing_ set
    std::condition_variable queued_;  // a question was queued, or closing_ set
    std::deque<std::shared_ptr<Question>> unprinted_;
    std::deque<std::shared_ptr<Question>> queue_; // not started yet
    qsizetype unprintedRowBytes_ = 0;
    bool closing_ = false;
    Counts counts_;

    std::vector<std::unique_ptr<ViesClient>> clients_;
    std::vector<std::jthread> workers_; // last: they stop before anything above goes
};

} // namespace nifcheck
