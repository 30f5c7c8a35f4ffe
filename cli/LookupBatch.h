#pragma once
// The lookups of one `nifcheck-cli lookup` run. Numbers come in input order; a valid one
// is looked up by one of up to `jobs` threads, each with its own OnlineLookup (its own
// connection), and a number that came before is not looked up again. The line of each
// number is printed as soon as it and every line before it are done, so the output keeps
// the input order and streams. At most MaxUnprinted numbers wait to be printed: add()
// waits for room. The outcome of every number looked up is kept to answer its repeats.

#include "IoError.h"
#include "LookupOutcome.h"
#include "OnlineLookup.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class OutputBuffer;
class ProgressLine;
struct Settings;

class LookupBatch {
public:
    enum class Format { Tsv, Json };

    static constexpr qsizetype MaxUnprinted = 1024;

    // Throws ERESTException when the HTTP layer cannot be set up.
    LookupBatch(const Settings& settings, int jobs, Format format, OutputBuffer& output,
                ProgressLine& progress);
    // Lookups under way are waited for; those not started are dropped.
    ~LookupBatch();
    LookupBatch(const LookupBatch&) = delete;
    LookupBatch& operator=(const LookupBatch&) = delete;

    // The next number as given. Throws IoError once the output could not be written.
    void add(const QString& number);
    // Writes the lines printed so far. Throws IoError.
    void flush();
    // Waits for every lookup and prints the remaining lines. Throws IoError.
    void finish();

    bool anyInvalid() const { return anyInvalid_; }
    bool anyFailed() const { return failed_ > 0; }

private:
    struct Lookup {
        QString number;
        bool done = false;
        LookupOutcome outcome;
    };
    struct Line {
        QString number;
        std::shared_ptr<const Lookup> lookup; // none: an invalid number
    };

    void work(OnlineLookup& lookup);
    // The lines at the front that are done go to the output; all of them are written
    // when `flushNow`. Called with mutex_ held.
    void printReady(bool flushNow);
    void showProgress();
    void throwIfOutputFailed() const;

    const Format format_;
    OutputBuffer& output_;
    ProgressLine& progress_;
    const bool outputIsTerminal_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Line> unprinted_;
    std::deque<std::shared_ptr<Lookup>> queue_;       // lookups not started yet
    QHash<QString, std::shared_ptr<Lookup>> lookups_; // every number looked up, by number
    qsizetype done_ = 0;
    qsizetype failed_ = 0;
    bool anyInvalid_ = false;
    bool closing_ = false;
    std::optional<IoError> outputError_;

    std::vector<std::unique_ptr<OnlineLookup>> clients_;
    std::vector<std::jthread> workers_; // last: they stop before anything above goes
};
