#pragma once
// The notification icon on a Linux desktop. The balloon is a desktop
// notification sent to org.freedesktop.Notifications on the session bus:
// named after the icon's tip, with the application icon, the balloon text as
// its summary, an empty body and no actions. It is sent without waiting for
// an answer and outlives the icon. Where a system tray exists, the icon itself
// is a QSystemTrayIcon; without a tray the add is refused. Without a bus or a
// notification service the balloon is lost silently.

#include "NotificationBackEnd.h"

#include <memory>

class QSystemTrayIcon;

class DesktopNotificationBackEnd : public NotificationBackEnd {
public:
    DesktopNotificationBackEnd();
    ~DesktopNotificationBackEnd() override;

    bool addIcon(const QIcon& image, const QString& tip) override;
    bool setBalloonText(const QString& text) override;
    bool showBalloon(std::chrono::milliseconds timeout) override;
    bool removeIcon() override;

private:
    QIcon image_;
    QString tip_;
    QString balloonText_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};
