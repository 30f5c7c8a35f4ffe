#include "app/flow/AwaitOnWorker.h"

#include <QEventLoop>

#include <atomic>
#include <thread>

namespace nifcheck {

bool RunOnWorkerAndWait(const std::function<void()>& call, const std::function<void()>& cancel)
{
    QEventLoop loop;
    std::atomic<bool> returned = false;
    std::jthread worker([&] {
        call();
        returned = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends, or does not start at all, when the application quits.
    const bool completed = returned;
    if (!completed)
        cancel();
    worker.join();
    return completed;
}

} // namespace nifcheck
