// `nifcheck-cli lookup` with the whole record: --field as columns, as CSV cells (read back by
// Python's csv module) and in --json with "record"; and lookup --compact and --file. The
// real program against lookup services on 127.0.0.1, with a scratch configuration folder.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/PythonCsv.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

using Route = RoutedLookupServer::Route;

// The access key that the fixture hands to each run. The fixture also searches both output streams
// for this text, so it must not occur in a record or in an expected message.
const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";
// The NIF under which the answer in the data file holds its record. Its last digit is the check
// digit: 5*9 + 0*8 + 9*7 + 4*6 + 4*5 + 2*4 + 0*3 + 1*2 = 162, which leaves 8 modulo 11, and 11 - 8
// = 3. That is why 509442014, used further down, counts as invalid.
const std::string Number = "509442013";

// Exit statuses of the program. When a run has both an invalid number and a failed one, the
// failure decides: the first test expects SomeFailed with one of each. Usage errors end with 2,
// which the tests write out.
constexpr int AllFound = 0;
constexpr int SomeInvalid = 1;
constexpr int SomeFailed = 3;

// A record shaped as the services send it: nested members, null, arrays, numbers, accents,
// quotes, a line break and a TAB.
QByteArray fullRecordAnswer()
{
    // A file that cannot be opened gives an empty body rather than stopping here; the tests then
    // fail at their own checks, such as the one that the record taken from this answer is not
    // empty.
    QFile file(QStringLiteral(NIFCHECK_TEST_DATA "/full_record_answer.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject recordOf(const QByteArray& answer, const QString& name)
{
    // Every step of the chain gives an empty object when the member is missing or is not an
    // object, and so does text that is not JSON. A caller must therefore check that the result is
    // not empty before comparing with it, or two empty objects would agree.
    return QJsonDocument::fromJson(answer)
        .object()
        .value(QLatin1StringView("records"))
        .toObject()
        .value(name)
        .toObject();
}

Route routeTo(const QByteArray& body)
{
    return Route{JsonAnswer(body).bytes};
}

// The TAB-separated columns of a line without its line end.
std::vector<std::string> columnsOf(const std::string& line)
{
    std::vector<std::string> columns;
    std::size_t start = 0;
    // The condition both finds the next TAB and tests for it, and the step moves past it.
    // Neighbouring TABs give an empty column, which the tests need to see null and missing fields:
    // "a", TAB, TAB, "b" is three columns.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        columns.push_back(line.substr(start, tab - start));
    // The last column ends at the line break if there is one. Without one, find gives npos, the
    // count stays larger than what is left, and substr stops at the end of the text. So a line
    // from linesOf and the whole output of a one-line run both work.
    columns.push_back(line.substr(start, line.find('\n', start) - start));
    return columns;
}

// The columns after the number, its status and the six details.
std::vector<std::string> fieldColumnsOf(const std::string& line)
{
    const std::vector<std::string> columns = columnsOf(line);
    // A line with fewer than 8 columns comes back whole, so that a failed comparison shows what
    // was printed instead of reading past the end. Exactly 8 columns give an empty list.
    return columns.size() < 8 ? columns
                              : std::vector<std::string>(columns.begin() + 8, columns.end());
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a line break becomes a line; what follows the last break is dropped.
    // Output that lacks its final line end therefore shows up as one line too few in the size
    // checks.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Each test gets a new fixture and with it a new configuration folder, so answers kept by one test
// cannot serve another. Runs within one test share the folder, which the tests that count requests
// rely on.
class CliRecordTest : public testing::Test {
protected:
    CliOutcome lookup(const RoutedLookupServer& server, std::vector<std::string> arguments,
                      const std::string& input = {})
    {
        // The program takes the host and the key from the environment, so both are set in the test
        // process before it is started.
        setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
        setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
        arguments.insert(arguments.begin(), "lookup");
        const CliOutcome outcome = runCli(std::move(arguments), input);
        // Checked after each run, whatever its result: the key must appear neither in the results
        // nor in an error message.
        EXPECT_EQ(outcome.out.find(Key), std::string::npos);
        EXPECT_EQ(outcome.err.find(Key), std::string::npos);
        return outcome;
    }

    ScratchConfigHome configHome;
};

TEST_F(CliRecordTest, FieldsAreColumnsAfterTheSixDetailsInTheOrderGiven)
{
    const RoutedLookupServer server(
        {{QByteArray::fromStdString(Number), routeTo(fullRecordAnswer())},
         {"500000000", Route{AnswerOf("HTTP/1.1 503 Busy\r\n", "").bytes}}});
    const struct {
        std::string path;
        std::string column; // as the TSV line writes it
    } fields[] = {
        {"pc4", "4465"},
        {"contacts.fax", "220000001"},
        {"contacts.website", ""}, // null
        {"place", ""},            // null
        {"geo.nothing", ""},      // missing
        {"nif.digits", ""},       // a member of a number
        {"structure.capital", "5000.5"},
        {"active", "true"},
        {"cae", R"(["10711","47240"])"},
        {"geo", R"({"region":"Porto","county":"Matosinhos","parish":"Le)"
                "\xC3\xA7"
                R"(a do Balio"})"},
        {"title", R"(Padaria "O Forno", Lda)"},
        {"notes", R"(linha\ncom "aspas" e \\ barra\tfim)"},
    };
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    // Arguments and expected columns grow in the same order, so comparing the two lists also
    // checks that the columns follow the order of the --field options.
    for (const auto& field : fields) {
        arguments.insert(arguments.end(), {"--field", field.path});
        expected.push_back(field.column);
    }
    // One number is found, one is invalid and one gets a 503. The invalid one has no route, as its
    // line is expected without an answer from the server.
    arguments.insert(arguments.end(), {Number, "1", "500000000"});
    const CliOutcome outcome = lookup(server, arguments);

    EXPECT_EQ(outcome.status, SomeFailed);
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(columnsOf(lines[0]).at(1), "ok");
    EXPECT_EQ(fieldColumnsOf(lines[0]), expected);
    // Lines without a record end after the status or the message; they are not padded with twelve
    // empty columns for the fields asked for.
    EXPECT_EQ(lines[1], "1\tinvalid");
    EXPECT_EQ(lines[2], "500000000\tfailed\tHTTP/1.1 503 Busy");
}

// The record is the one the six details came from: the member named by the number, else the
// only member or element, else the whole records.
TEST_F(CliRecordTest, TheRecordIsTheMemberNamedByTheNumberElseTheOnlyOne)
{
    // The member named by the number stands second, so a program that simply took the first member
    // would show "Outra" and 1000.
    const QByteArray twoWithTheNumber = R"({"records":{"123456789":{"title":"Outra","pc4":"1000"},)"
                                        R"("500000000":{"title":"Certa","pc4":"2000"}}})";
    // Two members, neither named by the number looked up: the record is then the whole records
    // object. It has no pc4 of its own, so the field is null and the title is empty, yet the
    // lookup still counts as found.
    const QByteArray twoWithout = R"({"records":{"a":{"pc4":"1000"},"b":{"pc4":"2000"}}})";
    const RoutedLookupServer server({
        {"500000000", routeTo(twoWithTheNumber)},
        {"123456789", routeTo(R"({"records":{"abc":{"title":"Sozinha","pc4":"3000"}}})")},
        {Number.c_str(), routeTo(twoWithout)},
        {"100000010", routeTo(R"({"records":[{"title":"Em lista","pc4":"4000"}]})")},
    });
    const CliOutcome outcome = lookup(server, {"--json", "--field", "pc4", "--field", "pc4",
                                               "500000000", "123456789", Number, "100000010"});

    EXPECT_EQ(outcome.status, AllFound);
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 4u) << outcome.out;
    const QJsonObject wholeWithout =
        QJsonDocument::fromJson(twoWithout).object().value("records").toObject();
    // Per number, in the order of the arguments: the record, the value of pc4 and the title. A
    // missing value is null under "fields" but an empty string as the title.
    const QJsonValue expected[][3] = {
        {QJsonObject{{"title", "Certa"}, {"pc4", "2000"}}, "2000", "Certa"},
        {QJsonObject{{"title", "Sozinha"}, {"pc4", "3000"}}, "3000", "Sozinha"},
        {wholeWithout, QJsonValue::Null, ""},
        {QJsonObject{{"title", "Em lista"}, {"pc4", "4000"}}, "4000", "Em lista"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
        EXPECT_EQ(line.value("record"), expected[i][0]);
        // A path given twice is one key.
        EXPECT_EQ(line.value("fields"), (QJsonObject{{"pc4", expected[i][1]}}));
        EXPECT_EQ(line.value("title"), expected[i][2]);
    }
}

TEST_F(CliRecordTest, JsonCarriesTheRecordAsSentAndEachFieldsValue)
{
    const QByteArray answer = fullRecordAnswer();
    const RoutedLookupServer server({{QByteArray::fromStdString(Number), routeTo(answer)}});
    const CliOutcome outcome =
        lookup(server, {"--json", "--field", "cae", "--field", "contacts.website", "--field",
                        "geo.county", "--field", "no.such", Number});

    EXPECT_EQ(outcome.status, AllFound);
    QJsonParseError error;
    const QJsonObject line =
        QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out), &error).object();
    // The whole output is parsed at once, so this also fails if anything but white space follows
    // the one JSON object.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << outcome.out;
    const QJsonObject record = recordOf(answer, QString::fromStdString(Number));
    // Without this check, a data file that could not be read would let an empty record match an
    // empty record.
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(line.value("record"), record);
    // A member sent as null and a path that does not exist look the same here: both keys are
    // present with the value null.
    EXPECT_EQ(line.value("fields"), (QJsonObject{{"cae", QJsonArray{"10711", "47240"}},
                                                 {"contacts.website", QJsonValue::Null},
                                                 {"geo.county", "Matosinhos"},
                                                 {"no.such", QJsonValue::Null}}));
    // Without --field the record is there all the same.
    const CliOutcome plain = lookup(server, {"--json", Number});
    const QJsonObject plainLine =
        QJsonDocument::fromJson(QByteArray::fromStdString(plain.out)).object();
    EXPECT_EQ(plainLine.value("record"), record);
    EXPECT_FALSE(plainLine.contains("fields"));
}

