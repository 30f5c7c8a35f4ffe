/*
 * Keeps registered services in order of arrival, repeats included; one mutex covers both the bus
 * thread's appends and other threads' reads.
 */
#include "tests/support/NotificationTrayWatcher.h"

namespace nifcheck {

QStringList NotificationTrayWatcher::registeredStatusNotifierItems() const
{
    const QMutexLocker lock(&mutex_);
    return items_;
}

void NotificationTrayWatcher::RegisterStatusNotifierItem(const QString& service)
{
    const QMutexLocker lock(&mutex_);
    items_.append(service);
}

void NotificationTrayWatcher::RegisterStatusNotifierHost(const QString&) {}

} // namespace nifcheck
