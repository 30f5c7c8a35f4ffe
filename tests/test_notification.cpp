#include "app/notification/ETrayIconException.h"
#include "app/notification/TTrayIcon.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/NotificationRemovalRefusingBackEnd.h"

#include <QDBusConnectionInterface>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

namespace nifcheck {

// Failure messages show texts as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Title = QStringLiteral("Nifcheck");
const QString Notice = QStringLiteral("Impossivel de Obter Dados Online!");

// Four opaque colours in the corners of a 48 pixel square with a transparent
// centre, so that channel order, orientation and alpha show in what arrives.
QIcon cornerIcon()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 8, 8, Qt::red);
    painter.fillRect(40, 0, 8, 8, Qt::green);
    painter.fillRect(0, 40, 8, 8, Qt::blue);
    painter.fillRect(40, 40, 8, 8, Qt::white);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The notice as the lookup flow gives it.
void showNotice(TTrayIcon& icon, const QString& text)
{
    icon.setVisible(true);
    icon.setBalloonHint(text);
    icon.ShowBalloonHint();
    icon.setVisible(false);
}

class RecordedNotificationTest : public testing::Test {
protected:
    NotificationRecorder recorder;
};

TEST_F(RecordedNotificationTest, NoticeArrivesAsDesktopNotification)
{
    TTrayIcon icon(Title, cornerIcon());
    showNotice(icon, Notice);
    EXPECT_FALSE(icon.isVisible());
    // The recorder answers only from this thread's event loop: the notice did not wait for it.
    EXPECT_TRUE(recorder.notifications().isEmpty());

    ASSERT_TRUE(recorder.waitForDelivery());
    ASSERT_EQ(recorder.notifications().size(), 1);
    const NotificationRecord& n = recorder.notifications().front();
    EXPECT_EQ(n.appName, Title);
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, QStringLiteral("nifcheck"));
    EXPECT_EQ(n.summary, Notice);
    EXPECT_EQ(n.body, QString());
    EXPECT_TRUE(n.actions.isEmpty());
    EXPECT_EQ(n.expireTimeout, 10000);
    ASSERT_EQ(n.image.size(), QSize(48, 48));
    EXPECT_EQ(n.image.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(n.image.pixelColor(45, 2), QColor(Qt::green));
    EXPECT_EQ(n.image.pixelColor(2, 45), QColor(Qt::blue));
    EXPECT_EQ(n.image.pixelColor(45, 45), QColor(Qt::white));
    EXPECT_EQ(n.image.pixelColor(24, 24).alpha(), 0);
}

TEST_F(RecordedNotificationTest, EveryShowSendsTheKeptTextAndOnlyShowSends)
{
    TTrayIcon icon(Title, cornerIcon());
    showNotice(icon, Notice);
    showNotice(icon, Notice);
    icon.setVisible(true);
    icon.setBalloonHint(QStringLiteral("Outro texto"));
    ASSERT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList({Notice, Notice}));

    icon.ShowBalloonHint();
    ASSERT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList({Notice, Notice, QStringLiteral("Outro texto")}));
}

struct TextCase {
    QString title;
    QString text;
    QString appName;
    QString summary;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << "title of " << c.title.size() << " units, text of " << c.text.size() << " units";
}

class CutTextTest : public RecordedNotificationTest,
                    public testing::WithParamInterface<TextCase> {};

TEST_P(CutTextTest, TipAndBalloonTextKeepTheirLimits)
{
    const TextCase& c = GetParam();
    TTrayIcon icon(c.title, cornerIcon());
    showNotice(icon, c.text);
    ASSERT_TRUE(recorder.waitForDelivery());
    ASSERT_EQ(recorder.notifications().size(), 1);
    EXPECT_EQ(recorder.notifications().front().appName, c.appName);
    EXPECT_EQ(recorder.notifications().front().summary, c.summary);
}

const QString Smiley = QString::fromUtf16(u"\U0001F600");

