// `nifcheck-cli lookup` as a shell runs it: the real program against scripted lookup
// services on 127.0.0.1, with a scratch configuration folder. Whatever happens, the
// access key is in nothing it prints.
#include "CliRun.h"
#include "ExampleLookup.h"
#include "LoopbackServer.h"
#include "RoutedLookupServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackServer::Answer;
using Route = RoutedLookupServer::Route;

const QByteArray Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";
const QByteArray ClosedHost = "127.0.0.1:" + QByteArray::number(LoopbackServer::closedPort());
const QByteArray Unreachable =
    "REST request failed: Execution of request terminated with unknown error";
const QByteArray Status503 = "HTTP/1.1 503 Service Unavailable";

// The TSV line of a number whose details are `details`.
QByteArray okLine(const QByteArray& number, const QStringList& details)
{
    return number + "\tok\t" + details.join(u'\t').toUtf8() + '\n';
}

// An answer whose records hold only a title.
Answer titleAnswer(const QByteArray& title)
{
    return JsonAnswer(R"({"records":{"a":{"title":")" + title + R"("}}})");
}

Route routeTo(const Answer& answer, std::chrono::milliseconds delay = 0ms)
{
    return Route{answer.bytes, delay};
}

std::string shown(const QByteArray& bytes)
{
    return QByteArray(bytes).replace(Key, "<key>").toStdString();
}

class CliLookupTest : public testing::Test {
protected:
    // nifcheck-cli lookup with the lookup host `host` and the key in its environment.
    CliRun lookup(const QByteArray& host, const QStringList& arguments,
                  const QByteArray& input = {}, const std::function<void()>& inChild = {})
    {
        QProcessEnvironment environment = cliEnvironment(configHome.path());
        environment.insert(QStringLiteral("NIFCHECK_LOOKUP_HOST"), QString::fromLatin1(host));
        environment.insert(QStringLiteral("NIFCHECK_ACCESS_KEY"), QString::fromLatin1(Key));
        return checked(
            runCli(QStringList{QStringLiteral("lookup")} + arguments, input, environment, inChild));
    }

    static CliRun checked(CliRun run)
    {
        EXPECT_FALSE(run.output.contains(Key)) << shown(run.output);
        EXPECT_FALSE(run.errors.contains(Key)) << shown(run.errors);
        return run;
    }

    QTemporaryDir configHome;
};

TEST_F(CliLookupTest, ValidNumberPrintsTheSixDetailsTheWindowShows)
{
    const LoopbackServer server({ExampleAnswer()});
    const CliRun run = lookup(server.url().mid(7), {QStringLiteral("123456789")});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, okLine("123456789", ExampleDetails));
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /?json=1&q=123456789&key=" + Key + " "));
}

TEST_F(CliLookupTest, FailurePrintsItsOwnMessage)
{
    struct Case {
        const char* name;
        std::optional<Answer> answer; // none: nothing listens
        QByteArray message;
    };
    const Case cases[] = {
        {"connection refused", std::nullopt, Unreachable},
        {"status 503", AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "busy"), Status503},
        {"JSON without records", JsonAnswer(R"({"result":"error"})"),
         "The answer holds no records."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoopbackServer> server;
        if (c.answer)
            server.emplace(QList{*c.answer});
        const CliRun run =
            lookup(server ? server->url().mid(7) : ClosedHost, {QStringLiteral("123456789")});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.output, "123456789\tfailed\t" + c.message + '\n');
        EXPECT_EQ(run.errors, "");
    }
}

