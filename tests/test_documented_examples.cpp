// The shell examples of the README and of nifcheck-cli's manual page, run as a reader pastes
// them: each command in turn by sh, in a scratch folder of the document, as a user whose
// settings name lookup.example.com and hold an access key, with the desktop's keyring on the
// session bus. Standard output must be the lines the document shows under the command,
// character for character, the scratch home shown as /home/ana; standard error must stay
// empty. "cat NAME" of a file that no earlier command wrote shows a file the reader makes: the
// lines shown are written into it first. lookup.example.com is the loopback service that answers
// with the records of tests/data/examples/lookup.example.com, reached as the user's HTTP proxy;
// the office's server is a throwaway PostgreSQL cluster. Each command run or skipped is listed
// on standard output, a skipped one with its reason.

#include "lookup/address/LookupAddress.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "module/store/PostgresAnswerStore.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/DocumentedExamples.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/SecretServiceDaemon.h"
#include "tests/support/ShellCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

const QString SourceFolder = QStringLiteral(NIFCHECK_SOURCE_DIR);
const QString ExampleData = QStringLiteral(NIFCHECK_TEST_DATA "/examples");
const QByteArray ShownHome = "/home/ana";
constexpr auto CommandDeadline = 60s;

// What the README's store copy finds: a desk that kept 415 answers and sent 37 requests, and
// an office server that holds 3 of those answers, newer.
const QString DeskStoreForCopy = QStringLiteral(
    "a desk's store of 415 answers and 37 ledger entries, 3 of the answers newer on the "
    "office's server");
constexpr int DeskAnswers = 415;
constexpr int DeskLedgerEntries = 37;
constexpr int NewerOnTheServer = 3;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// lookup.example.com: each number of tests/data/examples/lookup.example.com answered with
// its file.
QHash<QByteArray, RoutedLookupServer::Route> exampleRecords()
{
    QHash<QByteArray, RoutedLookupServer::Route> routes;
    const QFileInfoList files = QDir(ExampleData + QStringLiteral("/lookup.example.com"))
                                    .entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& file : files) {
        routes.insert(file.completeBaseName().toLatin1(),
                      RoutedLookupServer::Route{JsonAnswer(fileBytes(file.filePath())).bytes});
    }
    return routes;
}

// The number that starts with the eight digits of `start` and ends in its check digit.
QString withCheckDigit(int start)
{
    const QString digits = QString::number(start);
    int sum = 0;
    for (int index = 0; index < 8; ++index)
        sum += digits[index].digitValue() * (9 - index);
    const int remainder = sum % 11;
    return digits + QString::number(remainder < 2 ? 0 : 11 - remainder);
}

// The office of the README's "An office on one key": a PostgreSQL server with the role and
// database that the README has its administrator make. The commands reach it as
// postgresql://nifcheck@db.office.example/nifcheck: libpq takes the address of that host from
// PGHOSTADDR and its port from PGPORT.
class OfficeServer {
public:
    OfficeServer()
    {
        cluster_.sql(QStringLiteral("CREATE ROLE nifcheck LOGIN"));
        cluster_.sql(QStringLiteral("ALTER DATABASE nifcheck OWNER TO nifcheck"));
    }

    // The server as the role nifcheck, on its socket.
    QString uri() const
    {
        return QStringLiteral("postgresql://nifcheck@/nifcheck?host=%1&port=%2")
            .arg(cluster_.socketFolder())
            .arg(cluster_.port());
    }
    void pointAtIt(QProcessEnvironment& environment) const
    {
        environment.insert(QStringLiteral("PGHOSTADDR"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("PGPORT"), QString::number(cluster_.port()));
    }

private:
    PostgresCluster cluster_{PostgresCluster::Reach::SocketAndLoopback};
};

class DocumentedExamples : public testing::Test {
protected:
    DocumentedExamples()
    {
        for (const QString& folder : {homeFolder(), workFolder(), officeSettingsFolder()})
            QDir().mkpath(folder);
        // The user's own settings, made as "Setting up" says.
        const QString settings = homeFolder() + QStringLiteral("/.config/nifcheck/nifcheck.conf");
        QDir().mkpath(QFileInfo(settings).path());
        writeFile(settings,
                  "[General]\nLookupHost=lookup.example.com\nAccessKey=" + accessKey() + "\n");
        QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);

        // A fresh shell's environment: the private session bus with its keyring, and nothing
        // else of the test's.
        const QString bus = QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        environment.insert(QStringLiteral("HOME"), homeFolder());
        environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(NIFCHECK_CLI)).path() +
                                                       QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), officeSettingsFolder());
        environment.insert(QStringLiteral("http_proxy"),
                           QStringLiteral("http://") + QString::fromLatin1(service.host()));
    }

    void runDocument(const QString& document, const std::vector<DocumentedBlock>& blocks)
    {
        ASSERT_FALSE(blocks.empty()) << document.toStdString() << " shows no shell example";
        for (const DocumentedBlock& block : blocks) {
            prepare(block);
            for (const DocumentedCommand& command : block.commands)
                run(QStringLiteral("%1:%2").arg(document).arg(command.line), command);
        }
    }

