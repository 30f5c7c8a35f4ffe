// A lookup as the user meets it: the real window, clicked, against a scripted
// server on 127.0.0.1 and a recorder of desktop notifications on the session bus.
#include "tests/support/CliProcess.h"
#include "tests/support/DetailAnswers.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackVies.h"
#include "tests/support/ModalBox.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/NotificationRemovalRefusingBackEnd.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/UserSettingsFolder.h"
#include "tests/support/WindowDriver.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace nifcheck {

namespace {

using Answer = LoopbackServer::Answer;

const QString AccessKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// A reference and not a copy: static objects of different source files are constructed in no fixed
// order, so a copy made here might be taken from a list that is still empty.
const QStringList& Labels = WindowDriver::Labels;

// Members are destroyed in reverse order, so the window in driver goes before the recorder that
// listens to its notices. The driver starts empty because each test first needs a server port or
// settings to build it with.
class LookupWindowTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so an example that could not be
    // read is reported as such and not as a string of wrong details.
    void SetUp() override { ASSERT_FALSE(ExampleAnswerBody().isEmpty()); }

    // Calling it again replaces the earlier window, which lets a loop open one per case. The
    // ASSERT leaves only this function, not the test that called it.
    void open(quint16 port, std::unique_ptr<NotificationBackEnd> notifications = nullptr)
    {
        driver.emplace(Settings{QStringLiteral("127.0.0.1:%1").arg(port), AccessKey},
                       HttpSettings{}, std::move(notifications));
        ASSERT_TRUE(driver->shown());
    }

    void validate(const QString& number) { driver->validate(number); }
    QStringList details() const { return driver->details(); }
    QString verdict() const { return driver->verdict(); }

    // The summaries of the notices recorded so far.
    QStringList notices()
    {
        // Notices travel over the session bus and may arrive after the click has returned, so
        // delivery is awaited before the list is read. The list grows over the whole test; loops
        // therefore remember its size and look only at what was added.
        EXPECT_TRUE(recorder.waitForDelivery());
        return recorder.summaries();
    }

    NotificationRecorder recorder;
    std::optional<WindowDriver> driver;
};

TEST_F(LookupWindowTest, ValidNumberShowsTheSixDetailsWithoutANotice)
{
    LoopbackServer server({ExampleAnswer()});
    open(server.port());
    validate(QStringLiteral("123456789"));

    EXPECT_EQ(verdict(), u"Valido");
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_EQ(notices(), QStringList());
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1);
    // Compared up to the end of the request line, so an extra parameter after the key would be
    // noticed.
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /?json=1&q=123456789&key=" + AccessKey.toLatin1() + " HTTP/1.1\r\n"));
}

// A screen reader gets each control's fixed name and, as its value, what the field shows.
TEST_F(LookupWindowTest, AccessibleNamesStayWhateverTheFieldsShow)
{
    LoopbackServer server({ExampleAnswer()});
    open(server.port());
    // Paired by position with the names below: Edit1 is announced as NIF, Button1 as Validar NIF,
    // and so on. The later list of fields leaves out Button1, whose value is not compared.
    const QStringList controls = {"Edit1", "Button1", "Edit2", "Edit4", "Edit5",
                                  "Edit6", "Edit7",   "Edit8", "Edit9"};
    const QStringList names = {"NIF",        "Validar NIF", "Resultado", "Nome Fiscal", "Morada",
                               "Localidade", "Email",       "Telefone",  "Site"};
    const QStringList fields = {"Edit1", "Edit2", "Edit4", "Edit5",
                                "Edit6", "Edit7", "Edit8", "Edit9"};

    EXPECT_EQ(driver->accessibleTexts(controls, QAccessible::Name), names);
    // Before a lookup the first two fields hold their own placeholder texts and the other six hold
    // Labels, which makes the eight values for the eight fields.
    EXPECT_EQ(driver->accessibleTexts(fields, QAccessible::Value),
              QStringList({"NIF", "Valido/Invalido"}) + Labels);

    // The status line is read by its text, by its role while it shows none.
    EXPECT_EQ(driver->accessibleTexts({"StatusLine"}, QAccessible::Name),
              QStringList{"Estado dos dados"});

    validate(QStringLiteral("123456789"));

    EXPECT_EQ(driver->accessibleTexts(controls, QAccessible::Name), names);
    EXPECT_EQ(driver->accessibleTexts(fields, QAccessible::Value),
              QStringList({"123456789", "Valido"}) + ExampleDetails);
    const QStringList status = driver->accessibleTexts({"StatusLine"}, QAccessible::Name);
    ASSERT_EQ(status.size(), 1);
    // Only the start is compared, since what follows depends on when the lookup ran.
    EXPECT_TRUE(status[0].startsWith(u"Dados do serviço, ")) << status[0].toStdString();
}

