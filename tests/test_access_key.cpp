// The access key stays a secret on every road a lookup can fail by: it is in no
// failure's message, no notice, no message box, and nothing the process prints or
// logs through Qt while the failures happen (standard output and error are caught
// in a file for each test, every Qt logging category switched on).
#include "lookup/api/ERESTException.h"
#include "lookup/json/TJson.h"
#include "lookup/settings/Settings.h"
#include "module/http/TRESTClient.h"
#include "module/http/TRESTRequest.h"
#include "module/http/TRESTResponse.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ModalBox.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/NotificationRemovalRefusingBackEnd.h"
#include "tests/support/WindowDriver.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackServer::Answer;

const QString Key = QStringLiteral("7e57ac1d7e57ac1d7e57ac1d7e57ac1d");
const QString ValidNumber = QStringLiteral("123456789");
// Bounds the cases in which the server stalls, so that each fails after seconds.
const HttpSettings ShortLimits{.connectTimeout = 2s, .exchangeTimeout = 2s, .trustedRootsFile = {}};
// Written to the capture by two routes at the start of each test and counted at its end.
const char* const Marker = "output-capture-marker";

// Ignores case, so a key printed in capitals is found as well.
bool holdsKey(const QString& text)
{
    return text.contains(Key, Qt::CaseInsensitive);
}

// The text with the key masked, for diagnostics.
std::string masked(QString text)
{
    return text.replace(Key, QStringLiteral("<key>"), Qt::CaseInsensitive).toStdString();
}

// Goes to stderr through stdio, so that Qt's messages land in the captured file whatever Qt's
// default handler would do with them.
void writeQtMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", context.category ? context.category : "default",
                 message.toLocal8Bit().constData());
}

// Standard output and error of the process go into a file, and every Qt message
// category is on and written there, until `finish` puts everything back.
class OutputCapture {
public:
    OutputCapture()
    {
        // Text still buffered from before the capture would otherwise be written into the file
        // later on.
        flushAll();
        savedOutput_ = dup(STDOUT_FILENO);
        savedError_ = dup(STDERR_FILENO);
        if (file_ && savedOutput_ >= 0 && savedError_ >= 0) {
            // Both descriptors share the temporary file's single position, so output and error
            // follow each other instead of overwriting one another.
            dup2(fileno(file_), STDOUT_FILENO);
            dup2(fileno(file_), STDERR_FILENO);
        }
        previousHandler_ = qInstallMessageHandler(writeQtMessage);
        QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    ~OutputCapture() { finish(); }

    // Ends the capture; everything written meanwhile.
    QByteArray finish()
    {
        // A null file_ marks a capture that has ended; the destructor's call after an explicit
        // finish() does nothing.
        if (!file_)
            return {};
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previousHandler_);
        // Has to come before the descriptors are restored: text still buffered here belongs to the
        // capture and would otherwise reach the real output unchecked.
        flushAll();
        dup2(savedOutput_, STDOUT_FILENO);
        dup2(savedError_, STDERR_FILENO);
        close(savedOutput_);
        close(savedError_);
        QByteArray text;
        // The writes through the duplicated descriptors moved the position they share with file_
        // to the end, so reading has to start over from the beginning.
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, qsizetype(n));
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        // With a null argument fflush writes out every open output stream, stdout and stderr
        // included.
        std::fflush(nullptr);
    }

    std::FILE* file_ = std::tmpfile();
    int savedOutput_ = -1;
    int savedError_ = -1;
    QtMessageHandler previousHandler_ = nullptr;
};

// A way for a lookup to fail, as the answers the server plays to it; none: nothing
// listens on the lookup host's port.
struct FailingLookup {
    const char* name;
    std::optional<QList<Answer>> answers;
};

