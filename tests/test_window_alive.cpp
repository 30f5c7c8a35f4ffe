// The window while a lookup waits for a slow server on 127.0.0.1: it answers the
// window manager's ping and the accessibility interface, holds input back until the
// command has returned, and ends with exit code 0 when it is closed meanwhile.
#include "app/StartUp.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackServer::Answer;

const QString AccessKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString ValidNumber = QStringLiteral("123456789");
const QString Caption = QStringLiteral("Validar NIF's");
const QStringList& Labels = WindowDriver::Labels;
constexpr int WaitMs = 20'000; // bound of every wait for the window or the server

// X keysyms and modifier mask.
constexpr quint32 KeySpace = 0x20;
constexpr quint32 KeyTab = 0xff09;
constexpr quint32 KeyA = 0x61;
constexpr quint16 ControlMask = 0x04;

// The example answer, sent once the request has waited a few seconds.
Answer SlowExampleAnswer()
{
    Answer answer = ExampleAnswer();
    answer.pause = 3s;
    return answer;
}

QString hostOf(const LoopbackServer& server)
{
    return QStringLiteral("127.0.0.1:%1").arg(server.port());
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

class AliveWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(ExampleAnswerBody().isEmpty()); }

    NotificationRecorder recorder;
};

// A timer checks the window from inside the command's local event loop, while the
// server holds the first answer back.
TEST_F(AliveWindowTest, WhileALookupWaitsTheWindowAnswersTheDesktopAndHoldsInputBack)
{
    if (!onX11())
        GTEST_SKIP() << "the ping and the held-back keys go through an X server";
    LoopbackServer server({SlowExampleAnswer(), ExampleAnswer()});
    WindowDriver driver(Settings{hostOf(server), AccessKey});
    ASSERT_TRUE(driver.shown());
    TForm2& window = driver.window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    X11Client x11;
    if (!x11.manageWindows())
        GTEST_SKIP() << "a window manager runs on this X server";
    const auto windowId = quint32(window.winId());
    constexpr quint32 PingSerial = 4711;

    struct {
        bool probed = false;
        bool pong = false;
        qsizetype requests = 0;
        QStringList values; // of Edit2 and the six detail fields
        bool busyCursor = false;
    } whileWaiting;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (server.requests().isEmpty())
            return;
        whileWaiting.requests = std::max(whileWaiting.requests, server.requests().size());
        if (!whileWaiting.probed) {
            whileWaiting.probed = true;
            whileWaiting.values = driver.accessibleTexts(
                QStringList{"Edit2"} + WindowDriver::DetailFields, QAccessible::Value);
            const QCursor* cursor = QApplication::overrideCursor();
            whileWaiting.busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
            x11.sendPing(windowId, PingSerial);
            // A click delivered straight to the button, as an accessibility action is,
            // starts nothing.
            driver.click();
            // Keys through the X server wait in Qt's queue: the space bar on the focused
            // button, then Tab.
            x11.pressKey(windowId, KeySpace);
            x11.pressKey(windowId, KeyTab);
        }
        whileWaiting.pong = whileWaiting.pong || x11.pongArrived(PingSerial);
    });
    probe.start(20);
    driver.validate(ValidNumber);
    probe.stop();

    ASSERT_TRUE(whileWaiting.probed) << "no timer ran while the request waited";
    EXPECT_TRUE(whileWaiting.pong) << "no answer to the window manager's ping";
    EXPECT_EQ(whileWaiting.values, QStringList{"Valido"} + Labels);
    EXPECT_TRUE(whileWaiting.busyCursor);
    EXPECT_EQ(whileWaiting.requests, 1) << "a second lookup started during the first";
    EXPECT_EQ(driver.details(), ExampleDetails);

    // Then the held-back keys arrive in order: the space bar runs the command once
    // more, and Tab moves the focus on from the button once that has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.focusWidget() == window.findChild<QLineEdit*>("Edit4"); }, WaitMs));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(driver.details(), ExampleDetails);
    EXPECT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList());
}

// The application quits while the request waits for a server that never answers:
// the request is cancelled, nothing more is shown, and the event loop ends with 0.
TEST_F(AliveWindowTest, QuittingDuringALookupCancelsItAndEndsWithExitCodeZero)
{
    LoopbackServer server({Answer{.stall = true}});
    HttpSettings http;
    http.exchangeTimeout = 60s;
    TForm2* window = nullptr;
    QTimer::singleShot(0, [&] {
        auto* input = window->findChild<QLineEdit*>("Edit1");
        input->selectAll();
        QTest::keyClicks(input, ValidNumber);
        QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!server.requests().isEmpty() && window->isVisible())
            window->close();
    });
    closer.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    const int exitCode = RunMainWindow(*qApp, [&] {
        auto form = std::make_unique<TForm2>(Settings{hostOf(server), AccessKey}, nullptr, http);
        window = form.get();
        return form;
    });
    closer.stop(); // the window is gone

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_LT(elapsed.elapsed(), std::chrono::milliseconds(http.exchangeTimeout).count())
        << "the request was waited for, not cancelled";
    EXPECT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList()) << "quitting is no failed lookup";
}

// The real program, typed into through the X server; the window manager's close
// request arrives while the request waits. It is handled once the command has
// returned, and the program ends with exit code 0.
TEST_F(AliveWindowTest, ClosingTheWindowDuringALookupEndsTheProgramWithExitCodeZero)
{
    if (!onX11())
        GTEST_SKIP() << "the keys and the close request go through an X server";
    LoopbackServer server({SlowExampleAnswer()});
    QTemporaryDir configHome;
    ASSERT_TRUE(configHome.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NIFCHECK_LOOKUP_HOST", hostOf(server));
    environment.insert("NIFCHECK_ACCESS_KEY", AccessKey);
    environment.insert("XDG_CONFIG_HOME", configHome.path());
    environment.insert("XDG_STATE_HOME", configHome.path() + "/state");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(NIFCHECK_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted());

    X11Client x11;
    quint32 window = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (window = x11.findWindow(program.processId(), Caption)) != 0; }, WaitMs))
        << "the program's window did not appear";
    x11.focus(window);
    x11.pressKey(window, KeyA, ControlMask);
    for (const QChar digit : ValidNumber)
        x11.pressKey(window, digit.unicode());
    x11.pressKey(window, KeyTab);
    x11.pressKey(window, KeySpace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, WaitMs))
        << "the program sent no request";
    x11.requestClose(window);

    ASSERT_TRUE(program.waitForFinished(60'000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /?json=1&q=123456789&key="));
}

} // namespace

} // namespace nifcheck