TEST_F(LookupWindowTest, EveryFailureShowsTheNoticeAndTheLabels)
{
    // Each case fails at a different stage: no connection, a body that is not JSON, JSON whose key
    // is spelled Records, and an error status. The 503 carries the example's good body, so only
    // its status can make it fail.
    const struct {
        const char* what;
        std::optional<Answer> answer; // none: nothing listens on the port
    } cases[] = {
        {"server unreachable", std::nullopt},
        {"HTML page", AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
                               "<html><body>Not here</body></html>")},
        {"JSON without records", AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                          R"({"result":"error","Records":{"title":"x"}})")},
        {"503", AnswerOf("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n",
                         ExampleAnswerBody())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<LoopbackServer> server;
        if (c.answer)
            server.emplace(QList<Answer>{*c.answer});
        open(server ? server->port() : LoopbackServer::closedPort());
        // The recorder outlives each window of the loop. In the third case, for instance, two
        // notices are already there, and mid(2) leaves just the new one to compare.
        const qsizetype before = notices().size();

        validate(QStringLiteral("123456789"));

        // The verdict depends on the number alone, so a failed lookup does not change it.
        EXPECT_EQ(verdict(), u"Valido");
        EXPECT_EQ(details(), Labels);
        EXPECT_EQ(notices().mid(before), QStringList{FailureNotice});
        const NotificationRecord& notice = recorder.notifications().back();
        // These failures have nothing to add to the summary; records without content, a refusal or
        // a spent quota do put text in the body.
        EXPECT_TRUE(notice.body.isEmpty());
        EXPECT_EQ(notice.expireTimeout, 10000);
        EXPECT_TRUE(notice.actions.isEmpty());
    }
}

TEST_F(LookupWindowTest, DetailsAreShownAsTheServiceWroteThem)
{
    QList<Answer> answers;
    for (const DetailAnswer& c : DetailAnswers())
        answers.append(ServedAnswer(c));
    LoopbackServer server(answers);
    open(server.port());
    for (const DetailAnswer& c : DetailAnswers()) {
        SCOPED_TRACE(c.name);
        // The same number serves all cases because a window opened with explicit Settings asks the
        // server each time. If it showed a kept answer, the second case would get the first one's
        // details.
        validate(QStringLiteral("123456789"));
        EXPECT_EQ(details(), c.details);
    }
    EXPECT_EQ(notices(), QStringList());
}

TEST_F(LookupWindowTest, RecordsThatHoldNothingSayNoRecordInTheNoticeAndShowTheLabels)
{
    QList<Answer> answers;
    for (const EmptyRecordsAnswer& c : EmptyRecordsAnswers())
        answers.append(ServedAnswer(c));
    // Answers are played in order, one per lookup, so the example appended last is met by the
    // lookup after the loop.
    LoopbackServer server(answers + QList<Answer>{ExampleAnswer()});
    open(server.port());
    for (const EmptyRecordsAnswer& c : EmptyRecordsAnswers()) {
        SCOPED_TRACE(c.name);
        const qsizetype before = notices().size();
        validate(QStringLiteral("123456789"));
        EXPECT_EQ(verdict(), u"Valido");
        EXPECT_EQ(details(), Labels);
        EXPECT_EQ(notices().mid(before), QStringList{FailureNotice});
        EXPECT_EQ(recorder.notifications().back().body, NoRecordNotice);
    }
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails) << "a record after numbers without one";
}

// A number copied from an invoice is looked up by its nine digits.
TEST_F(LookupWindowTest, PastedFormattedNumberIsLookedUp)
{
    LoopbackServer server({ExampleAnswer()});
    open(server.port());
    validate(QStringLiteral("PT 123.456.789"));
    EXPECT_EQ(verdict(), u"Valido");
    EXPECT_EQ(details(), ExampleDetails);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /?json=1&q=123456789&key="));
}