std::vector<FailingLookup> failingLookups()
{
    // An https address on a port without a listener, for the case where only the redirect's target
    // fails.
    const QByteArray refusedHttps =
        "https://127.0.0.1:" + QByteArray::number(LoopbackServer::closedPort()) + "/";
    // The cases fail at different stages, from the connection to the content. The body closed
    // early promises 99 bytes and holds one; the one beyond the bound asks for 64 << 20 =
    // 67,108,864 filler bytes; the nested one opens 100,000 arrays and closes none.
    return {
        {"connection refused", std::nullopt},
        {"no answer in time", QList{Answer{.bytes = "HTTP/1.1 200 OK\r\n", .stall = true}}},
        {"garbage instead of a status line", QList{Answer{.bytes = "SSH-2.0-x\r\n\r\n"}}},
        {"closed in the headers", QList{Answer{.bytes = "HTTP/1.1 200 OK\r\nX-", .close = true}}},
        {"closed mid-body",
         QList{Answer{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{", .close = true}}},
        {"body beyond the bound",
         QList{Answer{.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                      .fillerBytes = 64 << 20,
                      .close = true}}},
        {"redirect loop", QList<Answer>(6, RedirectTo("/?json=1&q=123456789"))},
        {"redirect to another scheme", QList{RedirectTo("file:///etc/passwd")}},
        {"redirect to an unreadable address", QList{RedirectTo("http://[::1/")}},
        {"redirect to https where nothing listens", QList{RedirectTo(refusedHttps)}},
        {"unknown charset on a 3xx answer",
         QList{AnswerOf("HTTP/1.1 399 Odd\r\nContent-Type: text/plain; charset=x-nifcheck\r\n",
                        "body")}},
        {"status 500", QList{AnswerOf("HTTP/1.1 500 Internal Server Error\r\n", "oops")}},
        {"status 503", QList{AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "")}},
        {"status 404", QList{AnswerOf("HTTP/1.1 404 Not Found\r\n", "<html></html>")}},
        {"status 401", QList{AnswerOf("HTTP/1.1 401 Unauthorized\r\n", R"({"error":"key"})")}},
        {"HTML page", QList{AnswerOf("HTTP/1.1 200 OK\r\n", "<html><body>x</body></html>")}},
        {"JSON without records", QList{AnswerOf("HTTP/1.1 200 OK\r\n", R"({"result":"error"})")}},
        {"JSON nested too deeply",
         QList{AnswerOf("HTTP/1.1 200 OK\r\n", "{\"records\":" + QByteArray(100000, '[') + "}")}},
        {"empty body", QList{AnswerOf("HTTP/1.1 200 OK\r\n", "")}},
    };
}

// Wraps each test in a capture: SetUp starts it and plants the markers, TearDown ends it and
// searches what was caught. A derived fixture that overrides either one has to call it too, or its
// output goes unchecked.
class AccessKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture.emplace();
        // One marker goes through stdio and one through Qt's logging, so the count of 2 in
        // TearDown proves that both routes reached the file. Without that proof, a capture that
        // caught nothing would pass the key check.
        std::fprintf(stderr, "%s\n", Marker);
        qWarning("%s", Marker);
    }

    void TearDown() override
    {
        if (!capture)
            return;
        // Ending the capture first puts the real output back, so that failures of the checks below
        // are shown.
        const QString output = QString::fromLocal8Bit(capture->finish());
        EXPECT_EQ(output.count(QLatin1StringView(Marker)), 2) << "the capture missed output";
        EXPECT_FALSE(holdsKey(output));
        // Failures reported during the test went into the file with everything else and would be
        // lost unless printed again here.
        if (HasFailure()) // the failures reported while the output was caught, among the rest
            std::cout << "caught output, key masked:\n" << masked(output) << std::flush;
    }

    // Every text a failure of this lookup carries: the messages of what Execute and
    // the records text throw.
    static QStringList failureTexts(const FailingLookup& lookup)
    {
        std::optional<LoopbackServer> server;
        if (lookup.answers)
            server.emplace(*lookup.answers);
        // Without a server the port is one with no listener, which makes the connection itself
        // fail.
        const quint16 port = server ? server->port() : LoopbackServer::closedPort();
        TRESTClient client(ShortLimits);
        client.setBaseURL(QStringLiteral("http://127.0.0.1:%1/?json=1&q=").arg(port) + ValidNumber);
        TRESTResponse response;
        TRESTRequest request(client, response, Key);
        QStringList texts;
        try {
            // The first exception leaves the block, so a lookup adds at most one text, whether
            // Execute or the formatting of its answer throws. An empty list means that nothing
            // failed.
            request.Execute();
            TJson::Format(response.JSONValue());
        } catch (const std::exception& failure) {
            texts << QString::fromUtf8(failure.what());
        }
        return texts;
    }

    std::optional<OutputCapture> capture;
};

TEST_F(AccessKeyTest, NoFailureMessageHoldsTheKey)
{
    for (const FailingLookup& lookup : failingLookups()) {
        SCOPED_TRACE(lookup.name);
        const QStringList texts = failureTexts(lookup);
        // Stops this test when nothing was thrown, because the next lines read texts[0].
        ASSERT_EQ(texts.size(), 1) << "the lookup did not fail";
        // An empty message would pass the key check without showing anything.
        EXPECT_FALSE(texts[0].isEmpty());
        EXPECT_FALSE(holdsKey(texts[0])) << masked(texts[0]);
    }
}

// Every text of a notice: its fields and the string forms of its hints.
QStringList noticeTexts(const NotificationRecord& notice)
{
    QStringList texts = {notice.appName, notice.appIcon, notice.summary, notice.body};
    texts += notice.actions;
    // Hint names are searched as well as values; a value that has no string form adds an empty
    // text.
    for (auto hint = notice.hints.begin(); hint != notice.hints.end(); ++hint)
        texts << hint.key() << hint.value().toString();
    return texts;
}

// Adds a real window to the capture of the base class, so what the process prints while windows
// and boxes are open is searched in TearDown too.
class AccessKeyWindowTest : public AccessKeyTest {
protected:
    // The settings as start-up reads them from the user's settings file.
    Settings settingsFromFile(const QString& host)
    {
        EXPECT_TRUE(configuration.isValid());
        // Points the configuration lookup at the scratch folder; the two variables are removed so
        // that host and key come from the file alone.
        qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
        qunsetenv("NIFCHECK_LOOKUP_HOST");
        qunsetenv("NIFCHECK_ACCESS_KEY");
        QSettings file(configuration.filePath(QStringLiteral("nifcheck/nifcheck.conf")),
                       QSettings::IniFormat);
        file.setValue(QStringLiteral("LookupHost"), host);
        file.setValue(QStringLiteral("AccessKey"), Key);
        // Writes the values to disk now, before ReadSettings reads the file.
        file.sync();
        const Settings settings = ReadSettings();
        // Shows that the key really is in use; if it were not, every later check for its absence
        // would pass for no reason.
        EXPECT_EQ(settings.AccessKey, Key);
        return settings;
    }

    // Clicks "Validar NIF" and returns the report box it opened.
    static std::optional<SeenBox> reportBoxOf(WindowDriver& driver, const QString& number)
    {
        // Made before the click so that it is already in place if the box opens while validate()
        // is still running.
        ModalBoxCloser closer;
        driver.validate(number);
        if (!QTest::qWaitFor([&] { return closer.seenOne(); }, 10000))
            return std::nullopt;
        return closer.seen();
    }

    QTemporaryDir configuration;
    // Gathers the notices of all windows a test opens, so they can be counted and searched
    // together after the loop.
    NotificationRecorder recorder;
};

// Covers both ways a failure reaches the user: first every failing lookup with its notice, then
// two situations that end in a report box.
TEST_F(AccessKeyWindowTest, NoNoticeOrBoxHoldsTheKey)
{
    int lookups = 0;
    for (const FailingLookup& lookup : failingLookups()) {
        SCOPED_TRACE(lookup.name);
        std::optional<LoopbackServer> server;
        if (lookup.answers)
            server.emplace(*lookup.answers);
        const quint16 port = server ? server->port() : LoopbackServer::closedPort();
        WindowDriver driver(settingsFromFile(QStringLiteral("127.0.0.1:%1").arg(port)),
                            ShortLimits);
        ASSERT_TRUE(driver.shown());
        driver.validate(ValidNumber);
        // The fields still show their labels, so no record was filled in.
        EXPECT_EQ(driver.details(), WindowDriver::Labels) << "the lookup did not fail";
        ++lookups;
    }
    ASSERT_TRUE(recorder.waitForDelivery());
    // One notice for each failed lookup: a missing one would leave its text unsearched, and the
    // loop below would not reveal it.
    EXPECT_EQ(recorder.notifications().size(), lookups);
    for (const NotificationRecord& notice : recorder.notifications())
        for (const QString& text : noticeTexts(notice))
            EXPECT_FALSE(holdsKey(text)) << masked(text);

    // Declared outside the loop so that it still listens when the second report runs its lookup.
    LoopbackServer htmlPage({AnswerOf("HTTP/1.1 200 OK\r\n", "<html></html>")});
    const struct {
        const char* what;
        QString host;
        bool refuseIconRemoval;
    } reports[] = {
        {"empty host", QString(), false},
        {"refused icon removal", QStringLiteral("127.0.0.1:%1").arg(htmlPage.port()), true},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.what);
        std::unique_ptr<NotificationBackEnd> notifications;
        // In the other case the pointer stays null, as it does for the windows opened in the first
        // loop.
        if (report.refuseIconRemoval)
            notifications = std::make_unique<NotificationRemovalRefusingBackEnd>();
        WindowDriver driver(settingsFromFile(report.host), ShortLimits, std::move(notifications));
        ASSERT_TRUE(driver.shown());
        const std::optional<SeenBox> box = reportBoxOf(driver, ValidNumber);
        // Ends the test when no box was seen in time, since the checks below read its contents.
        ASSERT_TRUE(box) << "no report box";
        EXPECT_FALSE(box->text.isEmpty());
        EXPECT_FALSE(holdsKey(box->title + box->text)) << masked(box->title + box->text);
    }
}

} // namespace

} // namespace nifcheck
