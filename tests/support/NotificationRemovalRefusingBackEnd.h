#pragma once
// The desktop back-end of the notification icon, except that every removal of
// the icon is refused: the one failure the desktop itself cannot be made to give.

#include "app/notification/DesktopNotificationBackEnd.h"

namespace nifcheck {

class NotificationRemovalRefusingBackEnd : public NotificationBackEnd {
public:
    bool addIcon(const QIcon& image, const QString& tip) override
    {
        return desktop_.addIcon(image, tip);
    }
    bool setBalloonText(const QString& text) override { return desktop_.setBalloonText(text); }
    bool showBalloon(std::chrono::milliseconds timeout) override
    {
        return desktop_.showBalloon(timeout);
    }
    bool removeIcon() override { return false; }

private:
    DesktopNotificationBackEnd desktop_;
};

} // namespace nifcheck