// Large but realistic answers are shown whole: a title longer than a line edit's default
// limit, and records whose layout is millions of characters long.
TEST_F(LookupWindowTest, LargeAnswersAreShownWhole)
{
    // QLineEdit accepts 32767 characters unless told otherwise, so 40,000 would be cut at the
    // default limit.
    const QByteArray longTitle(40'000, 'x');
    // The second case wraps 39,999 empty arrays and one [1] in five outer brackets, so the inner
    // arrays lie at level six. The single 1 means the records do hold something: the fields are
    // emptied and no notice is shown, whereas records that hold nothing bring back the labels.
    const struct {
        const char* what;
        QByteArray records;
        QStringList details;
    } cases[] = {
        {"40,000-character title",
         R"({"title":")" + longTitle + R"(","city":"Lisboa"})",
         {QString::fromLatin1(longTitle), "", "Lisboa", "", "", ""}},
        {"40,000 empty arrays six levels deep and one number",
         QByteArray(5, '[') + QByteArray("[],").repeated(39'999) + "[1]" + QByteArray(5, ']'),
         {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server({JsonAnswer(R"({"records":)" + c.records + "}")});
        open(server.port());
        validate(QStringLiteral("123456789"));
        EXPECT_EQ(details(), c.details);
        EXPECT_EQ(notices(), QStringList());
    }
}

TEST_F(LookupWindowTest, FailuresAndSuccessesFollowEachOther)
{
    // Only valid numbers use up an answer: the first two lookups fail, the third succeeds, and the
    // last answer waits for the lookup after the invalid number.
    LoopbackServer server({AnswerOf("HTTP/1.1 500 Internal Server Error\r\n", "oops"),
                           AnswerOf("HTTP/1.1 200 OK\r\n", "<html></html>"), ExampleAnswer(),
                           AnswerOf("HTTP/1.1 200 OK\r\n", "not json")});
    open(server.port());

    validate(QStringLiteral("123456789"));
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(notices(), QStringList({FailureNotice, FailureNotice}))
        << "each failure shows the notice";

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails) << "a success after failures";

    validate(QStringLiteral("123456780"));
    EXPECT_EQ(verdict(), u"Invalido");
    EXPECT_EQ(details(), Labels) << "an invalid number shows no earlier number's details";
    // Still three, so the invalid number sent nothing and left the fourth answer in place.
    EXPECT_EQ(server.requests().size(), 3);

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), Labels) << "a failure after a success";
    // Two from the start and one from the last lookup; neither the success nor the invalid number
    // added any.
    EXPECT_EQ(notices().size(), 3);
}

TEST_F(LookupWindowTest, RefusedIconRemovalIsReportedAndTheLabelsStay)
{
    LoopbackServer server({AnswerOf("HTTP/1.1 200 OK\r\n", "<html></html>")});
    open(server.port(), std::make_unique<NotificationRemovalRefusingBackEnd>());
    // Has to stand ready before the lookup, since a modal message box waits until something closes
    // it.
    ModalBoxCloser closer;

    validate(QStringLiteral("123456789"));

    // Keeps the event loop running while it polls, for at most ten seconds, because the box need
    // not have appeared by the time the click returns.
    QTRY_VERIFY_WITH_TIMEOUT(closer.seenOne(), 10000);
    EXPECT_EQ(closer.seen().text, u"Cannot remove shell notification icon.");
    EXPECT_EQ(closer.seen().icon, QMessageBox::Critical);
    EXPECT_EQ(details(), Labels);
    EXPECT_EQ(verdict(), u"Valido");
    // The refusal concerns taking the icon away, so the failure notice itself still arrives, and
    // only once.
    EXPECT_EQ(notices(), QStringList{FailureNotice});
}

// The window with the user's settings, on a metered key: answers kept in the user's store,
// the quota, MaxAge, F5 and the status line.
class MeteredWindowTest : public LookupWindowTest {
protected:
    // Settings are written before the window is built, because the window takes them from the
    // user's folder. An empty quota or maxAge writes no key at all, which leaves the program's
    // default; the text "0" is not empty and is written.
    void openMetered(quint16 port, const QString& quota = {}, const QString& maxAge = {})
    {
        ASSERT_TRUE(folder.isValid());
        folder.setSetting("LookupHost", QStringLiteral("127.0.0.1:%1").arg(port));
        folder.setSetting("AccessKey", AccessKey);
        if (!quota.isEmpty())
            folder.setSetting("Quota", quota);
        if (!maxAge.isEmpty())
            folder.setSetting("MaxAge", maxAge);
        driver.emplace(); // the user's settings
        ASSERT_TRUE(driver->shown());
    }
    QString status() const { return driver->status(); }
    // F5 reaches the active window only, and only X11 lets a test activate one.
    static bool canPressF5() { return QGuiApplication::platformName() == u"xcb"; }
    // The body of the last notice.
    QString lastBody() const { return recorder.notifications().back().body; }

