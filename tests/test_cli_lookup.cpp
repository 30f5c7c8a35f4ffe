// `nifcheck-cli lookup` as a shell runs it: the real program against scripted lookup
// services on 127.0.0.1, with a scratch configuration folder. Whatever happens, the
// access key is in nothing it prints.
#include "tests/support/CliProcess.h"
#include "tests/support/DetailAnswers.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <optional>
#include <regex>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Answer = LoopbackServer::Answer;
using Route = RoutedLookupServer::Route;

const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";
const std::string Refused = "the connection was refused at ";
const std::string Status503 = "HTTP/1.1 503 Service Unavailable";

constexpr int AllFound = 0;
constexpr int SomeInvalid = 1;
constexpr int Failure = 2;
constexpr int SomeFailed = 3;

// The TSV line of a number whose details are `details`.
std::string okLine(const std::string& number, const QStringList& details)
{
    return number + "\tok\t" + details.join(u'\t').toStdString() + '\n';
}

const std::string ExampleLine = okLine("123456789", ExampleDetails);

// An answer whose records hold only a title.
Answer titleAnswer(const QByteArray& title)
{
    return JsonAnswer(R"({"records":{"a":{"title":")" + title + R"("}}})");
}

Answer unavailable()
{
    return AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "");
}

Route routeTo(const Answer& answer, std::chrono::milliseconds delay = 0ms)
{
    return Route{answer.bytes, delay};
}

std::string hostOf(const LoopbackServer& server)
{
    return "127.0.0.1:" + std::to_string(server.port());
}

std::string hostOf(const RoutedLookupServer& server)
{
    return server.host().toStdString();
}

void expectNoKey(const std::string& text)
{
    EXPECT_EQ(text.find(Key), std::string::npos)
        << std::regex_replace(text, std::regex(Key), "<key>");
}

class CliLookupTest : public testing::Test {
protected:
    // nifcheck-cli lookup with the lookup host `host` and the key in its environment.
    CliOutcome lookup(const std::string& host, std::vector<std::string> arguments,
                      const std::string& input = {}, int errorFd = -1)
    {
        setenv("NIFCHECK_LOOKUP_HOST", host.c_str(), 1);
        setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
        arguments.insert(arguments.begin(), "lookup");
        const CliOutcome outcome = runCli(CliRun{
            .arguments = std::move(arguments), .input = wholeInput(input), .errorFd = errorFd});
        expectNoKey(outcome.out);
        expectNoKey(outcome.err);
        return outcome;
    }

    ScratchConfigHome configHome;
};

TEST_F(CliLookupTest, ValidNumberPrintsTheSixDetailsTheWindowShows)
{
    const LoopbackServer server({ExampleAnswer()});
    const CliOutcome outcome = lookup(hostOf(server), {"123456789"});

    EXPECT_EQ(outcome.status, AllFound);
    EXPECT_EQ(outcome.out, ExampleLine);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /?json=1&q=123456789&key=" + QByteArray::fromStdString(Key) + " "));
}

TEST_F(CliLookupTest, FailurePrintsItsOwnMessage)
{
    struct Case {
        const char* name;
        std::optional<Answer> answer; // none: nothing listens
        std::string message;          // followed by the host when nothing listens
    };
    const Case cases[] = {
        {"connection refused", std::nullopt, Refused},
        {"status 503", AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "busy"), Status503},
        {"JSON without records", JsonAnswer(R"({"result":"error"})"),
         "The answer holds no records."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoopbackServer> server;
        if (c.answer)
            server.emplace(QList{*c.answer});
        const std::string host =
            server ? hostOf(*server) : "127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
        const CliOutcome outcome = lookup(host, {"123456789"});
        EXPECT_EQ(outcome.status, SomeFailed);
        EXPECT_EQ(outcome.out, "123456789\tfailed\t" + c.message + (c.answer ? "" : host) + '\n');
        EXPECT_EQ(outcome.err, "");
    }
}

