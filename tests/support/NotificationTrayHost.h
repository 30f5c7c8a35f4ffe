#pragma once
// A system tray for tests: it owns org.kde.StatusNotifierWatcher on the
// session bus and answers from a thread of its own, because Qt asks whether a
// tray exists with a blocking call. Start it before the process first asks for
// a tray (Qt keeps the first answer); it throws std::runtime_error when it
// cannot own the name.

#include <QDBusConnection>
#include <QStringList>
#include <QThread>

namespace nifcheck {

class NotificationTrayWatcher;

class NotificationTrayHost {
public:
    NotificationTrayHost();
    ~NotificationTrayHost();
    NotificationTrayHost(const NotificationTrayHost&) = delete;
    NotificationTrayHost& operator=(const NotificationTrayHost&) = delete;

    // The bus names of the tray items that have registered so far.
    QStringList registeredItems() const;

private:
    QThread thread_;
    NotificationTrayWatcher* watcher_;
    QDBusConnection connection_;
};

} // namespace nifcheck