    // Constructed after the base's members but before any window exists, since driver stays empty
    // until a test fills it.
    UserSettingsFolder folder;
};

// Checks the shape of a date and a time to the minute, not the moment itself, so no test depends
// on the clock here.
const QString When = QStringLiteral(R"(\d\d/\d\d/\d{4} \d\d:\d\d)");

testing::AssertionResult matches(const QString& text, const QString& pattern)
{
    // Anchoring makes the pattern cover the whole text. Thus "Dados guardados de " followed by
    // When does not match a status that goes on with "; não atualizados", and a plain kept answer
    // is told apart from one that could not be renewed.
    if (QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << '"' << text.toStdString() << "\" does not match " << pattern.toStdString();
}

TEST_F(MeteredWindowTest, KeptAnswerIsShownWithoutARequestAndF5AsksAnew)
{
    // Only the tests that press F5 are skipped on other platforms; the rest of this fixture runs
    // on any of them.
    if (!canPressF5())
        GTEST_SKIP() << "F5 needs a window that a test can activate (X11)";
    // Two answers for three lookups of the same number: the first click and F5 use one each, and
    // the click between them is served from the store.
    LoopbackServer server({ExampleAnswer(), ExampleAnswer()});
    openMetered(server.port());
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados do serviço, ") + When));

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados guardados de ") + When));
    EXPECT_EQ(server.requests().size(), 1);

    driver->refresh();
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados do serviço, ") + When));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(notices(), QStringList());

    // The stored answer belongs to another number, so both the fields and the status line go back
    // to their state before a lookup.
    validate(QStringLiteral("123456780"));
    EXPECT_EQ(details(), Labels) << "an invalid number shows no earlier details";
    EXPECT_EQ(status(), QString());
}

TEST_F(MeteredWindowTest, MaxAgeZeroAsksEveryTime)
{
    LoopbackServer server({ExampleAnswer(), ExampleAnswer()});
    // The empty braces leave the quota unset, so nothing but MaxAge decides whether the second
    // click asks again.
    openMetered(server.port(), {}, QStringLiteral("0"));
    validate(QStringLiteral("123456789"));
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados do serviço, ") + When));
}

// A refusal without a kept answer: the notice gives the service's message, its markup
// escaped; with one: the kept answer and why it was not renewed, no notice.
TEST_F(MeteredWindowTest, RefusalShowsTheKeptAnswerOrTheServicesMessage)
{
    if (!canPressF5())
        GTEST_SKIP() << "F5 needs a window that a test can activate (X11)";
    const Answer refusal =
        JsonAnswer(R"({"result":"error","message":"Key <b>suspended</b> & more"})");
    // The order matters: the first refusal finds nothing kept, the example then fills the store,
    // and the second refusal can fall back on it.
    LoopbackServer server({refusal, ExampleAnswer(), refusal});
    openMetered(server.port());

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), Labels);
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(notices(), QStringList{FailureNotice});
    EXPECT_EQ(lastBody(), QStringLiteral("O serviço recusou o pedido: Key "
                                         "&lt;b&gt;suspended&lt;/b&gt; &amp; more"));

    driver->refresh();
    EXPECT_EQ(details(), ExampleDetails);
    driver->refresh();
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_TRUE(
        matches(status(), QStringLiteral("Dados guardados de ") + When +
                              QStringLiteral("; não atualizados: o serviço recusou o pedido")));
    // The one notice is from the first refusal. With a kept answer to show, the status line alone
    // carries the reason.
    EXPECT_EQ(notices().size(), 1);
}

