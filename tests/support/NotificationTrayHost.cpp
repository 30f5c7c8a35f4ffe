/*
 * Puts a tray watcher on the bus and lets a second thread handle its calls, so it can answer while
 * the main thread is blocked. The constructor claims the name, moves the watcher and starts the
 * thread; the destructor undoes this in reverse.
 */
#include "tests/support/NotificationTrayHost.h"

#include "tests/support/NotificationTrayWatcher.h"

#include <stdexcept>

namespace nifcheck {

namespace {

const QString Service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString Path = QStringLiteral("/StatusNotifierWatcher");

} // namespace

NotificationTrayHost::NotificationTrayHost()
    : watcher_(new NotificationTrayWatcher),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("notification-tray-host")))
{
    // Registered before the move, so that what the bus attaches to it moves along.
    if (!connection_.registerObject(Path, watcher_, QDBusConnection::ExportAllContents) ||
        !connection_.registerService(Service)) {
        QDBusConnection::disconnectFromBus(connection_.name());
        delete watcher_;
        throw std::runtime_error("tray host: cannot own " + Service.toStdString() +
                                 " on the session bus");
    }
    watcher_->moveToThread(&thread_);
    // The watcher belongs to the thread, so it is deleted there as the thread finishes.
    QObject::connect(&thread_, &QThread::finished, watcher_, &QObject::deleteLater);
    thread_.start();
}

NotificationTrayHost::~NotificationTrayHost()
{
    // Leaves the bus before the thread ends, so no new call is sent to a watcher about to be
    // deleted.
    connection_.unregisterService(Service);
    connection_.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(connection_.name());
    thread_.quit();
    thread_.wait();
}

QStringList NotificationTrayHost::registeredItems() const
{
    return watcher_->registeredStatusNotifierItems();
}

} // namespace nifcheck
