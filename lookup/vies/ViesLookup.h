#pragma once
// The question to VIES for one number, shared by the window and the threads of a
// `nifcheck-cli vies` run:
// - A kept answer younger than the maximum age is used without a request (unless refresh).
// - A busy or absent register (the retryable codes, or no answer at all) is asked again
//   after 1 s, 2 s, 4 s, ... while the pauses fit in the longest wait; then the number
//   fails with the reason, never as not registered.
// - VAT_BLOCKED or IP_BLOCKED stops all asking: every later number that the store cannot
//   answer fails with that reason.
// - A verdict's answer is kept in the answer store (under the VIES address as its service)
//   before it is returned; a failure is never kept, so it never replaces a kept proof.
// Thread-safe: each thread brings its own client.

#include "lookup/api/AnswerStore.h"
#include "lookup/api/ViesClient.h"
#include "lookup/vies/ViesOutcome.h"

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace nifcheck {

class ViesLookup {
public:
    struct Options {
        std::chrono::milliseconds maxAge = std::chrono::days(30);
        bool refresh = false;                                        // ask for every number anew
        bool offline = false;                                        // never ask
        std::chrono::milliseconds maxWait = std::chrono::minutes(2); // for the pauses in all
    };
    // Waits `pause`; false when the run is ending and the wait was cut short.
    using Pause = std::function<bool(std::chrono::milliseconds pause)>;
    // Tells the user something once: the store cannot be written.
    using Warn = std::function<void(const QString& message)>;

    // `store` may be null: nothing is kept or read.
    ViesLookup(QString service, AnswerStore* store, Options options);

    // Throws nothing: every failure is a Failed verdict.
    ViesOutcome lookUp(const QString& number, ViesClient& client, const Pause& pause,
                       const Warn& tellUser);

    // The kept answer for `number` younger than `maxAge`, read again; nothing without one.
    std::optional<ViesOutcome> kept(const QString& number, std::chrono::milliseconds maxAge,
                                    const Warn& tellUser);

    // Why no more requests are sent; empty while they are.
    QString stopReason();
    // Sends no more requests: every later number that the store cannot answer fails with
    // `reason`.
    void stopAsking(const QString& reason);

private:
    void keep(const QString& number, const ViesOutcome& outcome, const QString& contentType,
              const Warn& tellUser);
    void warnOnce(const QString& message, const Warn& tellUser);

    const QString service_;
    AnswerStore* const store_;
    const Options options_;

    std::mutex mutex_;
    QString stopped_;
    bool storeWarned_ = false;
};

} // namespace nifcheck