// A refusal that names a spent period, without a quota: the notice says when the next
// request may go, as for the quota, and nothing is sent before then.
TEST_F(MeteredWindowTest, RefusalNamingASpentPeriodTellsWhenAsTheQuotaDoes)
{
    // The second answer should stay unused. Were a second request sent, it would be served and the
    // fields would show details instead of the labels.
    LoopbackServer server(
        {JsonAnswer(R"({"result":"error","message":"Limit per hour reached"})"), ExampleAnswer()});
    openMetered(server.port());
    qsizetype shown = 0;
    // The second number has never been asked, so its refusal shows that the wait holds for all
    // requests and not just for the number that was refused.
    for (const char* number : {"123456789", "500000000"}) {
        validate(QString::fromLatin1(number));
        EXPECT_EQ(details(), Labels);
        ASSERT_EQ(notices().size(), ++shown);
        EXPECT_TRUE(
            lastBody().startsWith(QStringLiteral("Limite de pedidos atingido; próximo pedido às ")))
            << lastBody().toStdString();
    }
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MeteredWindowTest, QuotaReachedSendsNothingAndTellsWhen)
{
    if (!canPressF5())
        GTEST_SKIP() << "F5 needs a window that a test can activate (X11)";
    // One more answer than the quota allows, so a request sent in error would succeed visibly. The
    // steps must all finish within the minute, or the next request would be allowed.
    LoopbackServer server({ExampleAnswer(), ExampleAnswer()});
    openMetered(server.port(), QStringLiteral("1/min"));
    validate(QStringLiteral("123456789"));
    // A valid number with nothing kept: 9 times 5 is 45, which leaves 1 modulo 11, and a remainder
    // of 1 gives check digit 0.
    validate(QStringLiteral("500000000"));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(details(), Labels);
    EXPECT_EQ(notices(), QStringList{FailureNotice});
    // The date after the time is optional in the pattern, so the test accepts the text with or
    // without it.
    EXPECT_TRUE(matches(
        lastBody(),
        QStringLiteral(
            R"(Limite de pedidos atingido; próximo pedido às \d\d:\d\d( de \d\d/\d\d/\d{4})?\.)")));

    // The input still holds 500000000. F5 is bound by the quota as well, and must not fall back on
    // the details kept for 123456789.
    driver->refresh();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(details(), Labels) << "the other number's details";
    // A kept answer needs no request, so it is shown even while the quota is spent.
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails);
}

// On a 1/min key, a second number within the minute is asked of VIES: a registration shows
// its name, address and locality; a number VIES does not know, or a busy register, adds a
// line to the notice. VIES's answer is kept like any other.
TEST_F(MeteredWindowTest, WithinTheQuotaVIESGivesTheNameAndAddress)
{
    LoopbackVies vies({
        {"509442013",
         {LoopbackVies::Reply{200,
                              LoopbackVies::registered("509442013", "PADARIA CENTRAL LDA",
                                                       "RUA NOVA 1\nLISBOA\n1000-001 LISBOA")}}},
        {"500000000", {LoopbackVies::Reply{200, LoopbackVies::notRegistered("500000000")}}},
        {"999999990", {LoopbackVies::Reply{500, LoopbackVies::error("MS_UNAVAILABLE")}}},
    });
    // Set before the window is opened, so that its VIES requests go to the loopback server and not
    // to the public service.
    folder.setSetting("ViesService", vies.base());
    LoopbackServer server({ExampleAnswer()});
    openMetered(server.port(), QStringLiteral("1/min"));
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_EQ(vies.requestsFor(), 0) << "VIES is asked only when the service gives nothing";

    validate(QStringLiteral("509442013"));
    // The last address line, "1000-001 LISBOA", gives the locality without its postal code; the
    // two lines before it are joined by a comma into the address. Email, telephone and site stay
    // empty, and since VIES did give details no notice is shown.
    EXPECT_EQ(details(),
              QStringList({"PADARIA CENTRAL LDA", "RUA NOVA 1, LISBOA", "LISBOA", "", "", ""}));
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados do VIES, ") + When));
    EXPECT_EQ(notices(), QStringList());

    validate(QStringLiteral("500000000"));
    EXPECT_EQ(details(), Labels);
    ASSERT_EQ(notices().size(), 1);
    // Only the end is compared, because the quota's text before it contains a time.
    EXPECT_TRUE(lastBody().endsWith(u"\nVIES: sem registo de IVA intracomunitário."))
        << lastBody().toStdString();
    validate(QStringLiteral("999999990"));
    ASSERT_EQ(notices().size(), 2);
    EXPECT_TRUE(lastBody().endsWith(
        u"\nVIES: o registo de IVA português não está a responder (MS_UNAVAILABLE)."))
        << lastBody().toStdString();

    validate(QStringLiteral("509442013"));
    EXPECT_EQ(details()[0], u"PADARIA CENTRAL LDA");
    // One request from the first lookup of this number and none from this one. The count is taken
    // per number, as the other two were asked of VIES in between.
    EXPECT_EQ(vies.requestsFor("509442013"), 1) << "the kept answer is shown";
    EXPECT_EQ(server.requests().size(), 1);
}