private:
    QString homeFolder() const { return scratch.filePath(QStringLiteral("home")); }
    QString workFolder() const { return scratch.filePath(QStringLiteral("work")); }
    QString officeSettingsFolder() const { return scratch.filePath(QStringLiteral("office")); }
    QString storeFile() const
    {
        return homeFolder() + QStringLiteral("/.local/state/nifcheck/lookups.sqlite3");
    }
    static QByteArray accessKey() { return fileBytes(ExampleData + "/key.txt").trimmed(); }

    void prepare(const DocumentedBlock& block)
    {
        for (const QString& name : block.files) {
            const QString target = workFolder() + u'/' + name;
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(ExampleData + u'/' + name, target)) << name.toStdString();
        }
        for (const QString& setup : block.setups) {
            if (setup == DeskStoreForCopy)
                prepareDeskStoreForCopy();
            else
                ADD_FAILURE() << "line " << block.line << ": no setup \"" << setup.toStdString()
                              << "\" is known";
        }
    }

    void prepareDeskStoreForCopy()
    {
        if (!office) {
            office.emplace();
            office->pointAtIt(environment);
        }
        // A desk of its own: its store holds only what this setup puts in.
        QDir(QFileInfo(storeFile()).path()).removeRecursively();
        const QString service = ServiceAddress(QStringLiteral("lookup.example.com"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<KeptAnswer> answers;
        for (int index = 0; index < DeskAnswers; ++index) {
            const QString number = withCheckDigit(51000000 + index);
            const QByteArray body = R"({"result":"success","records":{")" + number.toLatin1() +
                                    R"(":{"title":"Cliente )" + number.toLatin1() + R"("}}})";
            answers.append(KeptAnswer{service, number,
                                      StoredAnswer{now.addDays(-1), "application/json", body}});
        }
        QList<LedgerEntry> entries;
        for (int index = 0; index < DeskLedgerEntries; ++index)
            entries.append(LedgerEntry{service, LedgerKeyHash(QString::fromLatin1(accessKey())),
                                       now.addSecs(-60 * (index + 1))});
        SqliteAnswerStore desk(storeFile());
        ASSERT_EQ(desk.keepNewer(answers), DeskAnswers);
        ASSERT_EQ(desk.addToLedger(entries), DeskLedgerEntries);

        QList<KeptAnswer> newer = answers.first(NewerOnTheServer);
        for (KeptAnswer& answer : newer)
            answer.answer.fetched = now;
        PostgresAnswerStore server(office->uri());
        ASSERT_EQ(server.keepNewer(newer), NewerOnTheServer);
    }

    void run(const QString& where, const DocumentedCommand& command)
    {
        const std::string listed = where.toStdString() + ": " + command.text.toStdString();
        if (!command.skipReason.isEmpty()) {
            std::cout << "skipped " << listed << " (" << command.skipReason.toStdString() << ")\n";
            return;
        }
        std::cout << "ran " << listed << '\n';

        static const QRegularExpression fileShown(QStringLiteral("^cat ([\\w.-]+)$"));
        const QRegularExpressionMatch shownFile = fileShown.match(command.text);
        if (shownFile.hasMatch() && !writtenByCommands.contains(shownFile.captured(1))) {
            ASSERT_TRUE(writeFile(workFolder() + u'/' + shownFile.captured(1),
                                  command.shownOutput.toUtf8()));
        }

        const ShellOutcome outcome =
            runShell(command.text, workFolder(), environment, CommandDeadline);
        EXPECT_TRUE(outcome.finished) << listed << "\ndid not end within the deadline";
        QByteArray out = outcome.out;
        out.replace(QFile::encodeName(homeFolder()), ShownHome);
        EXPECT_EQ(out.toStdString(), command.shownOutput.toStdString()) << listed;
        EXPECT_EQ(outcome.err.toStdString(), "") << listed;

        static const QRegularExpression redirect(QStringLiteral(">\\s*([\\w.-]+)"));
        for (const QRegularExpressionMatch& match : redirect.globalMatch(command.text))
            writtenByCommands.append(match.captured(1));
    }

    SecretServiceDaemon keyring; // the desktop's, on the test's own session bus
    RoutedLookupServer service{exampleRecords()};
    QTemporaryDir scratch;
    QProcessEnvironment environment;
    std::optional<OfficeServer> office;
    QStringList writtenByCommands;
};

QString documentText(const QString& path)
{
    return QString::fromUtf8(fileBytes(SourceFolder + u'/' + path));
}

TEST_F(DocumentedExamples, TheReadmeShowsWhatTheCommandsPrint)
{
    const QString document = QStringLiteral("README.md");
    try {
        runDocument(document, markdownExamples(documentText(document)));
    } catch (const std::runtime_error& error) {
        FAIL() << document.toStdString() << ", " << error.what();
    }
}

TEST_F(DocumentedExamples, TheManualPageShowsWhatTheCommandsPrint)
{
    const QString document = QStringLiteral("packaging/nifcheck-cli.1.in");
    try {
        runDocument(document, manualPageExamples(documentText(document)));
    } catch (const std::runtime_error& error) {
        FAIL() << document.toStdString() << ", " << error.what();
    }
}

} // namespace

} // namespace nifcheck
