// The window of a program installed without its lookup module (this test program is built
// in a folder that has none beside it): the check works, and a lookup fails as any failed
// lookup does, with the notice and the labels, and without a request.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ModalBox.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/WindowDriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace nifcheck {

namespace {

TEST(WindowWithoutModule, ChecksAndFailsItsLookupsWithTheNotice)
{
    NotificationRecorder recorder;
    LoopbackServer server({ExampleAnswer()});
    WindowDriver driver(Settings{QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                 QStringLiteral("0123456789abcdef0123456789abcdef")});
    ASSERT_TRUE(driver.shown());

    driver.validate(QStringLiteral("123456780"));
    EXPECT_EQ(driver.verdict(), u"Invalido");
    for (int lookup = 0; lookup < 2; ++lookup) {
        driver.validate(QStringLiteral("123456789"));
        EXPECT_EQ(driver.verdict(), u"Valido");
        EXPECT_EQ(driver.details(), WindowDriver::Labels);
    }
    EXPECT_TRUE(recorder.waitForDelivery());
    EXPECT_EQ(recorder.summaries(), QStringList(2, FailureNotice));
    EXPECT_TRUE(server.requests().isEmpty());
}

// With the user's own settings there is an answer store to open too: the lookup still ends in
// the notice, now saying why, and no report box.
TEST(WindowWithoutModule, UsersSettingsGiveTheNoticeWithTheReason)
{
    const QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(name, QFile::encodeName(folders.filePath(QString::fromLatin1(name))).constData(), 1);
    NotificationRecorder recorder;
    LoopbackServer server({ExampleAnswer()});
    setenv("NIFCHECK_LOOKUP_HOST",
           QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1().constData(), 1);
    setenv("NIFCHECK_ACCESS_KEY", "0123456789abcdef0123456789abcdef", 1);
    WindowDriver driver;
    ASSERT_TRUE(driver.shown());
    const ModalBoxCloser closer;

    driver.validate(QStringLiteral("123456789"));
    EXPECT_EQ(driver.details(), WindowDriver::Labels);
    ASSERT_TRUE(recorder.waitForDelivery());
    ASSERT_EQ(recorder.notifications().size(), 1);
    EXPECT_EQ(recorder.notifications()[0].summary, FailureNotice);
    EXPECT_TRUE(recorder.notifications()[0].body.startsWith(
        QStringLiteral("O módulo de consulta não pode ser carregado: Cannot load ")))
        << recorder.notifications()[0].body.toStdString();
    EXPECT_FALSE(closer.seenOne());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace

} // namespace nifcheck
