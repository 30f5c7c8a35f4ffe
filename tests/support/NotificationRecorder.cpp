/*
 * Plays the notification service on a bus connection of its own and keeps what each Notify call
 * brought, with its image already decoded. The bus calls arrive through the event loop, so the
 * list grows only while that loop runs; waitForDelivery() runs it until the earlier calls are in.
 * The id that Notify returns is what invokeAction() later sends back in its signal.
 */
#include "tests/support/NotificationRecorder.h"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QTest>

#include <stdexcept>

namespace nifcheck {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// connectToBus() returns the existing connection when a name is already in use, so each recorder
// needs a new name to have a connection of its own.
QString uniqueConnectionName()
{
    static int count = 0;
    return QStringLiteral("notification-recorder-%1").arg(++count);
}

// The (iiibiiay) "image-data" hint as an image; null when it does not add up.
QImage imageFromHint(const QVariant& hint)
{
    // Qt leaves a structure it has no registered type for as a QDBusArgument. A missing hint is an
    // invalid variant and stops here too.
    if (hint.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const auto pixels = hint.value<QDBusArgument>();
    if (pixels.currentSignature() != QLatin1String("(iiibiiay)"))
        return {};
    int width = 0, height = 0, rowStride = 0, bitsPerSample = 0, channels = 0;
    bool hasAlpha = false;
    QByteArray data;
    pixels.beginStructure();
    pixels >> width >> height >> rowStride >> hasAlpha >> bitsPerSample >> channels >> data;
    pixels.endStructure();
    // Checks that the pixels cover what the header claims before QImage reads them. A 2 by 2 image
    // with alpha needs a row stride of at least 8 and, at 8, at least 16 bytes. The product is
    // taken in qsizetype, as it may not fit an int.
    if (width <= 0 || height <= 0 || bitsPerSample != 8 || channels != (hasAlpha ? 4 : 3) ||
        rowStride < width * channels || data.size() < qsizetype(rowStride) * height)
        return {};
    const QImage view(reinterpret_cast<const uchar*>(data.constData()), width, height, rowStride,
                      hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The view only points into `data`, which ends with this function; the copy owns its pixels.
    return view.copy();
}

} // namespace

NotificationRecorder::NotificationRecorder(bool announceActions)
    : announceActions_(announceActions), connection_(QDBusConnection::connectToBus(
                                             QDBusConnection::SessionBus, uniqueConnectionName()))
{
    if (!connection_.isConnected())
        throw std::runtime_error("notification recorder: no session bus (" +
                                 connection_.lastError().message().toStdString() + ")");
    // The object comes before the name, so a client that sees the service appear finds its object
    // there.
    if (!connection_.registerObject(Path, this, QDBusConnection::ExportAllSlots) ||
        !connection_.registerService(Service)) {
        // The destructor does not run when the constructor throws, so the named connection is
        // closed here.
        QDBusConnection::disconnectFromBus(connection_.name());
        throw std::runtime_error("notification recorder: cannot own " + Service.toStdString() +
                                 " on the session bus");
    }
}

NotificationRecorder::~NotificationRecorder()
{
    connection_.unregisterService(Service);
    connection_.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(connection_.name());
}

bool NotificationRecorder::waitForDelivery(std::chrono::milliseconds timeout)
{
    // The bus keeps the order of one connection's calls: when this call is
    // answered, every earlier one has reached the recorder.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        Service, Path, Service, QStringLiteral("GetServerInformation"));
    // The call must not block: the recorder answers it from this thread's event loop, which
    // qWaitFor() keeps running. It goes out on the shared session connection, because the order
    // holds only within one connection.
    const QDBusPendingCall answer =
        QDBusConnection::sessionBus().asyncCall(ping, int(timeout.count()));
    return QTest::qWaitFor([&] { return answer.isFinished(); }, int(timeout.count())) &&
           !answer.isError();
}

uint NotificationRecorder::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                  const QString& summary, const QString& body,
                                  const QStringList& actions, const QVariantMap& hints,
                                  int expireTimeout)
{
    notifications_.append({appName, replacesId, appIcon, summary, body, actions, hints,
                           expireTimeout,
                           imageFromHint(hints.value(QStringLiteral("image-data")))});
    // The size after appending is the 1-based place of the new record. A call with a replacesId is
    // also appended and gets a new id.
    return uint(notifications_.size());
}

// QtDBus sends the return value and then the three reference parameters as the four results of the
// call.
QString NotificationRecorder::GetServerInformation(QString& vendor, QString& version,
                                                   QString& specVersion)
{
    vendor = QStringLiteral("nifcheck tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification recorder");
}

QStringList NotificationRecorder::GetCapabilities()
{
    QStringList capabilities = {QStringLiteral("body")};
    if (announceActions_)
        capabilities << QStringLiteral("actions");
    return capabilities;
}

void NotificationRecorder::invokeAction(uint id, const QString& actionKey)
{
    // A signal without a destination reaches every client that listens for it. The id is not
    // checked against the recorded notices.
    QDBusMessage invoked =
        QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
    invoked << id << actionKey;
    connection_.send(invoked);
}

QStringList NotificationRecorder::summaries() const
{
    QStringList texts;
    for (const NotificationRecord& notification : notifications_)
        texts << notification.summary;
    return texts;
}

} // namespace nifcheck