TEST_F(CliRecordTest, AKeptAnswerGivesItsFieldsToo)
{
    const RoutedLookupServer server(
        {{QByteArray::fromStdString(Number), routeTo(fullRecordAnswer())}});
    const std::vector<std::string> arguments = {"--field", "pc4", "--field", "geo.county", Number};
    const CliOutcome fresh = lookup(server, arguments);
    std::vector<std::string> kept = arguments;
    // The same arguments with --offline in front. The number and the fields stay as they were, so
    // the two outputs can be compared byte for byte.
    kept.insert(kept.begin(), "--offline");
    const CliOutcome stored = lookup(server, kept);

    EXPECT_EQ(stored.status, AllFound);
    EXPECT_EQ(fieldColumnsOf(stored.out), (std::vector<std::string>{"4465", "Matosinhos"}));
    EXPECT_EQ(stored.out, fresh.out);
    // The single request is that of the first run; the second printed its line from the kept
    // answer.
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Number)), 1);
}

TEST_F(CliRecordTest, CsvGetsACellPerField)
{
    const RoutedLookupServer server(
        {{QByteArray::fromStdString(Number), routeTo(fullRecordAnswer())}});
    // The input is separated by semicolons, and the output is read back with the same separator.
    // Its second row holds an invalid number, hence the status SomeInvalid.
    const std::string input = "Nome;NIF\r\nForno;" + Number + "\r\nOutro;1\r\n";
    const CliOutcome outcome = lookup(
        server,
        {"--csv", "--field", "pc4", "--field", "title", "--field", "notes", "--field", "cae"},
        input);

    EXPECT_EQ(outcome.status, SomeInvalid);
    const CsvRows rows = pythonCsvRows(outcome.out, ";");
    ASSERT_EQ(rows.size(), 3u) << outcome.out;
    const std::vector<std::string> header(rows[0].end() - 4, rows[0].end());
    EXPECT_EQ(header, (std::vector<std::string>{"nif_pc4", "nif_title", "nif_notes", "nif_cae"}));
    EXPECT_EQ(rows[1][2], "ok");
    // Unlike the TSV columns, CSV cells hold the real line break, TAB and backslash; quoting keeps
    // them in one cell. The array is still written as compact JSON.
    EXPECT_EQ(
        std::vector<std::string>(rows[1].end() - 4, rows[1].end()),
        (std::vector<std::string>{"4465", "Padaria \"O Forno\", Lda",
                                  "linha\ncom \"aspas\" e \\ barra\tfim", R"(["10711","47240"])"}));
    // An invalid row is filled up to the full width: 2 input cells, the status and 11 empty cells,
    // the last four of them for the fields.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Outro", "1", "invalid", "", "", "", "", "", "",
                                                 "", "", "", "", ""}));
}