// The valid number 100000NNC: NN counts up, the check digit C follows.
std::string validNumber(int n)
{
    const std::string number = "100000" + std::to_string(100 + n).substr(1, 2);
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (number[i] - '0') * (9 - i);
    const int remainder = sum % 11;
    return number + char('0' + (remainder < 2 ? 0 : 11 - remainder));
}

// The JSON lines of `out`, one object per number, keyed by the number.
std::map<std::string, QJsonObject> objectsByNumber(const std::string& out)
{
    std::map<std::string, QJsonObject> objects;
    for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        objects[object.value("nif").toString().toStdString()] = object;
    }
    return objects;
}

// The same table of answers as the window's test: the lines, the JSON objects and the
// kept answers show the same six texts.
TEST_F(CliLookupTest, DetailsAreShownAsTheServiceWroteThemFreshAndKept)
{
    const std::vector<DetailAnswer>& cases = DetailAnswers();
    QList<Answer> answers;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        answers.append(ServedAnswer(cases[i]));
        numbers.push_back(validNumber(int(i)));
    }
    const LoopbackServer server(answers);
    const char* const keys[] = {"title", "address", "city", "email", "phone", "website"};
    for (const char* source : {"service", "store"}) {
        SCOPED_TRACE(source);
        std::vector<std::string> arguments = {"--json"};
        if (source == std::string("store"))
            arguments.push_back("--offline");
        arguments.insert(arguments.end(), numbers.begin(), numbers.end());
        const CliOutcome outcome = lookup(hostOf(server), arguments);
        EXPECT_EQ(outcome.status, AllFound) << outcome.out;
        const std::map<std::string, QJsonObject> objects = objectsByNumber(outcome.out);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            const QJsonObject object =
                objects.count(numbers[i]) ? objects.at(numbers[i]) : QJsonObject();
            EXPECT_EQ(object.value("source").toString(), QLatin1StringView(source));
            for (int row = 0; row < 6; ++row)
                EXPECT_EQ(object.value(QLatin1StringView(keys[row])).toString(),
                          cases[i].details[row]);
        }
    }
    std::string expectedLines;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QStringList escaped = cases[i].details;
        for (QString& detail : escaped)
            detail.replace(u'\\', QStringLiteral("\\\\")).replace(u'\t', QStringLiteral("\\t"));
        expectedLines += okLine(numbers[i], escaped);
    }
    std::vector<std::string> arguments = {"--offline"};
    arguments.insert(arguments.end(), numbers.begin(), numbers.end());
    EXPECT_EQ(lookup(hostOf(server), arguments).out, expectedLines);
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(CliLookupTest, RecordsThatHoldNothingFailAndAreKept)
{
    const std::vector<EmptyRecordsAnswer>& cases = EmptyRecordsAnswers();
    QList<Answer> answers;
    std::vector<std::string> numbers;
    std::string expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        answers.append(ServedAnswer(cases[i]));
        numbers.push_back(validNumber(int(i)));
        expected += numbers[i] + "\tfailed\t" + NoRecordMessage.toStdString() + '\n';
    }
    const LoopbackServer server(answers);
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "asked again" : "asked");
        const CliOutcome outcome = lookup(hostOf(server), numbers);
        EXPECT_EQ(outcome.status, SomeFailed);
        EXPECT_EQ(outcome.out, expected);
        EXPECT_EQ(server.requests().size(), cases.size()) << "a kept answer costs no request";
    }
}

TEST_F(CliLookupTest, AKeyThatBreaksTheSettingsRuleIsNeverSent)
{
    const LoopbackServer server({ExampleAnswer()}, LoopbackServer::WhenDone::RepeatLast);
    const struct {
        std::string key;
        std::string failure; // empty: found
    } cases[] = {
        {"", "no access key is set"},
        {Key.substr(1), "the access key is not 32 hexadecimal characters"},
        {Key.substr(1) + "g", "the access key is not 32 hexadecimal characters"},
        {" 7E57AC1D7E57AC1D7E57AC1D7E57AC1D ", ""}, // kept trimmed and in lower case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        setenv("NIFCHECK_LOOKUP_HOST", hostOf(server).c_str(), 1);
        setenv("NIFCHECK_ACCESS_KEY", c.key.c_str(), 1);
        const CliOutcome outcome = runCli({"lookup", "--refresh", "123456789"});
        if (c.failure.empty()) {
            EXPECT_EQ(outcome.out, ExampleLine);
        } else {
            EXPECT_EQ(outcome.status, SomeFailed);
            EXPECT_TRUE(outcome.out.starts_with("123456789\tfailed\t" + c.failure)) << outcome.out;
        }
    }
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].contains("&key=" + QByteArray::fromStdString(Key) + " "));
}

