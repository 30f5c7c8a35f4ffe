// `nifcheck-cli vies` run as a process against a VIES of our own on 127.0.0.1, set in the
// scratch settings as ViesService: the lines of each verdict and failure, the exit status,
// busy registers asked again and never read as not registered, blocks and an unavailable
// register that end the asking, and the answers kept as received.
#include "tests/support/CliProcess.h"
#include "tests/support/LoopbackVies.h"
#include "tests/support/ScratchConfigHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

#include <regex>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Reply = LoopbackVies::Reply;

// The address holds line breaks, which the tests meet in several forms: as a written \n in the
// plain lines, as real breaks inside quotes in CSV, and unchanged in the kept answer.
const QByteArray Padaria = LoopbackVies::registered(
    "509442013", "PADARIA CENTRAL LDA", "RUA NOVA 1\nLISBOA\n1000-001 LISBOA", "WAPIAAAAZNgfuVoL");

class CliViesTest : public testing::Test {
protected:
    void useVies(const LoopbackVies& vies, const QString& requester = {})
    {
        QDir().mkpath(QFileInfo(configHome.settingsFile()).path());
        // QSettings writes its changes out when it is destroyed, so the file is complete on
        // return, before a test starts the process that reads it.
        QSettings settings(configHome.settingsFile(), QSettings::IniFormat);
        settings.setValue("ViesService", vies.base());
        settings.setValue("ViesRequester", requester);
    }

    CliOutcome vies(std::vector<std::string> arguments, std::string input = {})
    {
        arguments.insert(arguments.begin(), "vies");
        return runCli(std::move(arguments), std::move(input));
    }

    // gtest builds the fixture anew for each test, so each has a ScratchConfigHome of its own; the
    // runs within one test share it, and with it the answers they keep.
    ScratchConfigHome configHome;
};

