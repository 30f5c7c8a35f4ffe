// A thousand lookups in one window, successes and failures mixed, leave the process
// as they found it: the heap in use and the open descriptors after lookup 1000 are
// those after lookup 100, so no curl, PCRE2 or D-Bus handle (nor any answer) stays
// behind per lookup. Sanitizer builds check the heap with LeakSanitizer instead.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/WindowDriver.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackServer::Answer;

constexpr int Lookups = 1000;
constexpr int Batch = 100;
// A handle or an answer kept per lookup would add well over this in 900 lookups.
constexpr qint64 HeapTolerance = 512 * 1024;

const QByteArray Records = R"({"result":"success","records":{"123456789":{"title":"Exemplo, Lda",)"
                           R"("address":"Rua Nova 1","city":"Lisboa","contacts":{"email":"",)"
                           R"("phone":"210000000","website":"exemplo.pt"}}}})";
const QStringList Details = {"Exemplo, Lda", "Rua Nova 1", "Lisboa", "", "210000000", "exemplo.pt"};

// One round of six lookups; the server plays these answers in turn, round after round.
const QList<Answer> RoundAnswers = {
    AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", Records),
    AnswerOf("HTTP/1.1 500 Internal Server Error\r\n", "oops"),
    AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "<html><body>x</body></html>"),
    RedirectTo("/?json=1&q=123456789"),
    AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=iso-8859-1\r\n", Records),
    Answer{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Records, .close = true},
    AnswerOf("HTTP/1.1 200 OK\r\nSet-Cookie: visit=abc; Path=/\r\n", Records),
};
constexpr int RoundLength = 6;
static_assert(Batch % RoundLength == Lookups % RoundLength);
// The lookups of a round that end in the notice: 500, the HTML page, the cut body.
bool failsInItsRound(int lookup)
{
    const int place = lookup % RoundLength;
    return place == 1 || place == 2 || place == 4;
}

struct Snapshot {
    qint64 heapBytes;
    qsizetype descriptors;
};

TEST(MemoryTest, AThousandLookupsInOneWindowDoNotGrowTheProcess)
{
    LoopbackServer server(RoundAnswers, LoopbackServer::WhenDone::Cycle);
    WindowDriver driver({QStringLiteral("127.0.0.1:%1").arg(server.port()),
                         QStringLiteral("0123456789abcdef0123456789abcdef")},
                        {.connectTimeout = 5s, .exchangeTimeout = 10s, .trustedRootsFile = {}});
    ASSERT_TRUE(driver.shown());
    // Lookup 0. The number is typed once: each keystroke would add to the input
    // field's undo history.
    driver.validate(QStringLiteral("123456789"));
    ASSERT_EQ(driver.details(), Details);

    Snapshot afterLookup100{};
    for (int first = 1; first <= Lookups; first += Batch) {
        // A fresh recorder per batch: its own list of notices is not the window's memory.
        std::optional<NotificationRecorder> recorder(std::in_place);
        int failures = 0;
        for (int lookup = first; lookup < first + Batch; ++lookup) {
            driver.click();
            const bool failed = driver.details() == WindowDriver::Labels;
            ASSERT_EQ(failed, failsInItsRound(lookup)) << "lookup " << lookup;
            if (!failed) {
                ASSERT_EQ(driver.details(), Details) << "lookup " << lookup;
            }
            failures += failed;
            QTest::qWait(0); // the window's event loop runs between two clicks
        }
        ASSERT_TRUE(recorder->waitForDelivery());
        EXPECT_EQ(recorder->notifications().size(), failures);
        recorder.reset();
        server.forgetRequests();
        QTest::qWait(50); // the server notices connections the client has closed

        if (first == 1)
            afterLookup100 = {HeapBytesInUse(), OpenFileDescriptors().size()};
    }
    // Lookups 100 and 1000 stand at the same place of a round: the same connections are open.
    EXPECT_LT(HeapBytesInUse() - afterLookup100.heapBytes, HeapTolerance);
    EXPECT_TRUE(WaitForOpenFileDescriptorsAtMost(afterLookup100.descriptors, 5s))
        << OpenFileDescriptors().size() << " open, " << afterLookup100.descriptors << " before";
}

} // namespace

} // namespace nifcheck