// The key sent is the one that the settings dialog and nifcheck-cli config would keep:
// trimmed and in lower case. A key that breaks that rule, or none, is never sent: the
// lookup fails with the notice.
TEST_F(MeteredWindowTest, OnlyAKeyThatKeepsTheRuleIsSent)
{
    // The second key has the right length but ends in g, which is no hexadecimal digit. The third
    // is 16 + 1 + 15 = 32 characters long, so its length is right and only the space inside breaks
    // the rule; trimming removes spaces at the ends alone.
    const struct {
        const char* written;
        const char* sent; // nullptr: no request
    } cases[] = {
        {"0123456789abcdef0123456789abcde", nullptr}, // 31 characters
        {"0123456789abcdef0123456789abcdeg", nullptr},
        {"0123456789abcdef 0123456789abcde", nullptr},
        {"", nullptr},
        // Last: its answer is kept, and would stand in for a later failure.
        {" 0123456789ABCDEF0123456789abcdef ", "0123456789abcdef0123456789abcdef"},
    };
    // One answer for each case although only the last should need it: a key sent by mistake would
    // then be answered and show details.
    LoopbackServer server(QList<Answer>(std::size(cases), ExampleAnswer()));
    ASSERT_TRUE(folder.isValid());
    folder.setSetting("LookupHost", QStringLiteral("127.0.0.1:%1").arg(server.port()));
    folder.setSetting("MaxAge", QStringLiteral("0"));
    qsizetype noticesBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        folder.setSetting("AccessKey", QString::fromLatin1(c.written));
        // A new window for each case takes up the key just written to the settings.
        driver.emplace(); // the user's settings
        ASSERT_TRUE(driver->shown());
        // Requests are forgotten per case, while notices add up over the loop and are counted with
        // noticesBefore, which grows by one for each key that is not sent.
        server.forgetRequests();
        validate(QStringLiteral("123456789"));
        if (c.sent) {
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_TRUE(server.requests()[0].startsWith(
                QByteArray("GET /?json=1&q=123456789&key=") + c.sent + " HTTP/1.1\r\n"));
            EXPECT_EQ(details(), ExampleDetails);
            EXPECT_EQ(notices().size(), noticesBefore);
            continue;
        }
        EXPECT_EQ(server.requests().size(), 0);
        EXPECT_EQ(details(), Labels);
        EXPECT_EQ(notices().size(), ++noticesBefore);
    }
}

// Under a quota, a store that cannot be opened sends nothing, and the notice says why.
TEST_F(MeteredWindowTest, DamagedStoreUnderAQuotaSendsNothing)
{
    LoopbackServer server({ExampleAnswer()});
    ASSERT_TRUE(QDir().mkpath(folder.statePath() + "/nifcheck"));
    QFile store(folder.statePath() + "/nifcheck/lookups.sqlite3");
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // 300 times 20 bytes make a file of 6,000 bytes that does not begin with SQLite's header, so
    // it cannot be opened as a database.
    store.write(QByteArray("these are no tables\n").repeated(300));
    // Closing writes out what is buffered, so the window finds the whole file.
    store.close();

    // Ten a minute leaves ample room for one request, so it is held back because it cannot be
    // recorded and not because the quota is spent.
    openMetered(server.port(), QStringLiteral("10/min"));
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(notices(), QStringList{FailureNotice});
    EXPECT_TRUE(lastBody().startsWith(QStringLiteral("O registo de pedidos não pode ser escrito")))
        << lastBody().toStdString();
    EXPECT_TRUE(lastBody().contains(store.fileName())) << lastBody().toStdString();
}

