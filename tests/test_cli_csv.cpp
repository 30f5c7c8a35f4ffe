// nifcheck-cli check --csv and lookup --csv run as real processes: each table comes back
// byte for byte with the new cells, which Python's csv module reads back as the same
// original cells followed by the expected new ones; bad tables and options end with a
// one-line message.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/PythonCsv.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <regex>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

// Exit statuses as these tests expect them. A failed lookup outranks an invalid row, so a table
// with both ends with 3; a bad table ends with 2 even when good rows were printed before the
// error.
constexpr int AllValid = 0;
constexpr int SomeInvalid = 1;
constexpr int Failure = 2;
constexpr int SomeFailed = 3;

// Python reads `output` as the rows of `input`, each followed by the cells of `added`.
void expectRowsReadBack(const std::string& input, const std::string& output,
                        const std::string& delimiter, const CsvRows& added)
{
    // Both texts are split with the same delimiter and compared as cells, so a quoted cell equals
    // its bare content here. Differences in bytes, such as line ends, do not show in this check.
    const CsvRows inputRows = pythonCsvRows(input, delimiter);
    const CsvRows outputRows = pythonCsvRows(output, delimiter);
    // The two size checks guard the indexing in the loop. An ASSERT returns from this helper
    // alone, so the calling test still runs its later checks.
    ASSERT_EQ(inputRows.size(), added.size());
    ASSERT_EQ(outputRows.size(), added.size()) << output;
    for (std::size_t row = 0; row < added.size(); ++row) {
        // For example the input row Rui, 12345678, Porto with the added cell "invalid" must read
        // back as four cells in that order. A changed, lost or padded original cell fails here.
        std::vector<std::string> expected = inputRows[row];
        expected.insert(expected.end(), added[row].begin(), added[row].end());
        EXPECT_EQ(outputRows[row], expected) << "row " << row;
    }
}

void expectOneLineError(const CliOutcome& outcome, const std::string& fragment)
{
    EXPECT_EQ(outcome.status, Failure);
    // regex_match has to take the whole of err, so a second line, an empty message or a missing
    // line end fails.
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n"))) << outcome.err;
    EXPECT_NE(outcome.err.find(fragment), std::string::npos) << outcome.err;
}

// The first list is a copy owned by this function, so callers can pass a braced list and keep
// their own options unchanged.
std::vector<std::string> withArguments(std::vector<std::string> arguments,
                                       const std::vector<std::string>& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// --- check --csv: one table of cases ---

struct CheckCase {
    // The last argument of the instantiation makes this the test's name, so it must be unique and
    // hold only characters that GoogleTest accepts in a name.
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
    // The nif_status cells, row by row, as Python reads them; none when rows are left out.
    std::vector<std::string> statuses;
    // Handed to the Python reader, where "tab" is written as a word. It plays no part in the run
    // of the program, which gets a delimiter through `options` or finds it in the table.
    std::string delimiter;
    // A case whose rows are all valid, or that has no rows, must set AllValid itself. OnlyValid
    // keeps the default: the row it leaves out still counts for the exit status.
    int status = SomeInvalid;
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.name;
}

class CsvCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CsvCheckTest, PrintsEachRowAsReadWithItsVerdict)
{
    const CheckCase& c = GetParam();
    const CliOutcome outcome = runCli(withArguments({"check", "--csv"}, c.options), c.input);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out, c.output);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, "");
    // With --only-valid, --only-invalid or --count the output rows no longer pair up with the
    // input rows, so such cases leave `statuses` empty and rest on the byte comparison above.
    if (!c.statuses.empty()) {
        // Each status becomes a row with one added cell. For a table with a header the first entry
        // is therefore the new column's name, "nif_status", not a verdict.
        CsvRows added;
        for (const std::string& status : c.statuses)
            added.push_back({status});
        expectRowsReadBack(c.input, outcome.out, c.delimiter, added);
    }
}

// One valid and one invalid number. The first eight digits weighted 9 down to 2 give 156, which
// leaves 2 when divided by 11, so the check digit is 11 - 2 = 9 and a final 0 is wrong.
const std::string Suppliers = "nif,name\n123456789,a\n123456780,b\n";

