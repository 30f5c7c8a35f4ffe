/*
 * Remembers visibility and the last balloon text so that only changes reach the back-end, while
 * showing a balloon is passed on each time, even with the icon hidden.
 */
#include "app/notification/TTrayIcon.h"

#include "app/notification/DesktopNotificationBackEnd.h"
#include "app/notification/ETrayIconException.h"

namespace nifcheck {

namespace {

constexpr qsizetype MaxTipLength = 127;
constexpr qsizetype MaxBalloonTextLength = 255;

// The first `length` UTF-16 units of `text`, without half of a surrogate pair at the cut.
QString cut(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // A pair at units 126 and 127 cut to 127 leaves 126; `length` must be at least 1, since back()
    // needs a character.
    QString head = text.left(length);
    if (head.back().isHighSurrogate())
        head.chop(1);
    return head;
}

} // namespace

TTrayIcon::TTrayIcon(const QString& applicationTitle, const QIcon& applicationIcon,
                     std::unique_ptr<NotificationBackEnd> backEnd)
    : image_(applicationIcon), tip_(cut(applicationTitle, MaxTipLength)),
      backEnd_(backEnd ? std::move(backEnd) : std::make_unique<DesktopNotificationBackEnd>())
{
}

TTrayIcon::~TTrayIcon()
{
    // Not setVisible(false), whose exception would end the program if it left a destructor.
    if (visible_)
        backEnd_->removeIcon();
}

void TTrayIcon::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    if (visible) {
        backEnd_->addIcon(image_, tip_);
    } else if (!backEnd_->removeIcon()) {
        // Leaves before visible_ changes, so the destructor tries the removal again.
        throw ETrayIconException();
    }
    visible_ = visible;
}

void TTrayIcon::setBalloonHint(const QString& text)
{
    if (text == balloonHint_)
        return;
    // Kept uncut, so repeating a text over the limit still compares equal.
    balloonHint_ = text;
    backEnd_->setBalloonText(cut(text, MaxBalloonTextLength));
}

void TTrayIcon::ShowBalloonHint()
{
    backEnd_->showBalloon(BalloonTimeout);
}

} // namespace nifcheck