TEST_F(CliLookupTest, InvalidNumbersAreReportedWithoutARequest)
{
    const LoopbackServer server({});
    const std::vector<std::string> numbers = {
        "123456780",  // wrong check digit
        "12345678",   // eight digits
        "400000000",  // a first digit that is not issued
        " 123456789", // as typed: the blank counts
        "１２３４５６７８９", "",
    };
    const CliOutcome outcome = lookup(hostOf(server), numbers);

    EXPECT_EQ(outcome.status, SomeInvalid);
    std::string expected;
    for (const std::string& number : numbers)
        expected += number + "\tinvalid\n";
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(CliLookupTest, ExitStatusTellsTheWorstOutcome)
{
    const RoutedLookupServer server({
        {"123456789", routeTo(ExampleAnswer())},
        {"500000000", routeTo(unavailable())},
    });
    const struct {
        std::vector<std::string> numbers;
        int status;
    } cases[] = {
        {{"123456789"}, AllFound},
        {{"123456789", "1"}, SomeInvalid},
        {{"1", "500000000"}, SomeFailed},
        {{"500000000", "123456789"}, SomeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.numbers));
        EXPECT_EQ(lookup(hostOf(server), c.numbers).status, c.status);
    }
}

TEST_F(CliLookupTest, StandardInputGivesOneNumberPerLineAndRepeatsAreLookedUpOnce)
{
    const RoutedLookupServer server({
        {"123456789", routeTo(ExampleAnswer(), 200ms)},
        {"500000000", routeTo(unavailable())},
    });
    const std::string failedLine = "500000000\tfailed\t" + Status503 + "\n";
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--jobs", "4"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        const CliOutcome outcome =
            lookup(hostOf(server), options, "123456789\n500000000\r\n123456789\r\n1\n500000000");
        EXPECT_EQ(outcome.status, SomeFailed);
        EXPECT_EQ(outcome.out,
                  ExampleLine + failedLine + ExampleLine + "1\tinvalid\n" + failedLine);
    }
    EXPECT_EQ(server.requestsFor("123456789"), 1); // the second run has it from the store
    EXPECT_EQ(server.requestsFor("500000000"), 2); // a failure is not kept
}

TEST_F(CliLookupTest, JobsRunSideBySideAndTheOutputKeepsTheInputOrder)
{
    // No answer before the last number is asked, so that the four are under way at once;
    // then the answers come back last number first.
    const auto afterTheLastIsAsked = [](const Answer& answer, std::chrono::milliseconds delay) {
        Route route = routeTo(answer, delay);
        route.heldUntilAsked = "300000006";
        return route;
    };
    const RoutedLookupServer server({
        {"123456789", afterTheLastIsAsked(ExampleAnswer(), 900ms)},
        {"100000002", afterTheLastIsAsked(titleAnswer("Second"), 600ms)},
        {"200000004", afterTheLastIsAsked(unavailable(), 300ms)},
        {"300000006", routeTo(titleAnswer("Fourth"))},
    });
    const std::vector<std::string> numbers = {"--jobs", "4",         "123456789", "100000002",
                                              "1",      "200000004", "300000006"};
    const CliOutcome outcome = lookup(hostOf(server), numbers);

    EXPECT_EQ(outcome.status, SomeFailed);
    EXPECT_EQ(outcome.out, ExampleLine + okLine("100000002", {"Second", "", "", "", "", ""}) +
                               "1\tinvalid\n200000004\tfailed\t" + Status503 + "\n" +
                               okLine("300000006", {"Fourth", "", "", "", "", ""}));
    EXPECT_GE(server.mostAtOnce(), 2);

    const RoutedLookupServer oneAtATime({{"123456789", routeTo(ExampleAnswer(), 100ms)},
                                         {"100000002", routeTo(ExampleAnswer(), 100ms)}});
    EXPECT_EQ(lookup(hostOf(oneAtATime), {"123456789", "100000002"}).status, AllFound);
    EXPECT_EQ(oneAtATime.mostAtOnce(), 1);
}

