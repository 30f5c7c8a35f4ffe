#pragma once
// A desktop notification service for tests: on a connection of its own to the
// session bus (the test program's private one) it owns
// org.freedesktop.Notifications and records every Notify call. Calls are handled
// by the event loop of the thread that made it, so a test reads them after
// waitForDelivery(). It announces the "actions" capability when asked to, and
// can invoke a notice's action as a user's click on it does. Construct it after
// the QCoreApplication; it throws std::runtime_error when it cannot own the name.

#include "tests/support/NotificationRecord.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <chrono>

namespace nifcheck {

class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationRecorder(bool announceActions = false);
    ~NotificationRecorder() override;

    // Emits ActionInvoked for the notice `id` (its 1-based place in notifications()).
    void invokeAction(uint id, const QString& actionKey);

    // Waits at most `timeout` until every call sent before it on this process's
    // session bus connection has been recorded; false when the time ran out.
    bool waitForDelivery(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    const QList<NotificationRecord>& notifications() const { return notifications_; }
    // The notice texts (summaries) recorded so far, in order.
    QStringList summaries() const;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    QStringList GetCapabilities();

private:
    const bool announceActions_;
    QDBusConnection connection_;
    QList<NotificationRecord> notifications_;
};

} // namespace nifcheck
