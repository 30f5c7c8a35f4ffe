#pragma once
// The notification icon: hidden until made visible, with the application icon
// as its image and the application title (at most 127 characters) as its tip.
// It carries a balloon text (at most 255 characters) that it shows on request
// without title and without an icon of its own, for 10000 ms. A refused
// removal throws ETrayIconException; a refused add, text or show is ignored.
// The icon is removed when the object is destroyed, whatever the answer.
// Its balloons can offer one action where the desktop has actions on notices.

#include "app/notification/NotificationBackEnd.h"

#include <QIcon>
#include <QString>
#include <memory>

namespace nifcheck {

class TTrayIcon {
public:
    static constexpr std::chrono::milliseconds BalloonTimeout{10000};

    // The icon on `backEnd`; without one, on the desktop's own notification facility.
    TTrayIcon(const QString& applicationTitle, const QIcon& applicationIcon,
              std::unique_ptr<NotificationBackEnd> backEnd = nullptr);
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    bool isVisible() const { return visible_; }
    // Adds or removes the icon; the value it already has changes nothing.
    // After a refused removal the icon still counts as visible.
    void setVisible(bool visible);

    // Keeps a new text with the icon; the text it already holds sends nothing.
    void setBalloonHint(const QString& text);
    // Keeps a second, smaller text shown under the balloon text where the desktop has one;
    // empty for none.
    void setBalloonBody(const QString& body) { backEnd_->setBalloonBody(body); }
    // Shows the kept text as a balloon.
    void ShowBalloonHint();
    // Balloons shown from now on offer the action `label`, which calls `invoked`.
    void setBalloonAction(const QString& label, std::function<void()> invoked)
    {
        backEnd_->setBalloonAction(label, std::move(invoked));
    }

private:
    const QIcon image_;
    const QString tip_;
    const std::unique_ptr<NotificationBackEnd> backEnd_;
    bool visible_ = false;
    QString balloonHint_;
};

} // namespace nifcheck