TEST_F(CliLookupTest, TextsAreEscapedInTsv)
{
    // The title holds a raw TAB and, once read, one backslash.
    const LoopbackServer server({titleAnswer("tab\there, back\\\\slash")});
    EXPECT_EQ(lookup(hostOf(server), {}, "a\tb\\c\rd\n123456789\n").out,
              "a\\tb\\\\c\\rd\tinvalid\n"
              "123456789\tok\ttab\\there, back\\\\slash\t\t\t\t\t\n");
    EXPECT_EQ(lookup(hostOf(server), {"line\nbreak"}).out, "line\\nbreak\tinvalid\n");
}

// Output lines are encoded piece by piece: a text longer than a piece, made of characters
// beyond U+FFFF (surrogate pairs in UTF-16), comes out whole, in TSV and in JSON.
TEST_F(CliLookupTest, LongTextsBeyondTheBasicPlaneComeOutWhole)
{
    QByteArray title = "\u00e9";
    for (int i = 0; i < 50'000; ++i)
        title += "\xf0\x9f\x98\x80"; // U+1F600
    title += " back\\\\slash";
    const LoopbackServer server({titleAnswer(title)}, LoopbackServer::WhenDone::RepeatLast);
    // The JSON escape of the backslash is the TSV one too.
    EXPECT_EQ(lookup(hostOf(server), {"--refresh", "123456789"}).out,
              "123456789\tok\t" + title.toStdString() + "\t\t\t\t\t\n");

    const CliOutcome json = lookup(hostOf(server), {"--refresh", "--json", "123456789"});
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(object.value("title").toString(),
              QString::fromUtf8(title).replace(QStringLiteral("\\\\"), QStringLiteral("\\")));
}

TEST_F(CliLookupTest, JsonLinesReadBackAsTheSameTexts)
{
    const LoopbackServer server({ExampleAnswer(), unavailable()});
    const std::string oddNumber = "\"quoted\" \\ \x01\t\u00e9";
    const CliOutcome outcome =
        lookup(hostOf(server), {"--json", "123456789", oddNumber, "500000000"});

    EXPECT_EQ(outcome.status, SomeFailed);
    QJsonObject found{{"nif", "123456789"}, {"status", "ok"}};
    const char* const keys[] = {"title", "address", "city", "email", "phone", "website"};
    for (int row = 0; row < 6; ++row)
        found.insert(QLatin1StringView(keys[row]), ExampleDetails[row]);
    // The example's records hold one record, under a name of its own.
    found.insert("record", QJsonDocument::fromJson(ExampleAnswerBody())
                               .object()
                               .value("records")
                               .toObject()
                               .value("a1"));
    const QList<QJsonObject> expected = {
        found,
        {{"nif", QString::fromStdString(oddNumber)}, {"status", "invalid"}},
        {{"nif", "500000000"}, {"status", "failed"}, {"error", QString::fromStdString(Status503)}},
    };
    const QList<QByteArray> lines = QByteArray::fromStdString(outcome.out).split('\n');
    ASSERT_EQ(lines.size(), expected.size() + 1) << outcome.out;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QJsonParseError error;
        QJsonObject object = QJsonDocument::fromJson(lines[i], &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        if (i == 0) {
            EXPECT_EQ(object.take("source"), "service");
            EXPECT_TRUE(std::regex_match(object.take("fetched").toString().toStdString(),
                                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
        }
        EXPECT_EQ(object, expected[i]) << lines[i].toStdString();
    }
    EXPECT_EQ(lines.last(), "");
}

// No byte of `output` is a control character other than TAB and LF: no C0, DEL, nor C1
// (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
void expectNoControlBytes(const std::string& output)
{
    for (std::size_t at = 0; at < output.size(); ++at) {
        const auto byte = static_cast<unsigned char>(output[at]);
        const bool c1 = byte == 0xC2 && at + 1 < output.size() &&
                        static_cast<unsigned char>(output[at + 1]) <= 0x9F &&
                        static_cast<unsigned char>(output[at + 1]) >= 0x80;
        EXPECT_FALSE((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F || c1)
            << "byte " << at << " of " << output;
    }
}

TEST_F(CliLookupTest, ControlCharactersOfTheServiceReachNoTerminal)
{
    // ESC ] 0 ; ... BEL would set the terminal's title and ESC [ 2 J clear its screen;
    // U+009B is the one-character ESC [, and DEL and U+0085 are control characters too.
    const QString title = QStringLiteral("\x1b]0;PWNED\x07\x1b[2J\u009b1m\x7f!");
    const QString message = title + QStringLiteral("\u0085.");
    const std::string escaped = R"(\x1b]0;PWNED\x07\x1b[2J\x9b1m\x7f!)";
    const std::string jsonEscaped = R"(\u001b]0;PWNED\u0007\u001b[2J\u009b1m\u007f!)";
    const auto compact = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const RoutedLookupServer server({
        {"123456789", routeTo(JsonAnswer(compact(
                          {{"records", QJsonObject{{"a", QJsonObject{{"title", title}}}}}})))},
        {"500000000", routeTo(JsonAnswer(compact({{"result", "error"}, {"message", message}})))},
    });

    const CliOutcome tsv = lookup(hostOf(server), {"123456789", "500000000"});
    expectNoControlBytes(tsv.out);
    EXPECT_TRUE(tsv.out.starts_with("123456789\tok\t" + escaped)) << tsv.out;
    EXPECT_TRUE(tsv.out.ends_with("\n500000000\tfailed\t" + escaped + "\\x85.\n")) << tsv.out;

    // The second run reads the title from the store: escaped all the same.
    const CliOutcome json = lookup(hostOf(server), {"--json", "123456789", "500000000"});
    expectNoControlBytes(json.out);
    const QList<QByteArray> lines = QByteArray::fromStdString(json.out).split('\n');
    ASSERT_EQ(lines.size(), 3) << json.out;
    EXPECT_TRUE(lines[0].contains(("\"title\":\"" + jsonEscaped).c_str())) << json.out;
    EXPECT_TRUE(QJsonDocument::fromJson(lines[0])["title"].toString().startsWith(title));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1])["error"].toString(), message);
}

TEST_F(CliLookupTest, SeparatorsBidirectionalControlsAndLoneSurrogatesAreEscaped)
{
    // U+2028 ends a line for some readers (Python's splitlines), U+202E and U+2066 reorder
    // the text after them; a lone surrogate can be written in no encoding.
    const QByteArray answer =
        R"({"records":{"a":{"title":"a\u2028b\u2029c\u202ed\u2066e\ud800f"}}})";
    const RoutedLookupServer server({{"123456789", routeTo(JsonAnswer(answer))}});
    const std::string replacement = "\xef\xbf\xbd";

    // The fiscal name takes the separators as blanks, as every detail does.
    const CliOutcome tsv = lookup(hostOf(server), {"123456789"});
    EXPECT_EQ(tsv.out,
              R"(123456789	ok	a b c\u202ed\u2066e)" + replacement + "f\t\t\t\t\t\n");

    const std::vector<std::string> modes[] = {{"--json", "123456789"},
                                              {"--json", "--field=title", "123456789"},
                                              {"--field=title", "123456789"}};
    for (const std::vector<std::string>& arguments : modes) {
        SCOPED_TRACE(arguments[arguments.size() - 2]);
        const CliOutcome out = lookup(hostOf(server), arguments);
        EXPECT_NE(out.out.find(R"(a\u2028b\u2029c\u202ed\u2066e)" + replacement + "f"),
                  std::string::npos)
            << out.out;
        EXPECT_EQ(out.out.find("\xe2\x80\xa8"), std::string::npos) << "a raw U+2028";
    }
}

TEST_F(CliLookupTest, OverlongLineIsInvalidAndShownByItsStart)
{
    const LoopbackServer server({ExampleAnswer()});
    std::string accents;
    for (int i = 0; i < 3000; ++i)
        accents += "\u00e9";
    // The first 4096 bytes of the second line end with a character, of the third inside one.
    const std::string input =
        std::string(100'000, '7') + "\n" + accents + "\n" + "x" + accents + "\n123456789\n";
    const CliOutcome outcome = lookup(hostOf(server), {}, input);

    EXPECT_EQ(outcome.status, SomeInvalid);
    EXPECT_EQ(outcome.out, std::string(4096, '7') + "\tinvalid\n" + accents.substr(0, 4096) +
                               "\tinvalid\n" + "x" + accents.substr(0, 4094) + "\tinvalid\n" +
                               ExampleLine);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CliLookupTest, WithoutAHostItSaysHowToSetOne)
{
    const CliOutcome outcome = runCli({"lookup", "123456789"});
    EXPECT_EQ(outcome.status, Failure);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n"))) << outcome.err;
    EXPECT_NE(outcome.err.find("nifcheck-cli config --host HOST --key-stdin"), std::string::npos);
    EXPECT_NE(outcome.err.find("NIFCHECK_LOOKUP_HOST"), std::string::npos);
}

TEST_F(CliLookupTest, UsageErrorsEndWithStatusTwoAndNoLookup)
{
    const LoopbackServer server({});
    const std::vector<std::string> cases[] = {
        {"--jobs", "0", "123456789"},  {"--jobs", "9", "123456789"},
        {"--jobs", "x", "123456789"},  {"--jobs", "1.5", "123456789"},
        {"--jobs", "", "123456789"},   {"--jobs=2", "--jobs=3", "123456789"},
        {"--frobnicate", "123456789"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const CliOutcome outcome = lookup(hostOf(server), arguments);
        EXPECT_EQ(outcome.status, Failure);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n")))
            << outcome.err;
    }
    EXPECT_EQ(server.acceptedConnections(), 0);
}

// Standard error of the program is a pseudo-terminal here: the progress shows, and the
// summary closes the run.
TEST_F(CliLookupTest, ProgressShowsOnATerminalAndIsErasedAtTheEnd)
{
    int terminal = -1;
    int programSide = -1;
    ASSERT_EQ(openpty(&terminal, &programSide, nullptr, nullptr, nullptr), 0);
    const RoutedLookupServer server({{"123456789", routeTo(ExampleAnswer(), 300ms)},
                                     {"100000002", routeTo(ExampleAnswer(), 300ms)}});
    const CliOutcome outcome =
        lookup(hostOf(server), {"123456789", "100000002", "1"}, {}, programSide);
    close(programSide);

    const std::string all = shownOn(terminal);

    EXPECT_EQ(outcome.status, SomeInvalid);
    expectNoKey(all);
    // The run ends with its summary (the terminal ends lines in CR LF), after the progress.
    const std::string summary =
        "nifcheck-cli: 3 numbers: 2 ok (0 from the store), 1 invalid, 0 failed, 0 not asked\r\n";
    ASSERT_TRUE(all.ends_with(summary)) << all;
    const std::string shown = all.substr(0, all.size() - summary.size());
    EXPECT_TRUE(shown.starts_with("\r0/2 looked up, 0 failed")) << shown;
    EXPECT_NE(shown.find("\r1/2 looked up, 0 failed, about 0:0"), std::string::npos) << shown;
    // The last thing written before the summary blanks the line and goes back to its start.
    const std::size_t lastLine = shown.rfind('\r', shown.size() - 2);
    EXPECT_EQ(shown.find_first_not_of(' ', lastLine + 1), shown.size() - 1) << shown;
    EXPECT_TRUE(shown.ends_with('\r'));
}

// The seconds from now until the time that `text` names after `word` ("until", "at"); a
// large figure when it names none.
qint64 secondsUntilTimeAfter(const std::string& text, const std::string& word)
{
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(word + " (\\d{4}-\\d\\d-\\d\\dT[0-9:]+Z)")))
        return std::numeric_limits<qint64>::max();
    const QDateTime time = QDateTime::fromString(QString::fromStdString(found[1]), Qt::ISODate);
    return QDateTime::currentDateTimeUtc().secsTo(time);
}

// What the service says the key has left paces the runs without any quota: after an answer
// whose credits.left.minute is 0, or a refusal that names a spent period (in any case, with or
// without credits), no request goes until that period has passed since the last one, in this
// run and the next, which say when; paid requests left lift it.
TEST_F(CliLookupTest, ServicesOwnCountPacesTheRunsWithoutAQuota)
{
    const QByteArray minuteSpent =
        R"("credits":{"used":"free","left":{"month":869,"day":63,"hour":8,"minute":0,"paid":0}})";
    const QByteArray paidLeft =
        R"("credits":{"used":"paid","left":{"month":0,"day":0,"hour":0,"minute":0,"paid":5}})";
    const struct {
        const char* name;
        Answer answer;
        std::string firstLine; // of 123456789
        qint64 period;         // seconds; 0: nothing held back
    } cases[] = {
        {"found, minute spent",
         JsonAnswer(R"({"result":"success","records":{"a":{"title":"One"}},)" + minuteSpent + "}"),
         "123456789\tok\tOne\t", 60},
        {"refused per hour, no credits",
         JsonAnswer(
             R"({"result":"error","message":"Limit per hour reached. Please, try again later or buy credits."})"),
         "123456789\tfailed\tnot asked: the service says the key has no requests left until ",
         3600},
        {"429 per minute, upper case",
         AnswerOf("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n",
                  R"({"result":"error","message":"LIMIT PER MINUTE REACHED",)" + minuteSpent + "}"),
         "123456789\tfailed\tnot asked: the service says the key has no requests left until ", 60},
        {"found, paid requests left",
         JsonAnswer(R"({"records":{"a":{"title":"One"}},)" + paidLeft + "}"),
         "123456789\tok\tOne\t", 0},
        {"refused per minute, paid requests left",
         JsonAnswer(R"({"result":"error","message":"Limit per minute reached",)" + paidLeft + "}"),
         "123456789\tfailed\tLimit per minute reached\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutedLookupServer server(
            {{"123456789", routeTo(c.answer)}, {"500000000", routeTo(c.answer)}});
        const CliOutcome first =
            lookup(hostOf(server), {"--max-wait", "5s", "123456789", "500000000"});
        EXPECT_TRUE(first.out.starts_with(c.firstLine)) << first.out;
        if (c.period == 0) {
            EXPECT_EQ(server.requestTimes().size(), 2);
            continue;
        }
        EXPECT_EQ(server.requestTimes().size(), 1) << first.out;
        EXPECT_EQ(first.status, SomeFailed);
        const std::string secondLine = first.out.substr(first.out.find('\n') + 1);
        EXPECT_TRUE(secondLine.starts_with("500000000\tfailed\tnot asked: the service says"))
            << first.out;
        const qint64 waitLeft = secondsUntilTimeAfter(secondLine, "until");
        EXPECT_GT(waitLeft, c.period - 30);
        EXPECT_LE(waitLeft, c.period);

        // The next run finds the account in the store: nothing sent, and it says when.
        const CliOutcome next = lookup(hostOf(server), {"--max-wait", "5s", "500000000"});
        EXPECT_EQ(server.requestTimes().size(), 1) << next.out;
        EXPECT_TRUE(next.out.starts_with("500000000\tfailed\tquota reached; next request "
                                         "allowed at "))
            << next.out;
        EXPECT_LE(secondsUntilTimeAfter(next.out, "at"), c.period);
        EXPECT_GT(secondsUntilTimeAfter(next.out, "at"), c.period - 30);
    }

    // store stats shows what the service said, and when the next request may go.
    const CliOutcome stats = runCli({"store", "stats"});
    EXPECT_NE(stats.out.find("\tminute 0\thour 8\tday 63\tmonth 869\tpaid 0\tsaid "),
              std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("\tminute -\thour 0\t"), std::string::npos) << stats.out;
}

} // namespace

} // namespace nifcheck
