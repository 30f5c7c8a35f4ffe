// The window of a program installed without its lookup module (this test program is built
// in a folder that has none beside it): the check works, and a lookup fails as any failed
// lookup does, with the notice and the labels, and without a request.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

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

} // namespace

} // namespace nifcheck
