// Lookups against servers that misbehave on purpose, through the real window: each
// ends in the failure notice with the labels, or in the details where the answer is
// one the program takes, and the same window then looks up a number as usual. No
// case holds on to memory or connections.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/TlsServer.h"
#include "tests/support/WindowDriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackServer::Answer;

const QString AccessKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString ValidNumber = QStringLiteral("123456789");
constexpr qint64 OneGibibyte = qint64(1) << 30;
// Short enough that the stalling cases end soon, long enough for a busy machine.
const HttpSettings ShortLimits{.connectTimeout = 2s, .exchangeTimeout = 4s, .trustedRootsFile = {}};

QList<Answer> times(int count, const Answer& one)
{
    return QList<Answer>(count, one);
}

Answer gibibyteBody(const QByteArray& head)
{
    return Answer{.bytes = head, .fillerBytes = OneGibibyte, .close = true};
}

QByteArray nested(const QByteArray& open, const QByteArray& inner, const QByteArray& close)
{
    constexpr int Levels = 1'000'000;
    return R"({"records":)" + open.repeated(Levels) + inner + close.repeated(Levels) + "}";
}

QByteArray setCookieStorm()
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    for (int i = 0; i < 5000; ++i)
        head += "Set-Cookie: c" + QByteArray::number(i) + "=" + QByteArray(8, 'v') + "; Path=/\r\n";
    return head;
}

struct HostileCase {
    const char* name;
    QList<Answer> answers; // played to the lookup under test, one per request
    // The details the lookup shows; none: it ends in the notice with the labels.
    std::optional<QStringList> details = std::nullopt;
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

class HostileServerFixture {
protected:
    static Settings settingsFor(quint16 port)
    {
        return {QStringLiteral("127.0.0.1:%1").arg(port), AccessKey};
    }

    // The summaries of the notices recorded so far.
    QStringList notices()
    {
        EXPECT_TRUE(recorder.waitForDelivery());
        return recorder.summaries();
    }

    // One lookup of the valid number and what it must show: the details, or the
    // notice and the labels.
    void expectLookup(WindowDriver& driver, const std::optional<QStringList>& details)
    {
        const qsizetype before = notices().size();
        driver.validate(ValidNumber);
        EXPECT_EQ(driver.verdict(), u"Valido");
        if (details) {
            EXPECT_EQ(driver.details(), *details);
            EXPECT_EQ(notices().mid(before), QStringList());
        } else {
            EXPECT_EQ(driver.details(), WindowDriver::Labels);
            EXPECT_EQ(notices().mid(before), QStringList{FailureNotice});
        }
    }

    NotificationRecorder recorder;
};

class HostileServerTest : public HostileServerFixture, public testing::TestWithParam<HostileCase> {
protected:
    // Qt opens a few descriptors of its own for the first window it shows and keeps
    // them for the run; they are there before any case counts.
    static void SetUpTestSuite() { WindowDriver(Settings{}).shown(); }

