/*
 * Shows notices through the desktop's notification service on the session bus, and a tray icon
 * where there is a tray. The icon, tip, texts and action are stored by their setters and read when
 * showBalloon sends the notice, so they must be set before it. Calls to the service do not block:
 * replies arrive later through the event loop and update whether the server offers actions and
 * which notice ids are ours. A click on the action comes back as a bus signal and is matched
 * against those ids.
 */
#include "app/notification/DesktopNotificationBackEnd.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <optional>

namespace nifcheck {

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
// The name under which an installed program finds its icon in the icon theme.
const QString IconThemeName = QStringLiteral("nifcheck");
// The size of the pixels sent along, one of the application icon's own sizes.
constexpr QSize ImageSize(48, 48);
const QString ActionKey = QStringLiteral("settings");
// How many of the latest notices still answer their action.
constexpr qsizetype RememberedNotices = 8;

// The icon's pixels as the "image-data" hint, (iiibiiay): width, height, row
// stride, alpha, bits per sample, channels, RGBA bytes. It shows the icon also
// when the program is not installed in the icon theme.
std::optional<QVariant> imageDataHint(const QIcon& icon)
{
    if (icon.isNull())
        return std::nullopt;
    // The ratio 1.0 keeps the pixmap within 48 by 48 real pixels on a scaled screen too. RGBA8888
    // fixes the byte order that the hint needs, whatever the machine's own order.
    const QImage image =
        icon.pixmap(ImageSize, 1.0).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return std::nullopt;
    QDBusArgument pixels;
    pixels.beginStructure();
    // The order and types of these values make up the signature, hence the cast of the stride to
    // int. A 48 by 48 image has a stride of 192 and 9216 bytes, which QByteArray copies, as
    // `image` ends with this function.
    pixels << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
           << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    pixels.endStructure();
    return QVariant::fromValue(pixels);
}

} // namespace

DesktopNotificationBackEnd::DesktopNotificationBackEnd()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed once for the object's lifetime; the signal names the notice only by its id, so
    // onActionInvoked sorts out which ones count.
    bus.connect(NotificationService, NotificationPath, NotificationService,
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    askForActions();
}

DesktopNotificationBackEnd::~DesktopNotificationBackEnd() = default;

// Image and tip are stored before the tray is checked, because showBalloon sends both even when
// there is no tray and this returns false.
bool DesktopNotificationBackEnd::addIcon(const QIcon& image, const QString& tip)
{
    image_ = image;
    tip_ = tip;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    trayIcon_ = std::make_unique<QSystemTrayIcon>(image);
    trayIcon_->setToolTip(tip);
    trayIcon_->show();
    return true;
}

bool DesktopNotificationBackEnd::setBalloonText(const QString& text)
{
    balloonText_ = text;
    return true;
}

void DesktopNotificationBackEnd::setBalloonBody(const QString& body)
{
    balloonBody_ = body;
}

bool DesktopNotificationBackEnd::showBalloon(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QVariantMap hints;
    if (const auto pixels = imageDataHint(image_))
        hints.insert(QStringLiteral("image-data"), *pixels);
    QDBusMessage notify = QDBusMessage::createMethodCall(
        NotificationService, NotificationPath, NotificationService, QStringLiteral("Notify"));
    // The button is offered only if the server has said that it supports actions and a callback is
    // set. Until the first reply to askForActions has been handled, notices go out without it.
    const bool withAction = serverHasActions_ && actionInvoked_;
    const QStringList actions = withAction ? QStringList{ActionKey, actionLabel_} : QStringList();
    // The arguments follow the order of Notify: the tip stands as the application name, and 0u
    // asks for a new notice instead of replacing an earlier one.
    notify << tip_ << 0u << IconThemeName << balloonText_ << balloonBody_ << actions << hints
           << int(timeout.count());
    // The call is sent at once; its reply, the notice's id, comes later if at all.
    const QDBusPendingCall sent = bus.asyncCall(notify);
    // Only an error known at once counts as failure. True means that the call was handed over, not
    // that the notice was displayed.
    if (sent.isFinished() && sent.isError())
        return false;
    if (withAction) {
        // The id is needed only to recognise a later click, so a notice without an action gets no
        // watcher.
        auto* watcher = new QDBusPendingCallWatcher(sent, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            const QDBusPendingReply<uint> id = *watcher;
            if (id.isValid()) {
                noticesWithAction_.append(id.value());
                // The oldest id goes first: once a ninth is added, the first notice no longer
                // answers its action.
                if (noticesWithAction_.size() > RememberedNotices)
                    noticesWithAction_.removeFirst();
            }
            watcher->deleteLater();
        });
    }
    // Asked again after each notice sent, so that the next one follows the server then running;
    // this notice used the previous answer.
    askForActions();
    return true;
}

void DesktopNotificationBackEnd::setBalloonAction(const QString& label,
                                                  std::function<void()> invoked)
{
    actionLabel_ = label;
    actionInvoked_ = std::move(invoked);
}

void DesktopNotificationBackEnd::askForActions()
{
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(NotificationService, NotificationPath, NotificationService,
                                       QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // An error reply counts as no support, so the next notice is sent without a button.
        serverHasActions_ =
            capabilities.isValid() && capabilities.value().contains(QStringLiteral("actions"));
        watcher->deleteLater();
    });
}

void DesktopNotificationBackEnd::onActionInvoked(uint id, const QString& actionKey)
{
    // The signal may concern another program's notice, so the id must be a remembered one. The
    // callback run is the one set last, also for an older notice.
    if (actionKey == ActionKey && noticesWithAction_.contains(id) && actionInvoked_)
        actionInvoked_();
}

bool DesktopNotificationBackEnd::removeIcon()
{
    // Only the tray icon goes. The remembered ids and the callback stay, so a notice still on
    // screen can answer its action.
    trayIcon_.reset();
    return true;
}

} // namespace nifcheck
