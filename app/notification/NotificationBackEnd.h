#pragma once
// What the notification icon asks of the desktop: show an icon, keep a
// balloon text with it, show that text as a balloon, remove the icon.
// Each request reports whether the desktop accepted it. A balloon may carry one
// action, where the desktop offers actions on notices.

#include <QIcon>
#include <QString>
#include <chrono>
#include <functional>

namespace nifcheck {

class NotificationBackEnd {
public:
    virtual ~NotificationBackEnd() = default;

    // Shows the icon with `image` and the tip text `tip`.
    virtual bool addIcon(const QIcon& image, const QString& tip) = 0;
    // Keeps `text` as the balloon text; shows nothing yet.
    virtual bool setBalloonText(const QString& text) = 0;
    // Keeps `body` to show under the balloon text, as the notice's body; empty for none.
    // Back-ends without bodies show none.
    virtual void setBalloonBody(const QString& body) { (void)body; }
    // Shows the kept balloon text, without title and without an icon of its own.
    virtual bool showBalloon(std::chrono::milliseconds timeout) = 0;
    // Removes the icon; a balloon already shown stays.
    virtual bool removeIcon() = 0;
    // Balloons shown from now on offer the action `label`, which calls `invoked` on this
    // thread. Desktops without actions on notices show none.
    virtual void setBalloonAction(const QString& label, std::function<void()> invoked)
    {
        (void)label;
        (void)invoked;
    }
};

} // namespace nifcheck