INSTANTIATE_TEST_SUITE_P(
    Cases, CutTextTest,
    testing::Values(
        TextCase{QString(), Notice, QString(), Notice},
        TextCase{QStringLiteral("Ação"), QString::fromUtf16(u"Não há dados \u2713 ") + Smiley,
                 QStringLiteral("Ação"), QString::fromUtf16(u"Não há dados \u2713 ") + Smiley},
        TextCase{QString(127, u't'), QString(255, u'b'), QString(127, u't'), QString(255, u'b')},
        TextCase{QString(128, u't'), QString(256, u'b'), QString(127, u't'), QString(255, u'b')},
        // a character made of two UTF-16 units is never cut in half
        TextCase{QString(126, u't') + Smiley, QString(254, u'b') + Smiley, QString(126, u't'),
                 QString(254, u'b')},
        TextCase{QString(125, u't') + Smiley, QString(253, u'b') + Smiley,
                 QString(125, u't') + Smiley, QString(253, u'b') + Smiley}));

TEST(NotificationTest, WithoutServiceTheNoticeIsSkipped)
{
    {
        TTrayIcon icon(Title, cornerIcon());
        EXPECT_NO_THROW(showNotice(icon, Notice));
        EXPECT_FALSE(icon.isVisible());
    }
    // Nothing takes the notice, not even a notification daemon that the machine
    // has installed: the tests' bus starts no service on demand.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    EXPECT_FALSE(QTest::qWaitFor([&] { return bus->isServiceRegistered(Service).value(); }, 1000));
    EXPECT_FALSE(bus->activatableServiceNames().value().contains(Service));
    // A service that starts afterwards receives nothing left over.
    NotificationRecorder recorder;
    ASSERT_TRUE(recorder.waitForDelivery());
    EXPECT_TRUE(recorder.notifications().isEmpty());
}

TEST_F(RecordedNotificationTest, RefusedRemovalThrowsAfterTheNotice)
{
    TTrayIcon icon(Title, cornerIcon(), std::make_unique<NotificationRemovalRefusingBackEnd>());
    // A hidden icon asks for no removal.
    EXPECT_NO_THROW(icon.setVisible(false));

    icon.setVisible(true);
    icon.setBalloonHint(Notice);
    icon.ShowBalloonHint();
    try {
        icon.setVisible(false);
        ADD_FAILURE() << "the refused removal did not throw";
    } catch (const ETrayIconException& failure) {
        EXPECT_STREQ(failure.what(), "Cannot remove shell notification icon");
    }
    EXPECT_TRUE(icon.isVisible());
    ASSERT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList({Notice}));
    // Destroying the still visible icon ignores the refusal.
}

// The balloon's action goes along only where the server announces actions, and only
// its own key on one of its own notices calls it.
TEST(NotificationActionTest, ActionOnlyWhereAnnouncedAndOnlyForItsOwnNotice)
{
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "server with actions" : "server without actions");
        NotificationRecorder recorder(announced);
        int invoked = 0;
        TTrayIcon icon(Title, cornerIcon());
        icon.setBalloonAction(QStringLiteral("Configurar"), [&] { ++invoked; });
        ASSERT_TRUE(recorder.waitForDelivery()); // the capabilities have been asked
        showNotice(icon, Notice);
        ASSERT_TRUE(recorder.waitForDelivery());
        ASSERT_EQ(recorder.notifications().size(), 1);
        const QStringList actions = recorder.notifications()[0].actions;
        if (!announced) {
            EXPECT_TRUE(actions.isEmpty());
            continue;
        }
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[1], QStringLiteral("Configurar"));
        recorder.invokeAction(2, actions[0]); // a notice of another program
        recorder.invokeAction(1, QStringLiteral("default"));
        recorder.invokeAction(1, actions[0]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return invoked > 0; }, 5000));
        ASSERT_TRUE(recorder.waitForDelivery());
        EXPECT_EQ(invoked, 1);
    }
}

} // namespace

} // namespace nifcheck
