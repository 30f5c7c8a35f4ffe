// The notification icon where a system tray exists. Its own program, because
// Qt asks once per process whether there is a tray.
#include "app/notification/TTrayIcon.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/NotificationTrayHost.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace nifcheck {

// Failure messages show texts as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString Title = QStringLiteral("Nifcheck");
const QString Notice = QStringLiteral("Impossivel de Obter Dados Online!");
constexpr int WaitMs = 5000;

QIcon redIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// The title of the tool tip that the tray item at `service` shows; nothing
// when the item does not answer.
std::optional<QString> toolTipTitle(const QString& service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
    // The item may live on this thread, so the answer comes through the event loop.
    QDBusPendingReply<QDBusVariant> reply = QDBusConnection::sessionBus().asyncCall(get, WaitMs);
    if (!QTest::qWaitFor([&] { return reply.isFinished(); }, WaitMs) || reply.isError())
        return std::nullopt;
    // (sa(iiay)ss): icon name, icon pixmaps, title, description
    const auto toolTip = reply.value().variant().value<QDBusArgument>();
    QString iconName, title, description;
    toolTip.beginStructure();
    toolTip >> iconName;
    toolTip.beginArray();
    while (!toolTip.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        toolTip.beginStructure();
        toolTip >> width >> height >> pixels;
        toolTip.endStructure();
    }
    toolTip.endArray();
    toolTip >> title >> description;
    toolTip.endStructure();
    return title;
}

TEST(NotificationTrayTest, IconShowsTheTitleAndGoesWhileTheNoticeStays)
{
    NotificationTrayHost tray;
    NotificationRecorder recorder;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this platform has no system tray; run the tests under xvfb-run on xcb";

    TTrayIcon icon(Title, redIcon());
    icon.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.registeredItems().isEmpty(); }, WaitMs));
    const QString item = tray.registeredItems().front();
    EXPECT_EQ(toolTipTitle(item), Title);

    icon.setBalloonHint(Notice);
    icon.ShowBalloonHint();
    icon.setVisible(false);
    EXPECT_EQ(toolTipTitle(item), std::nullopt);
    ASSERT_TRUE(recorder.waitForDelivery());
    ASSERT_EQ(recorder.notifications().size(), 1);
    EXPECT_EQ(recorder.notifications().front().summary, Notice);
}

} // namespace

} // namespace nifcheck