    void SetUp() override { ASSERT_FALSE(ExampleAnswerBody().isEmpty()); }
};

TEST_P(HostileServerTest, EndsInTheNoticeOrTheDetailsAndTheWindowGoesOn)
{
    const HostileCase& c = GetParam();
    const QStringList descriptorsBefore = OpenFileDescriptors();
    {
        LoopbackServer server(QList<Answer>{ExampleAnswer()} + c.answers + QList{ExampleAnswer()});
        WindowDriver driver(settingsFor(server.port()), ShortLimits);
        ASSERT_TRUE(driver.shown());
        expectLookup(driver, ExampleDetails);
        const qint64 residentBefore = ResidentBytes();

        expectLookup(driver, c.details);
        EXPECT_LT(PeakResidentBytes() - residentBefore, OneGibibyte / 2)
            << "the answer was kept in memory";

        expectLookup(driver, ExampleDetails);
        const QList<QByteArray> requests = server.requests();
        EXPECT_EQ(requests.size(), 2 + c.answers.size());
        for (const QByteArray& request : requests)
            EXPECT_LT(request.size(), 16 * 1024) << "a request grew with what the server sent";
    }
    // With the window and the server gone, every connection they opened is closed.
    EXPECT_TRUE(WaitForOpenFileDescriptorsAtMost(descriptorsBefore.size(), 5s))
        << "before: " << descriptorsBefore.join(' ').toStdString()
        << "\nafter: " << OpenFileDescriptors().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServerTest,
    testing::Values(
        HostileCase{"GibibyteAnnounced",
                    {gibibyteBody("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 1073741824\r\n\r\n")}},
        HostileCase{"GibibyteUntilTheConnectionCloses",
                    {gibibyteBody("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\n\r\n")}},
        HostileCase{"RedirectLoop", times(6, RedirectTo("/?json=1&q=123456789"))},
        HostileCase{"RedirectToFile", {RedirectTo("file:///etc/passwd")}},
        HostileCase{"RedirectToFtp", {RedirectTo("ftp://127.0.0.1/records.json")}},
        HostileCase{"RedirectToAnUnknownScheme", {RedirectTo("nifcheck-test://records")}},
        HostileCase{
            "SetCookieStorm", {AnswerOf(setCookieStorm(), ExampleAnswerBody())}, ExampleDetails},
        HostileCase{"HeaderLineOfMegabytes",
                    {AnswerOf("HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(4 << 20, 'p') + "\r\n",
                              ExampleAnswerBody())}},
        HostileCase{
            "HeaderLinesOfMegabytes",
            {AnswerOf("HTTP/1.1 200 OK\r\n" +
                          ("X-Padding: " + QByteArray(64 * 1024, 'p') + "\r\n").repeated(64),
                      ExampleAnswerBody())}},
        HostileCase{
            "OneByteASecond",
            {Answer{.bytes = LoopbackServer::response("HTTP/1.1 200 OK\r\n", ExampleAnswerBody()),
                    .pieceSize = 1,
                    .pause = 1s}}},
        HostileCase{"ClosedMidBody",
                    {Answer{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                     ExampleAnswerBody(),
                            .close = true}}},
        HostileCase{"ClosedInTheHeaders",
                    {Answer{.bytes = "HTTP/1.1 200 OK\r\nContent-Ty", .close = true}}},
        HostileCase{"InvalidUtf8AndNulInTheValues",
                    {JsonAnswer(QByteArray("{\"records\":{\"title\":\"A\xC3(B\xFF\",\"city\":\"X") +
                                QByteArray(1, '\0') +
                                "Y\",\"email\":\"\xED\xA0\x80\",\"phone\":\"\xF4\x90\x80\x80\","
                                "\"website\":\"\xC0\xAF\"}}")},
                    QStringList{"A\ufffd(B\ufffd", "", QStringLiteral("X") + QChar(0) + "Y",
                                "\ufffd\ufffd\ufffd", "\ufffd\ufffd\ufffd\ufffd", "\ufffd\ufffd"}},
        HostileCase{"NulBytesAroundTheJson",
                    {JsonAnswer(QByteArray("\0\0", 2) + ExampleAnswerBody())}},
        HostileCase{"BytesThatAreNoText", {JsonAnswer(QByteArray("\xFF\xFE\x00\xD8\x80", 5))}},
        HostileCase{"ArraysNestedAMillionDeep", {JsonAnswer(nested("[", "", "]"))}},
        HostileCase{"ObjectsNestedAMillionDeep", {JsonAnswer(nested("{\"a\":", "1", "}"))}},
        HostileCase{"UnclosedArraysAMillionDeep", {JsonAnswer(nested("[", "", ""))}}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

struct HttpsCase {
    const char* name;
    bool trustTheCertificate;
    std::optional<QStringList> details;
    friend void PrintTo(const HttpsCase& c, std::ostream* out) { *out << c.name; }
};

class HttpsTest : public HostileServerFixture, public testing::TestWithParam<HttpsCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(certificate.made())
            << "openssl req failed; see " << certificate.logFile().toStdString();
    }

    // `answer` as the https server's raw answer to "GET /`target`".
    void serve(const QString& target, const QByteArray& answer)
    {
        QFile file(files.filePath(target));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(answer);
    }

    HttpSettings limits() const
    {
        HttpSettings limits = ShortLimits;
        if (GetParam().trustTheCertificate)
            limits.trustedRootsFile = certificate.certificateFile();
        return limits;
    }

    TestCertificate certificate;
    QTemporaryDir files; // the https server's answers, one file each
};

// http -> https -> http: the lookup goes to the https server and comes back for the
// records; a certificate outside the trusted roots stops it at the https step.
TEST_P(HttpsTest, FollowsRedirectsBetweenHttpAndHttps)
{
    const HttpsCase& c = GetParam();
    // With -HTTP, s_server answers "GET /back" with the raw answer in the file "back".
    const TlsServer tls(certificate, {"-HTTP"}, files.path());
    ASSERT_TRUE(tls.started()) << "openssl s_server did not start; see "
                               << certificate.logFile().toStdString();
    LoopbackServer first(
        {RedirectTo("https://127.0.0.1:" + QByteArray::number(tls.port()) + "/back"),
         ExampleAnswer(), ExampleAnswer()});
    serve(QStringLiteral("back"), "HTTP/1.0 302 Found\r\nLocation: " + first.url() +
                                      "/?json=1&q=123456789\r\nContent-Length: 0\r\n\r\n");

    WindowDriver driver(settingsFor(first.port()), limits());
    ASSERT_TRUE(driver.shown());

    expectLookup(driver, c.details);
    expectLookup(driver, ExampleDetails);
    EXPECT_EQ(first.requests().size(), c.details ? 3 : 2);
}

// A host setting that names https (in any case) sends the lookup over TLS from the start,
// the key included: the details with a trusted certificate, the notice without one.
TEST_P(HttpsTest, LookupHostCanNameHttps)
{
    const TlsServer tls(certificate, {"-HTTP"}, files.path());
    ASSERT_TRUE(tls.started()) << "openssl s_server did not start; see "
                               << certificate.logFile().toStdString();
    // s_server takes everything after "GET /" up to the blank as the file's name.
    serve(QStringLiteral("?json=1&q=123456789&key=") + AccessKey,
          "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + ExampleAnswerBody());

    WindowDriver driver({QStringLiteral("HTTPS://127.0.0.1:%1").arg(tls.port()), AccessKey},
                        limits());
    ASSERT_TRUE(driver.shown());
    expectLookup(driver, GetParam().details);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpsTest,
                         testing::Values(HttpsCase{"TrustedCertificate", true, ExampleDetails},
                                         HttpsCase{"UntrustedCertificate", false, std::nullopt}),
                         [](const testing::TestParamInfo<HttpsCase>& info) {
                             return info.param.name;
                         });

} // namespace

} // namespace nifcheck
