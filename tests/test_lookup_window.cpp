// A lookup as the user meets it: the real window, clicked, against a scripted
// server on 127.0.0.1 and a recorder of desktop notifications on the session bus.
#include "LoopbackServer.h"
#include "ModalBox.h"
#include "NotificationRecorder.h"
#include "NotificationRemovalRefusingBackEnd.h"
#include "TForm2.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Answer = LoopbackServer::Answer;

const QString Notice = QStringLiteral("Impossivel de Obter Dados Online!");
const QString AccessKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QStringList DetailFields = {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9"};
const QStringList Labels = {"Nome Fiscal", "Morada", "Localidade", "Email", "Telefone", "Site"};
// The details that the example answer's records give.
const QStringList ExampleDetails = {"Exemplo Teste, Lda", "Rua Nova 1\"",  "\u00c9vora", "",
                                    "phone\":123,",       "website\":null"};

QByteArray exampleAnswerBody()
{
    QFile file(QStringLiteral(NIFCHECK_TEST_DATA "/json_example1_answer.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Answer answer(const QByteArray& head, const QByteArray& body)
{
    return Answer{LoopbackServer::response(head, body)};
}

Answer exampleAnswer()
{
    return answer("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n",
                  exampleAnswerBody());
}

class LookupWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = NotificationRecorder::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        recorder.emplace();
        ASSERT_FALSE(exampleAnswerBody().isEmpty());
    }

    void open(quint16 port, std::unique_ptr<NotificationBackEnd> notifications = nullptr)
    {
        const Settings settings{QStringLiteral("127.0.0.1:%1").arg(port), AccessKey};
        window = std::make_unique<TForm2>(settings, std::move(notifications));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QLineEdit* edit(const QString& name) const { return window->findChild<QLineEdit*>(name); }

    void validate(const QString& number)
    {
        QLineEdit* input = edit("Edit1");
        input->selectAll();
        QTest::keyClicks(input, number);
        QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    }

    QStringList details() const
    {
        QStringList texts;
        for (const QString& name : DetailFields)
            texts << edit(name)->text();
        return texts;
    }

    // The summaries of the notices recorded so far.
    QStringList notices()
    {
        EXPECT_TRUE(recorder->waitForDelivery());
        return recorder->summaries();
    }

    std::optional<NotificationRecorder> recorder;
    std::unique_ptr<TForm2> window;
};

TEST_F(LookupWindowTest, ValidNumberShowsTheSixDetailsWithoutANotice)
{
    LoopbackServer server({exampleAnswer()});
    open(server.port());
    validate(QStringLiteral("123456789"));

    EXPECT_EQ(edit("Edit2")->text(), u"Valido");
    EXPECT_EQ(details(), ExampleDetails);
    EXPECT_EQ(notices(), QStringList());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /?json=1&q=123456789&key=" + AccessKey.toLatin1() + " HTTP/1.1\r\n"));
}

TEST_F(LookupWindowTest, EveryFailureShowsTheNoticeAndTheLabels)
{
    const struct {
        const char* what;
        std::optional<Answer> answer; // none: nothing listens on the port
    } cases[] = {
        {"server unreachable", std::nullopt},
        {"HTML page", answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
                             "<html><body>Not here</body></html>")},
        {"JSON without records", answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                        R"({"result":"error","Records":{"title":"x"}})")},
        {"503", answer("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n",
                       exampleAnswerBody())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<LoopbackServer> server;
        if (c.answer)
            server.emplace(QList<Answer>{*c.answer});
        open(server ? server->port() : LoopbackServer::closedPort());
        const qsizetype before = notices().size();

        validate(QStringLiteral("123456789"));

        EXPECT_EQ(edit("Edit2")->text(), u"Valido");
        EXPECT_EQ(details(), Labels);
        EXPECT_EQ(notices().mid(before), QStringList{Notice});
        const NotificationRecord& notice = recorder->notifications().back();
        EXPECT_TRUE(notice.body.isEmpty());
        EXPECT_EQ(notice.expireTimeout, 10000);
        EXPECT_TRUE(notice.actions.isEmpty());
    }
}

TEST_F(LookupWindowTest, FailuresAndSuccessesFollowEachOther)
{
    LoopbackServer server({answer("HTTP/1.1 500 Internal Server Error\r\n", "oops"),
                           answer("HTTP/1.1 200 OK\r\n", "<html></html>"), exampleAnswer(),
                           answer("HTTP/1.1 200 OK\r\n", "not json")});
    open(server.port());

    validate(QStringLiteral("123456789"));
    validate(QStringLiteral("123456789"));
    EXPECT_EQ(notices(), QStringList({Notice, Notice})) << "each failure shows the notice";

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), ExampleDetails) << "a success after failures";

    validate(QStringLiteral("123456780"));
    EXPECT_EQ(edit("Edit2")->text(), u"Invalido");
    EXPECT_EQ(details(), ExampleDetails) << "an invalid number keeps the details";
    EXPECT_EQ(server.requests().size(), 3);

    validate(QStringLiteral("123456789"));
    EXPECT_EQ(details(), Labels) << "a failure after a success";
    EXPECT_EQ(notices().size(), 3);
}

TEST_F(LookupWindowTest, RefusedIconRemovalIsReportedAndTheLabelsStay)
{
    LoopbackServer server({answer("HTTP/1.1 200 OK\r\n", "<html></html>")});
    open(server.port(), std::make_unique<NotificationRemovalRefusingBackEnd>());
    ModalBoxCloser closer;

    validate(QStringLiteral("123456789"));

    QTRY_VERIFY_WITH_TIMEOUT(closer.seenOne(), 10000);
    EXPECT_EQ(closer.seen().text, u"Cannot remove shell notification icon.");
    EXPECT_EQ(closer.seen().icon, QMessageBox::Critical);
    EXPECT_EQ(details(), Labels);
    EXPECT_EQ(edit("Edit2")->text(), u"Valido");
    EXPECT_EQ(notices(), QStringList{Notice});
}

} // namespace
