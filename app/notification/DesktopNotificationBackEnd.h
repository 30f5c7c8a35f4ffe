#pragma once
// The notification icon on a Linux desktop. The balloon is a desktop
// notification sent to org.freedesktop.Notifications on the session bus:
// named after the icon's tip, with the application icon, the balloon text as
// its summary, an empty body, and the balloon's action where the notification
// server announces the "actions" capability (asked without waiting, when the
// back-end is made and after each notice). It is sent without waiting for an
// answer and outlives the icon; the server's ActionInvoked signal for it calls
// the action. Where a system tray exists, the icon itself
// is a QSystemTrayIcon; without a tray the add is refused. Without a bus or a
// notification service the balloon is lost silently.

#include "app/notification/NotificationBackEnd.h"

#include <QList>
#include <QObject>
#include <memory>

class QSystemTrayIcon;

namespace nifcheck {

class DesktopNotificationBackEnd : public QObject, public NotificationBackEnd {
    Q_OBJECT
public:
    DesktopNotificationBackEnd();
    ~DesktopNotificationBackEnd() override;

    bool addIcon(const QIcon& image, const QString& tip) override;
    bool setBalloonText(const QString& text) override;
    void setBalloonBody(const QString& body) override;
    bool showBalloon(std::chrono::milliseconds timeout) override;
    bool removeIcon() override;
    void setBalloonAction(const QString& label, std::function<void()> invoked) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);

private:
    void askForActions();

    bool serverHasActions_ = false;
    QString actionLabel_;
    std::function<void()> actionInvoked_;
    QList<uint> noticesWithAction_; // the latest ones, by the server's id
    QIcon image_;
    QString tip_;
    QString balloonText_;
    QString balloonBody_; // markup escaped already
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

} // namespace nifcheck