// nifcheck-cli, run beside the window, counts the window's request against the quota and
// finds its answer in the store.
TEST_F(MeteredWindowTest, CommandLineSharesTheWindowsLedgerAndStore)
{
    LoopbackServer server({ExampleAnswer(), ExampleAnswer()});
    openMetered(server.port(), QStringLiteral("1/min"));
    validate(QStringLiteral("123456789"));
    ASSERT_EQ(details(), ExampleDetails);

    // With --offline the answer can come only from the store that the window filled.
    const CliOutcome kept = runCli(CliRun{.arguments = {"lookup", "--offline", "123456789"}});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(kept.out.starts_with("123456789\tok\tExemplo Teste, Lda\t")) << kept.out;
    // A waiting time of 0 makes the program give up at once instead of pausing until the quota
    // frees a request. The window's lookup has already used the one allowed per minute.
    const CliOutcome paced =
        runCli(CliRun{.arguments = {"lookup", "--max-wait", "0", "500000000"}});
    EXPECT_EQ(paced.status, 3);
    EXPECT_TRUE(paced.out.starts_with("500000000\tfailed\tquota reached")) << paced.out;
    EXPECT_EQ(server.requests().size(), 1);
}

// An office: the window at one desk and a list at another (a folder of its own), one store
// and one quota on a PostgreSQL server. While the server is away the window sends nothing
// under the quota and says why; once it is back the window reaches it again.
TEST_F(MeteredWindowTest, WindowAndAListAtAnotherDeskShareTheOfficesServer)
{
    PostgresCluster cluster;
    LoopbackServer server({ExampleAnswer(), ExampleAnswer()});
    // Must precede openMetered, since the window picks its store from the settings when it is
    // built.
    folder.setSetting("Store", cluster.uri());
    openMetered(server.port(), QStringLiteral("1/min"));
    validate(QStringLiteral("123456789"));
    ASSERT_EQ(details(), ExampleDetails);

    QTemporaryDir otherDesk;
    {
        // The block ends the life of the QSettings object, whose destructor writes the file, so
        // the settings are on disk before the first command runs.
        QSettings settings(otherDesk.filePath("config/nifcheck/nifcheck.conf"),
                           QSettings::IniFormat);
        settings.setValue("Store", cluster.uri());
        settings.setValue("Quota", "1/min");
    }
    const std::string home = QFile::encodeName(otherDesk.path()).toStdString();
    // Store and quota reach the command through its own configuration file, host and key through
    // the environment. XDG_CONFIG_HOME points at the folder in which nifcheck/nifcheck.conf was
    // just written.
    const auto atOtherDesk = [&](std::vector<std::string> arguments) {
        return runCli(CliRun{
            .arguments = std::move(arguments),
            .environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                            "XDG_STATE_HOME=" + home + "/state",
                            "NIFCHECK_LOOKUP_HOST=127.0.0.1:" + std::to_string(server.port()),
                            "NIFCHECK_ACCESS_KEY=" + AccessKey.toStdString()}});
    };
    const CliOutcome kept = atOtherDesk({"lookup", "--offline", "123456789"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(kept.out.starts_with("123456789\tok\tExemplo Teste, Lda\t")) << kept.out;
    // This desk has sent nothing yet; the quota is spent because the window's request is counted
    // on the shared server.
    const CliOutcome paced = atOtherDesk({"lookup", "--max-wait", "0", "500000000"});
    EXPECT_TRUE(paced.out.starts_with("500000000\tfailed\tquota reached")) << paced.out;
    // This is where a local store would lie under the XDG_STATE_HOME given above, so its absence
    // shows that the server is used instead of a file.
    EXPECT_FALSE(QFile::exists(otherDesk.filePath("state/nifcheck/lookups.sqlite3")));

    cluster.stop();
    // A number without a kept answer, so the window would have to record a request first, and the
    // stopped server prevents that.
    validate(QStringLiteral("500000000"));
    EXPECT_EQ(details(), Labels);
    EXPECT_EQ(notices(), QStringList{FailureNotice});
    // The notice names the store, as shown, and the reason.
    EXPECT_TRUE(
        lastBody().startsWith(QStringLiteral("O registo de pedidos não pode ser escrito: ")))
        << lastBody().toStdString();
    // The notice body is markup, so the address appears in it escaped: an & in the URI, for
    // example, reads &amp; there.
    EXPECT_TRUE(
        lastBody().contains(QStringLiteral(" the store server ") + cluster.uri().toHtmlEscaped()))
        << lastBody().toStdString();
    EXPECT_TRUE(lastBody().contains(cluster.socketFolder())) << lastBody().toStdString();
    cluster.start();
    // The same window is used again without being reopened, so it has to connect anew by itself.
    // The kept answer comes back from the server, which leaves the count of requests at one.
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_TRUE(matches(status(), QStringLiteral("Dados guardados de ") + When));
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace

} // namespace nifcheck