// Some expectations are easy to misread. In RaggedRows the number is in the third column, so "1,2"
// has none and is invalid; its verdict follows its own last cell without padding. In ColumnByName
// "numero fiscal" finds "Número Fiscal", so case and accents do not count, and the column named
// nif is not used. In LastRowWithoutLineEnd the output ends without a line end too, while the
// header keeps its CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvCheckTest,
    testing::Values(
        CheckCase{"QuotedSeparatorsDoubledQuotesAndLineBreaks",
                  {},
                  "id;name;nif\r\n1;\"Papelaria; \"\"Central\"\"\";123456789\r\n"
                  "2;\"Oficina\r\nSilva\nLda\";123456780\r\n3;Frutas;\"500000000\"\r\n",
                  "id;name;nif;nif_status\r\n1;\"Papelaria; \"\"Central\"\"\";123456789;valid\r\n"
                  "2;\"Oficina\r\nSilva\nLda\";123456780;invalid\r\n"
                  "3;Frutas;\"500000000\";valid\r\n",
                  {"nif_status", "valid", "invalid", "valid"},
                  ";"},
        CheckCase{"ByteOrderMarkAndAccentedHeader",
                  {},
                  "\xEF\xBB\xBFNome,N.\xC2\xBA Contribuinte,Cidade\n"
                  "Ana,123456789,\xC3\x89vora\nRui,12345678,Porto\n",
                  "\xEF\xBB\xBFNome,N.\xC2\xBA Contribuinte,Cidade,nif_status\n"
                  "Ana,123456789,\xC3\x89vora,valid\nRui,12345678,Porto,invalid\n",
                  {"nif_status", "valid", "invalid"},
                  ","},
        CheckCase{"Windows1252BytesPassThrough",
                  {},
                  "Nome\tN\xBA Contribuinte\n\"Jos\xE9\tSilva\"\t500000000\n",
                  "Nome\tN\xBA Contribuinte\tnif_status\n\"Jos\xE9\tSilva\"\t500000000\tvalid\n",
                  {"nif_status", "valid"},
                  "tab",
                  AllValid},
        CheckCase{"RaggedRows",
                  {},
                  "a,b,VAT number\n1,2\n1\n1,2,123456789,extra\n",
                  "a,b,VAT number,nif_status\n1,2,invalid\n1,invalid\n"
                  "1,2,123456789,extra,valid\n",
                  {"nif_status", "invalid", "invalid", "valid"},
                  ","},
        CheckCase{"NoHeaderAndColumnNumber",
                  {"--no-header", "--column", "3"},
                  "x;y;123456789\nx;\"y\n\";1\n",
                  "x;y;123456789;valid\nx;\"y\n\";1;invalid\n",
                  {"valid", "invalid"},
                  ";"},
        CheckCase{"QuotesInsideUnquotedCellsAreLiteral",
                  {},
                  "nif,size\n123456789,5\" disk\n\"500000000\"0,a\"b\"\n",
                  "nif,size,nif_status\n123456789,5\" disk,valid\n"
                  "\"500000000\"0,a\"b\",invalid\n",
                  {"nif_status", "valid", "invalid"},
                  ","},
        CheckCase{"Compact",
                  {"--compact"},
                  "nif;x\nPT 500.000.000;1\n\" 123 456 789\r\n\";2\n",
                  "nif;x;nif_status\nPT 500.000.000;1;valid\n\" 123 456 789\r\n\";2;valid\n",
                  {"nif_status", "valid", "valid"},
                  ";",
                  AllValid},
        CheckCase{"LastRowWithoutLineEnd",
                  {},
                  "nif\r\n123456789",
                  "nif,nif_status\r\n123456789,valid",
                  {"nif_status", "valid"},
                  ",",
                  AllValid},
        CheckCase{"ColumnByName",
                  {"--column", "numero fiscal"},
                  "id;N\xC3\xBAmero Fiscal;nif\n1;123456789;1\n",
                  "id;N\xC3\xBAmero Fiscal;nif;nif_status\n1;123456789;1;valid\n",
                  {"nif_status", "valid"},
                  ";",
                  AllValid},
        CheckCase{"DelimiterGiven",
                  {"--delimiter", "tab"},
                  "nif\ta;b;c\n123456789\tx;y;z\n",
                  "nif\ta;b;c\tnif_status\n123456789\tx;y;z\tvalid\n",
                  {"nif_status", "valid"},
                  "tab",
                  AllValid},
        CheckCase{"EmptyInput", {}, "", "", {}, ",", AllValid},
        CheckCase{"HeaderOnly", {}, "NIF\n", "NIF,nif_status\n", {}, ",", AllValid},
        CheckCase{"OnlyInvalidKeepsTheHeader",
                  {"--only-invalid"},
                  Suppliers,
                  "nif,name,nif_status\n123456780,b,invalid\n",
                  {},
                  ","},
        CheckCase{"OnlyValid",
                  {"--only-valid"},
                  Suppliers,
                  "nif,name,nif_status\n123456789,a,valid\n",
                  {},
                  ","},
        CheckCase{"Count", {"--count"}, Suppliers, "valid\t1\ninvalid\t1\n", {}, ","}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(CsvCheckStreamTest, RowsCutAcrossReadsComeBackWhole)
{
    // Eight MB in pieces of an odd size, so that rows, quoted cells, doubled quotes and CR LF
    // line ends are cut between reads, often after the NIF cell.
    std::string input = "nif;id;name\r\n";
    std::string expected = "nif;id;name;nif_status\r\n";
    // The size is tested before a row is added, so the text ends with a whole row, a little past
    // eight million bytes.
    for (int row = 0; input.size() < 8'000'000; ++row) {
        // Row 1 gives 123456789;1;"Name ""1""; then CR LF and second line" in the same quoted
        // cell. Odd rows are valid and even ones invalid, so a verdict put on a neighbouring row
        // shows in the comparison.
        const std::string cells = std::string(row % 2 ? "123456789" : "123456780") + ";" +
                                  std::to_string(row) + ";\"Name \"\"" + std::to_string(row) +
                                  "\"\";\r\nsecond line\"";
        input += cells + "\r\n";
        expected += cells + (row % 2 ? ";valid\r\n" : ";invalid\r\n");
    }
    // A view into `input`, which must stay alive and unchanged until runCli returns.
    std::string_view rest = input;
    const CliOutcome outcome = runCli(CliRun{.arguments = {"check", "--csv"}, .input = [&rest] {
                                                 // substr stops at the end of the text, so the last
                                                 // piece is shorter and the call after it gives an
                                                 // empty piece, which ends the input.
                                                 const std::string_view piece =
                                                     rest.substr(0, 7777);
                                                 // This moves the start of the view and leaves the
                                                 // characters alone, so `piece` is still good when it
                                                 // is returned.
                                                 rest.remove_prefix(piece.size());
                                                 return piece;
                                             }});
    EXPECT_EQ(outcome.status, SomeInvalid);
    // A plain comparison keeps a failure from printing both texts of eight million bytes.
    EXPECT_TRUE(outcome.out == expected) << "the output differs";
    EXPECT_EQ(outcome.err, "");
}

// --- Bad tables and options ---

TEST(CsvCheckErrorTest, UnclosedQuoteEndsAfterTheRowsBeforeItNamingItsLine)
{
    const CliOutcome outcome =
        runCli({"check", "--csv"}, "nif;name\r\n123456789;\"a\r\nb\"\r\n1;x\r\n1;\"open\r\nc\r\n");
    expectOneLineError(outcome, "line 5: a quoted cell is not closed");
    EXPECT_EQ(outcome.out, "nif;name;nif_status\r\n123456789;\"a\r\nb\";valid\r\n1;x;invalid\r\n");
}

TEST(CsvCheckErrorTest, RowLongerThanTheBoundEndsNamingItsLine)
{
    std::string input = "nif\n123456789\n\"";
    // The cell content alone is 16 MiB, or 16777216 bytes, so the two quotes around it take the
    // row past the bound.
    input.append(std::size_t(16) << 20, 'x');
    // The cell is closed and a good row follows, so the length is the sole reason to stop. That
    // last row must not appear in the output.
    input += "\"\n1\n";
    const CliOutcome outcome = runCli({"check", "--csv"}, input);
    expectOneLineError(outcome, "line 3: a row is longer than 16 MiB");
    EXPECT_EQ(outcome.out, "nif,nif_status\n123456789,valid\n");
}

TEST(CsvCheckErrorTest, TableWithoutANifColumnListsTheHeader)
{
    CliOutcome outcome = runCli({"check", "--csv"}, "id;\"Nome; fiscal\";cidade\n1;a;b\n");
    // The message lists the cells as read: the semicolon inside the second name has not split it
    // into two columns.
    expectOneLineError(outcome, R"("id", "Nome; fiscal", "cidade")");
    EXPECT_EQ(outcome.out, "");

    // The header does have a nif column here and in the next run, but a column asked for by name
    // or number is not replaced by one the program could find itself.
    outcome = runCli({"check", "--csv", "--column", "fiscal"}, "id;nif\n1;123456789\n");
    expectOneLineError(outcome, "no column 'fiscal'");
    EXPECT_EQ(outcome.out, "");

    outcome = runCli({"check", "--csv", "--column", "7"}, "id;nome;nif\n1;a;123456789\n");
    expectOneLineError(outcome, "--column 7 is beyond the header, which has 3 columns");
    EXPECT_EQ(outcome.out, "");
}

TEST(CsvCheckErrorTest, BadOptionsAreUsageErrors)
{
    const struct {
        std::vector<std::string> arguments;
        std::string fragment;
    } cases[] = {
        {{"check", "--csv", "--column", "0"}, "--column takes"},
        {{"check", "--csv", "--delimiter", "|"}, "--delimiter takes"},
        {{"check", "--csv", "--no-header"}, "--no-header needs --column"},
        {{"check", "--csv", "--no-header", "--column", "nif"}, "--no-header needs --column"},
        {{"check", "--column", "2"}, "--column needs --csv"},
        {{"check", "--csv", "123456789"}, "not numbers as arguments"},
        {{"check", "--csv", "--file", "/nonexistent/table.csv"}, "cannot open"},
        {{"lookup", "--csv", "--json"}, "only one of --csv and --json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Every case gets a good table on standard input, so an error comes from the arguments,
        // and the empty output shows that they were refused before a row was printed.
        const CliOutcome outcome = runCli(c.arguments, "nif\n123456789\n");
        expectOneLineError(outcome, c.fragment);
        EXPECT_EQ(outcome.out, "");
    }
}

// --- lookup --csv ---

const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";

// GoogleTest builds a new fixture for each test, so each test has its own configuration folder,
// while the runs within one test share it.
class CsvLookupTest : public testing::Test {
protected:
    CliOutcome lookup(const RoutedLookupServer& server, std::vector<std::string> options,
                      const std::string& input)
    {
        // The program inherits these variables from the test process. The last argument overwrites
        // the value of an earlier run, which matters where a test starts one server after another.
        setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
        setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
        const CliOutcome outcome = runCli(withArguments({"lookup", "--csv"}, options), input);
        // The key must not appear in what is printed, whatever the outcome. EXPECT lets the caller
        // still get the outcome and check the rest.
        EXPECT_EQ(outcome.out.find(Key), std::string::npos);
        EXPECT_EQ(outcome.err.find(Key), std::string::npos);
        return outcome;
    }

    ScratchConfigHome configHome;
};

TEST_F(CsvLookupTest, RowsComeBackInInputOrderWithTheDetails)
{
    // The first number is answered after 300 ms and the second at once, so with three jobs the
    // later row can be finished first and has to wait for its turn.
    const RoutedLookupServer server({
        {"123456789", Route{ExampleAnswer().bytes, 300ms}},
        {"500000000", Route{AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "").bytes}},
    });
    const std::string input = "\xEF\xBB\xBFNome;NIF\r\n\"Ana; Lda\";123456789\r\n"
                              "Rui;500000000\r\nEva;1\r\n\"Z\xC3\xA9\nSilva\";123456789";
    const CliOutcome outcome = lookup(server, {"--jobs", "3"}, input);

    // The table has found, failed and invalid rows, and the failed one decides the status.
    EXPECT_EQ(outcome.status, SomeFailed);
    EXPECT_EQ(outcome.err, "");
    // The details as the window shows them; cells with the delimiter, a quote or a line break
    // would be quoted.
    const std::string found = ";ok;Exemplo Teste, Lda;Rua Nova 1;\xC3\x89vora;;123;;";
    // Each row gains eight cells whatever its outcome: an invalid row has seven empty ones after
    // its status, and a failed row six before its error. The last row had no line end, so the
    // output ends without one.
    EXPECT_EQ(outcome.out,
              "\xEF\xBB\xBFNome;NIF;nif_status;nif_title;nif_address;nif_city;nif_email;"
              "nif_phone;nif_website;nif_error\r\n\"Ana; Lda\";123456789" +
                  found +
                  "\r\nRui;500000000;failed;;;;;;;HTTP/1.1 503 Service Unavailable\r\n"
                  "Eva;1;invalid;;;;;;;\r\n\"Z\xC3\xA9\nSilva\";123456789" +
                  found);
    std::vector<std::string> ok = {"ok"};
    for (const QString& detail : ExampleDetails)
        ok.push_back(detail.toStdString());
    // A found row has an empty nif_error, which brings the status and the six details to eight
    // cells.
    ok.push_back("");
    expectRowsReadBack(input, outcome.out, ";",
                       {{"nif_status", "nif_title", "nif_address", "nif_city", "nif_email",
                         "nif_phone", "nif_website", "nif_error"},
                        ok,
                        {"failed", "", "", "", "", "", "", "HTTP/1.1 503 Service Unavailable"},
                        {"invalid", "", "", "", "", "", "", ""},
                        ok});
    // Two rows hold this number, and one request serves both.
    EXPECT_EQ(server.requestsFor("123456789"), 1);
}

TEST_F(CsvLookupTest, AddedCellsStartNoFormula)
{
    // The service's error message lands whole in nif_error.
    const struct {
        std::string message;
        // The cell as Python reads it, after the quotes of the CSV are taken off.
        std::string cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        // Blanks in front, which a spreadsheet that trims spaces drops.
        {" =1+1", "' =1+1"},
        {"\xc2\xa0\t +1", "'\xc2\xa0\t +1"},
        {" a=b", " a=b"},
        {"a=b", "a=b"},
        // Characters that reorder what a reader sees.
        {"x\xe2\x80\xaey\xe2\x81\xa6", "x\\u202ey\\u2066"},
        {"\x1b[2J\xc2\x9b"
         "1m",
         "\\x1b[2J\\x9b1m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Building the answer as JSON escapes the quotes and control characters of the message, so
        // the program gets exactly these characters once it has parsed it.
        const QJsonObject refusal{{"result", "error"},
                                  {"message", QString::fromStdString(c.message)}};
        const RoutedLookupServer server(
            {{"500000000",
              Route{JsonAnswer(QJsonDocument(refusal).toJson(QJsonDocument::Compact)).bytes}}});
        // The table has a formula of its own in the name column. The comparison below expects it
        // back without an apostrophe, since only added cells are changed.
        const CliOutcome outcome = lookup(server, {}, "nif;name\n500000000;=1+1\n");
        EXPECT_EQ(outcome.status, SomeFailed);
        expectRowsReadBack("nif;name\n500000000;=1+1\n", outcome.out, ";",
                           {{"nif_status", "nif_title", "nif_address", "nif_city", "nif_email",
                             "nif_phone", "nif_website", "nif_error"},
                            {"failed", "", "", "", "", "", "", c.cell}});
    }

    // Details too; the cells read from the table stay as they were.
    const QJsonObject record{{"title", "=1+1"}, {"city", "@x"}};
    const RoutedLookupServer server(
        {{"123456789",
          Route{JsonAnswer(QJsonDocument(QJsonObject{{"records", QJsonObject{{"a", record}}}})
                               .toJson(QJsonDocument::Compact))
                    .bytes}}});
    const CliOutcome outcome = lookup(server, {}, "nif,name\n123456789,=1+1\n");
    const CsvRows rows = pythonCsvRows(outcome.out, ",");
    // The rows are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 2) << outcome.out;
    EXPECT_EQ(rows[1][1], "=1+1");
    // The columns are nif, name, nif_status, nif_title, nif_address and nif_city, counted from 0,
    // so the title is cell 3 and the city cell 5.
    EXPECT_TRUE(rows[1][3].starts_with("'=1+1")) << rows[1][3];
    EXPECT_TRUE(rows[1][5].starts_with("'@x")) << rows[1][5];
}

TEST_F(CsvLookupTest, BadTableEndsAfterTheRowsBeforeIt)
{
    const RoutedLookupServer server({{"123456789", Route{ExampleAnswer().bytes, 200ms}}});
    CliOutcome outcome = lookup(server, {}, "nif,name\n123456789,a\n1,\"open\n");
    expectOneLineError(outcome, "line 3: a quoted cell is not closed");
    // The delimiter is a comma here, so the title that holds one is quoted; in the semicolon table
    // above the same title stands bare.
    EXPECT_EQ(outcome.out, "nif,name,nif_status,nif_title,nif_address,nif_city,nif_email,"
                           "nif_phone,nif_website,nif_error\n123456789,a,ok,\"Exemplo Teste, Lda\","
                           "Rua Nova 1,\xC3\x89vora,,123,,\n");

    // An empty table has no header to extend, so nothing is printed, not even the names of the new
    // columns, and the run counts as a success.
    outcome = lookup(server, {}, "");
    EXPECT_EQ(outcome.status, AllValid);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

} // namespace

} // namespace nifcheck