TEST_F(CliViesTest, PrintsEachVerdictInInputOrder)
{
    LoopbackVies server({
        {"509442013", {Reply{200, Padaria}}},
        {"123456789", {Reply{200, LoopbackVies::notRegistered("123456789")}}},
        {"500000000", {Reply{200, LoopbackVies::registered("500000000", "---", "")}}},
    });
    useVies(server, "509442013");

    // 123456780 fails its check digit: 1*9 + 2*8 + ... + 8*2 = 156, 156 mod 11 = 2 and 11 - 2 = 9,
    // not 0. With two jobs the answers may arrive out of order, which the output must not show.
    const CliOutcome outcome =
        vies({"509442013", "123456789", "123456780", "500000000", "--jobs", "2"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // Tabs separate number, verdict, name, address, request date and consultation number. Empty
    // cells keep their tabs, so the columns stay in place, while an invalid number's line ends
    // after the verdict. The name "---" comes out as an empty cell.
    EXPECT_EQ(outcome.out, "509442013\tregistered\tPADARIA CENTRAL LDA\t"
                           "RUA NOVA 1\\nLISBOA\\n1000-001 LISBOA\t2026-12-18T09:15:02Z\t"
                           "WAPIAAAAZNgfuVoL\n"
                           "123456789\tnot-registered\t\t\t2026-12-18T09:15:02Z\t\n"
                           "123456780\tinvalid\n"
                           "500000000\tregistered\t\t\t2026-12-18T09:15:02Z\t\n");
    EXPECT_EQ(server.requestsFor("123456780"), 0);
    // With two jobs either number may be asked first, so this looks only for the requester.
    EXPECT_TRUE(server.requestBodies().front().contains(R"("requesterNumber":"509442013")"));
    EXPECT_EQ(vies({"509442013"}).status, 0);
}

TEST_F(CliViesTest, JsonLinesCarryTheAnswerAsSent)
{
    LoopbackVies server({{"509442013", {Reply{200, Padaria}}}});
    useVies(server);

    // The reply is listed under the bare digits, so the prefix and blanks must be gone from the
    // request, while "nif" gives back the text as typed.
    const CliOutcome outcome = vies({"--json", "--compact", "PT 509 442 013"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const QJsonObject line =
        QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
    EXPECT_EQ(line.value("nif").toString(), "PT 509 442 013");
    EXPECT_EQ(line.value("status").toString(), "registered");
    EXPECT_EQ(line.value("consultationNumber").toString(), "WAPIAAAAZNgfuVoL");
    EXPECT_EQ(line.value("source").toString(), "vies");
    // Qt writes object keys in sorted order, so this comparison holds only while Padaria is itself
    // compact JSON with sorted keys.
    EXPECT_EQ(QJsonDocument(line.value("answer").toObject()).toJson(QJsonDocument::Compact),
              Padaria);
}

TEST_F(CliViesTest, ABusyRegisterIsAFailureNeverANotRegistered)
{
    // The last body breaks off before its closing brace. It says "valid":false, yet must count as
    // a failure and not as a verdict.
    LoopbackVies server({
        {"509442013",
         {Reply{200, LoopbackVies::error("MS_MAX_CONCURRENT_REQ")}, Reply{200, Padaria}}},
        {"500000000", {Reply{500, LoopbackVies::error("MS_UNAVAILABLE")}}},
        {"123456789", {Reply{200, R"({"valid":false,"vatNumber":"999999990")"}}},
    });
    useVies(server);

    // Within the second allowed, 509442013 gets its answer at the second request, while 500000000
    // is asked twice and then reported as failed.
    const CliOutcome outcome = vies({"509442013", "500000000", "123456789", "--max-wait", "1s"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("509442013\tregistered\t", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("500000000\tfailed\tPortugal's VAT register is not answering "
                               "(MS_UNAVAILABLE)\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("123456789\tfailed\tthe answer is not VIES's answer"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("not-registered"), std::string::npos);
    EXPECT_EQ(server.requestsFor("509442013"), 2);
    EXPECT_EQ(server.requestsFor("500000000"), 2);
}

TEST_F(CliViesTest, ABlockOrAnUnavailableRegisterEndsTheAsking)
{
    LoopbackVies server({{"509442013", {Reply{200, LoopbackVies::error("VAT_BLOCKED")}}}});
    useVies(server);
    const CliOutcome blocked = vies({"509442013", "500000000", "123456789"});
    EXPECT_EQ(blocked.status, 3);
    EXPECT_EQ(server.requestsFor(), 1);
    // "registered" is also the end of "not-registered", so this one search rules out both
    // verdicts, for the numbers left unasked too.
    EXPECT_EQ(blocked.out.find("registered"), std::string::npos) << blocked.out;

    LoopbackVies unavailable;
    unavailable.setPortugalUnavailable(true);
    useVies(unavailable);
    // Without number arguments the run takes them from its input, one a line. A single status
    // request settles it for both numbers, so neither is asked.
    const CliOutcome notAsked = vies({}, "509442013\n500000000\n");
    EXPECT_EQ(notAsked.status, 3);
    EXPECT_EQ(unavailable.statusRequests(), 1);
    EXPECT_EQ(unavailable.requestsFor(), 0);
    EXPECT_NE(notAsked.err.find("unavailable"), std::string::npos) << notAsked.err;
}

TEST_F(CliViesTest, KeptAnswersAnswerAgainUnlessRefreshedAndOfflineAsksNothing)
{
    LoopbackVies server({{"509442013", {Reply{200, Padaria}}}});
    useVies(server);
    EXPECT_EQ(vies({"509442013"}).status, 0);
    // The server's counts add up over the runs, so their order matters: the first fetches and
    // keeps, this one must leave the count at 1, and --refresh raises it to 2 although an answer
    // is kept.
    const CliOutcome again = vies({"509442013", "--json"});
    EXPECT_NE(again.out.find(R"("source":"store")"), std::string::npos) << again.out;
    EXPECT_EQ(server.requestsFor(), 1);

    EXPECT_EQ(vies({"509442013", "--refresh"}).status, 0);
    EXPECT_EQ(server.requestsFor(), 2);
    // 500000000 has not been asked in this test, so no answer is kept for it and the offline run
    // can only fail.
    const CliOutcome offline = vies({"500000000", "--offline"});
    EXPECT_EQ(offline.status, 3);
    EXPECT_EQ(server.requestsFor(), 2);
}

// The proof of a check, as an accountant files it: the answer as received with its SHA-256,
// when it was fetched and VIES's consultation number.
TEST_F(CliViesTest, StoreShowPrintsTheProofOfEachKeptAnswer)
{
    LoopbackVies server({{"509442013", {Reply{200, Padaria}}}});
    useVies(server, "500000000");
    // Has to run before the first check: 1 is the status for a valid number with no kept answer.
    // The 2 at the end is for 509442014, whose check digit would have to be 3.
    EXPECT_EQ(runCli({"store", "show", "509442013"}).status, 1);
    ASSERT_EQ(vies({"509442013"}).status, 0);

    const CliOutcome shown = runCli({"store", "show", "509442013"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const std::string sha256 =
        QCryptographicHash::hash(Padaria, QCryptographicHash::Sha256).toHex().toStdString();
    // regex_match must cover the whole output, so an extra line anywhere fails. Only the shape of
    // the fetch time is fixed, since it changes with each run. [^]* takes line breaks too, which a
    // dot would not.
    const std::regex proof("service: " + server.base().toStdString() +
                           "\nfetched: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n"
                           "content-type: application/json\n"
                           "sha256: " +
                           sha256 +
                           "\n"
                           "request-date: 2026-12-18T09:15:02Z\n"
                           "consultation-number: WAPIAAAAZNgfuVoL\n"
                           "answer:\n([^]*)\n\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(shown.out, match, proof)) << shown.out;
    EXPECT_EQ(match[1].str(), Padaria.toStdString()) << "printed byte for byte";
    EXPECT_EQ(runCli({"store", "show", "509442014"}).status, 2);
}

TEST_F(CliViesTest, CsvRowsComeBackAsReadWithTheVerdictsCellsAdded)
{
    // The answer for 999999990 names no number, hence the empty parentheses in its error cell
    // below.
    LoopbackVies server({
        {"509442013", {Reply{200, Padaria}}},
        {"500000000",
         {Reply{200, LoopbackVies::registered("500000000", R"(=HYPERLINK("x";"y"))", "")}}},
        {"123456789", {Reply{200, LoopbackVies::notRegistered("123456789")}}},
        {"999999990", {Reply{200, R"({"valid":false})"}}},
    });
    useVies(server);
    // The table holds what a rewrite could lose: the byte order mark, CRLF line ends, a separator
    // inside quotes, blanks around a number, empty cells and a last row without a line end.
    const std::string table = "\xEF\xBB\xBF"
                              "Empresa;NIF;Nota\r\n"
                              "Padaria;509442013;\"a;b\"\r\n"
                              "Formula; 500000000 ;x\r\n"
                              "Fechada;123456789;\r\n"
                              "Estranha;999999990;\r\n"
                              "Errada;123456780;y";
    // Each row gains six cells, empty ones included, so the invalid row ends in five separators. A
    // name that starts with = gets an apostrophe in front, which makes a spreadsheet take it as
    // text and not as a formula; its quotes are doubled as CSV requires.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Empresa;NIF;Nota;vies_status;vies_name;vies_address;vies_request_date;"
        "vies_consultation;vies_error\r\n"
        "Padaria;509442013;\"a;b\";registered;PADARIA CENTRAL LDA;"
        "\"RUA NOVA 1\nLISBOA\n1000-001 LISBOA\";2026-12-18T09:15:02Z;WAPIAAAAZNgfuVoL;\r\n"
        "Formula; 500000000 ;x;registered;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";;"
        "2026-12-18T09:15:02Z;;\r\n"
        "Fechada;123456789;;not-registered;;;2026-12-18T09:15:02Z;;\r\n"
        "Estranha;999999990;;failed;;;;;the answer is not VIES's answer: it answers for "
        "another number ()\r\n"
        "Errada;123456780;y;invalid;;;;;";
    // The column by name, by number, and found by its usual name.
    const std::vector<std::string> columns[] = {{"--column", "NIF"}, {"--column", "2"}, {}};
    for (const std::vector<std::string>& column : columns) {
        SCOPED_TRACE(testing::PrintToString(column));
        std::vector<std::string> arguments = {"--csv", "--compact"};
        arguments.insert(arguments.end(), column.begin(), column.end());
        const CliOutcome outcome = vies(arguments, table);
        // One failed row is enough for status 3, though the other rows have their verdicts.
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(server.requestsFor("123456780"), 0);
}

TEST_F(CliViesTest, CsvWithoutTheColumnAsksNothing)
{
    LoopbackVies server;
    useVies(server);
    // Commas separate the cells here, semicolons in the test above; the two cells listed in the
    // message show that the header was split at the comma.
    const CliOutcome outcome =
        vies({"--csv", "--column", "Contribuinte"}, "Empresa,NIF\nPadaria,509442013\n");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("no column 'Contribuinte' in the header; the header's cells are: "
                               "\"Empresa\", \"NIF\""),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(server.requestsFor(), 0);
}

TEST_F(CliViesTest, RefusesARunThatCannotBeDone)
{
    // Column numbers start at 1, so 0 names none. Three jobs are refused where two ran above, and
    // --csv goes with neither --json nor numbers given as arguments.
    const struct {
        std::vector<std::string> arguments;
    } cases[] = {{{"509442013"}},
                 {{"--jobs", "3", "509442013"}},
                 {{"--refresh", "--offline", "509442013"}},
                 {{"--max-wait", "soon"}},
                 {{"--column", "2"}},
                 {{"--csv", "--json"}},
                 {{"--csv", "509442013"}},
                 {{"--csv", "--column", "0"}}};
    LoopbackVies server;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CliOutcome outcome = vies(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        useVies(server); // the first case runs without ViesService
    }
    EXPECT_EQ(server.requestsFor(), 0);
}

} // namespace

} // namespace nifcheck
