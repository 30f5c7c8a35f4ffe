#pragma once
// Runs a blocking call on a worker thread while the calling thread, the one that owns
// the windows, waits for it in a local event loop that takes no user input. Meanwhile
// the windows repaint and answer the desktop (the window manager's pings, screen
// readers); keys, clicks and close requests stay queued and are delivered, in order,
// once the call has returned. Only the call runs on the worker.
//
// When the application quits during the wait (quit() and exit() end local event loops
// too), `cancel` is called on the calling thread, the worker is joined, and the call's
// outcome is dropped: the caller gets no result and should return at once.

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace nifcheck {

// Runs `call`, which must not throw, on a worker and waits for it. False when the
// wait ended because the application quits; the worker has ended either way.
bool RunOnWorkerAndWait(const std::function<void()>& call, const std::function<void()>& cancel);

// The result of `call`, or its exception thrown again on the calling thread; no
// result when the application quits during the wait.
template <typename Call>
std::optional<std::invoke_result_t<Call&>> AwaitOnWorker(Call call,
                                                         const std::function<void()>& cancel)
{
    std::optional<std::invoke_result_t<Call&>> result;
    std::exception_ptr failure;
    const bool returned = RunOnWorkerAndWait(
        [&] {
            try {
                result.emplace(call());
            } catch (...) {
                failure = std::current_exception();
            }
        },
        cancel);
    if (!returned)
        return std::nullopt;
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace nifcheck