TEST_F(CliRecordTest, BadPathsAreUsageErrors)
{
    const RoutedLookupServer server({});
    // Each path has an empty member name: the whole path, before the first dot, after the last
    // dot, or between two dots. The number itself is valid, so the error can only come from the
    // path.
    for (const std::string path : {"", ".pc4", "contacts.", "a..b"}) {
        SCOPED_TRACE(path);
        const CliOutcome outcome = lookup(server, {"--field", path, Number});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("--field takes member names"), std::string::npos) << outcome.err;
    }
}

// --- --compact and --file ---

TEST_F(CliRecordTest, CompactLooksUpTheNumberAndPrintsTheLineAsWritten)
{
    const RoutedLookupServer server(
        {{QByteArray::fromStdString(Number), routeTo(fullRecordAnswer())}});
    const QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("list.txt"));
    {
        // The file lives in its own block so that it is closed, and its content written out,
        // before the program opens it.
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two spellings of the same NIF, one ended by CR LF and one in lower case with a hyphen,
        // then a number whose check digit is wrong and which stays invalid even with --compact.
        file.write("PT 509.442.013\r\npt-509 442 013\n509442014\n");
    }
    const std::vector<std::string> field = {"--field", "pc4"};
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--compact", "--file", list.toStdString()},
         "",
         {"PT 509.442.013\tok", "pt-509 442 013\tok", "509442014\tinvalid"}},
        {{"--compact", " PT509442013 "}, "", {" PT509442013 \tok"}},
        {{"--file", list.toStdString()},
         "",
         {"PT 509.442.013\tinvalid", "pt-509 442 013\tinvalid", "509442014\tinvalid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = field;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliOutcome outcome = lookup(server, arguments, c.input);
        std::vector<std::string> shown;
        for (const std::string& line : linesOf(outcome.out)) {
            const std::vector<std::string> columns = columnsOf(line);
            // Only the number as printed and its status are compared, which shows that the prefix,
            // the dots and the outer spaces of the input survive in the output.
            shown.push_back(columns[0] + '\t' + columns[1]);
            if (columns[1] == "ok") {
                EXPECT_EQ(columns.back(), "4465");
            }
        }
        EXPECT_EQ(shown, c.lines) << outcome.err;
    }
    // Three lines came back as ok over two runs, in three spellings, yet the server was asked
    // once: the kept answer is found by the bare number, not by its spelling.
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Number)), 1);

    const CliOutcome missing =
        lookup(server, {"--file", folder.filePath("none.txt").toStdString()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
    // --file together with a number on the command line is refused as a usage error.
    EXPECT_EQ(lookup(server, {"--file", list.toStdString(), Number}).status, 2);
}

TEST_F(CliRecordTest, CompactAndFileWorkOnTables)
{
    const RoutedLookupServer server(
        {{QByteArray::fromStdString(Number), routeTo(fullRecordAnswer())}});
    const QTemporaryDir folder;
    const QString table = folder.filePath(QStringLiteral("suppliers.csv"));
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id;nif\n1;PT 509 442 013\n2;509.442.013\n");
    }
    const CliOutcome outcome =
        lookup(server, {"--csv", "--compact", "--field", "pc4", "--file", table.toStdString()});

    EXPECT_EQ(outcome.status, AllFound) << outcome.err;
    const CsvRows rows = pythonCsvRows(outcome.out, ";");
    ASSERT_EQ(rows.size(), 3u) << outcome.out;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row][2], "ok");
        EXPECT_EQ(rows[row].back(), "4465");
    }
    // The NIF cells keep the spelling of the file; --compact affects what is looked up, not what
    // is written back.
    EXPECT_EQ(rows[1][1], "PT 509 442 013");
    EXPECT_EQ(rows[2][1], "509.442.013");
}

} // namespace

} // namespace nifcheck