TEST_F(CliLookupTest, InvalidNumbersAreReportedWithoutARequest)
{
    const LoopbackServer server({});
    const QStringList numbers = {
        QStringLiteral("123456780"),  // wrong check digit
        QStringLiteral("12345678"),   // eight digits
        QStringLiteral("400000000"),  // a first digit that is not issued
        QStringLiteral(" 123456789"), // as typed: the blank counts
        QStringLiteral("１２３４５６７８９"), QString(),
    };
    const CliRun run = lookup(server.url().mid(7), numbers);

    EXPECT_EQ(run.exitCode, 1);
    QByteArray expected;
    for (const QString& number : numbers)
        expected += number.toUtf8() + "\tinvalid\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(CliLookupTest, ExitStatusTellsTheWorstOutcome)
{
    const RoutedLookupServer server({
        {"123456789", routeTo(ExampleAnswer())},
        {"500000000", routeTo(AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", ""))},
    });
    const struct {
        QStringList numbers;
        int exitCode;
    } cases[] = {
        {{"123456789"}, 0},
        {{"123456789", "1"}, 1},
        {{"1", "500000000"}, 3},
        {{"500000000", "123456789"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers.join(u' ').toStdString());
        EXPECT_EQ(lookup(server.host(), c.numbers).exitCode, c.exitCode);
    }
}

TEST_F(CliLookupTest, StandardInputGivesOneNumberPerLineAndRepeatsAreLookedUpOnce)
{
    const RoutedLookupServer server({
        {"123456789", routeTo(ExampleAnswer(), 200ms)},
        {"500000000", routeTo(AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", ""))},
    });
    for (const QStringList& options : {QStringList{}, QStringList{"--jobs", "4"}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const CliRun run =
            lookup(server.host(), options, "123456789\n500000000\r\n123456789\r\n1\n500000000");
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.output, okLine("123456789", ExampleDetails) + "500000000\tfailed\t" +
                                  Status503 + "\n" + okLine("123456789", ExampleDetails) +
                                  "1\tinvalid\n500000000\tfailed\t" + Status503 + "\n");
    }
    EXPECT_EQ(server.requestsFor("123456789"), 2); // once in each run
    EXPECT_EQ(server.requestsFor("500000000"), 2);
}

TEST_F(CliLookupTest, JobsRunSideBySideAndTheOutputKeepsTheInputOrder)
{
    // The answers come back last number first.
    const RoutedLookupServer server({
        {"123456789", routeTo(ExampleAnswer(), 900ms)},
        {"100000002", routeTo(titleAnswer("Second"), 600ms)},
        {"200000004", routeTo(AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", ""), 300ms)},
        {"300000006", routeTo(titleAnswer("Fourth"))},
    });
    const QStringList numbers = {"123456789", "100000002", "1", "200000004", "300000006"};
    const QByteArray expected = okLine("123456789", ExampleDetails) +
                                okLine("100000002", {"Second\"", "", "", "", "", ""}) +
                                "1\tinvalid\n200000004\tfailed\t" + Status503 + "\n" +
                                okLine("300000006", {"Fourth\"", "", "", "", "", ""});

    const CliRun sideBySide = lookup(server.host(), QStringList{"--jobs", "4"} + numbers);
    EXPECT_EQ(sideBySide.exitCode, 3);
    EXPECT_EQ(sideBySide.output, expected);
    EXPECT_GE(server.mostAtOnce(), 2);

    const RoutedLookupServer oneAtATime({{"123456789", routeTo(ExampleAnswer(), 100ms)},
                                         {"100000002", routeTo(ExampleAnswer(), 100ms)}});
    lookup(oneAtATime.host(), {"123456789", "100000002"});
    EXPECT_EQ(oneAtATime.mostAtOnce(), 1);
}

TEST_F(CliLookupTest, TextsAreEscapedInTsv)
{
    // The title holds a raw TAB and, once read, one backslash; it ends with the quote
    // that the window shows too.
    const LoopbackServer server({titleAnswer("tab\there, back\\\\slash")});
    const CliRun run = lookup(server.url().mid(7), {}, "a\tb\\c\rd\n123456789\n");
    EXPECT_EQ(run.output, QByteArray("a\\tb\\\\c\\rd\tinvalid\n"
                                     "123456789\tok\ttab\\there, back\\\\slash\"\t\t\t\t\t\n"));

    const CliRun argument = lookup(server.url().mid(7), {"line\nbreak"});
    EXPECT_EQ(argument.output, "line\\nbreak\tinvalid\n");
}

TEST_F(CliLookupTest, JsonLinesReadBackAsTheSameTexts)
{
    const LoopbackServer server(
        {ExampleAnswer(), AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "")});
    const QString oddNumber = QStringLiteral("\"quoted\" \\ \x01\t\u00e9");
    const CliRun run = lookup(server.url().mid(7), {"--json", "123456789", oddNumber, "500000000"});

    EXPECT_EQ(run.exitCode, 3);
    QJsonObject found{{"nif", "123456789"}, {"status", "ok"}};
    const char* const keys[] = {"title", "address", "city", "email", "phone", "website"};
    for (int row = 0; row < 6; ++row)
        found.insert(QLatin1StringView(keys[row]), ExampleDetails[row]);
    const QList<QJsonObject> expected = {
        found,
        {{"nif", oddNumber}, {"status", "invalid"}},
        {{"nif", "500000000"}, {"status", "failed"}, {"error", QString::fromUtf8(Status503)}},
    };
    const QList<QByteArray> lines = run.output.split('\n');
    ASSERT_EQ(lines.size(), expected.size() + 1) << run.output.toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[i], &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        EXPECT_EQ(document.object(), expected[i]) << lines[i].toStdString();
    }
    EXPECT_EQ(lines.last(), "");
}

TEST_F(CliLookupTest, OverlongLineIsInvalidAndShownByItsStart)
{
    const LoopbackServer server({ExampleAnswer()});
    // 4096 bytes end inside the 2731st 'é' of the second line.
    const QByteArray input =
        QByteArray(100'000, '7') + "\n" + QByteArray("\xc3\xa9").repeated(3000) + "\n123456789\n";
    const CliRun run = lookup(server.url().mid(7), {}, input);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, QByteArray(4096, '7') + "\tinvalid\n" +
                              QByteArray("\xc3\xa9").repeated(2048) + "\tinvalid\n" +
                              okLine("123456789", ExampleDetails));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CliLookupTest, WithoutAHostItSaysHowToSetOne)
{
    const CliRun run =
        checked(runCli({"lookup", "123456789"}, {}, cliEnvironment(configHome.path())));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errors.contains("nifcheck-cli config --host HOST --key-stdin"));
    EXPECT_TRUE(run.errors.contains("NIFCHECK_LOOKUP_HOST"));
    EXPECT_EQ(run.errors.count('\n'), 1);
}

TEST_F(CliLookupTest, UsageErrorsEndWithStatusTwoAndNoLookup)
{
    const LoopbackServer server({});
    const QStringList cases[] = {
        {"--jobs", "0", "123456789"},  {"--jobs", "9", "123456789"},
        {"--jobs", "x", "123456789"},  {"--jobs", "1.5", "123456789"},
        {"--jobs", "", "123456789"},   {"--jobs=2", "--jobs=3", "123456789"},
        {"--frobnicate", "123456789"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun run = lookup(server.url().mid(7), arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
    }
    EXPECT_EQ(server.acceptedConnections(), 0);
}

// The progress line on a terminal: standard error of the program is a pseudo-terminal.
TEST_F(CliLookupTest, ProgressShowsOnATerminalAndIsErasedAtTheEnd)
{
    int terminal = -1;
    int programSide = -1;
    ASSERT_EQ(openpty(&terminal, &programSide, nullptr, nullptr, nullptr), 0);
    const RoutedLookupServer server({{"123456789", routeTo(ExampleAnswer(), 300ms)},
                                     {"100000002", routeTo(ExampleAnswer(), 300ms)}});
    const CliRun run = lookup(server.host(), {"123456789", "100000002", "1"}, {},
                              [programSide] { dup2(programSide, STDERR_FILENO); });
    close(programSide);

    QByteArray shownOnTerminal;
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;)
        shownOnTerminal.append(buffer, count);
    close(terminal);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(shownOnTerminal.contains(Key));
    EXPECT_TRUE(shownOnTerminal.startsWith("\r0/2 looked up, 0 failed"))
        << shownOnTerminal.toStdString();
    EXPECT_TRUE(shownOnTerminal.contains("1/2 looked up, 0 failed, about 0:0"));
    // The last thing written blanks the line and returns to its start.
    const qsizetype lastLineStart = shownOnTerminal.lastIndexOf('\r', -2);
    EXPECT_EQ(shownOnTerminal.mid(lastLineStart).trimmed(), "");
    EXPECT_TRUE(shownOnTerminal.endsWith('\r'));
}

} // namespace
