// The access key in a real desktop keyring: gnome-keyring-daemon on the test program's
// own session bus, unlocked (Keyring) or with its collection locked and no prompter to
// unlock it (LockedKeyring). Each runs in a process of its own (see CMakeLists.txt). The
// key is saved by the settings dialog and by nifcheck-cli config, read back through the
// Secret Service, carried by the next lookup and counted in the ledger under it. Where no
// keyring runs at all, test_window_settings and test_cli_config show the key going to the
// private file.
#include "lookup/settings/AccessKeyStore.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ModalBox.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/SecretServiceDaemon.h"
#include "tests/support/SettingsDialogDriver.h"
#include "tests/support/UserSettingsFolder.h"
#include "tests/support/WindowDriver.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

const QString KeyInFile = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString NewKey = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString EnvironmentKey = QStringLiteral("00000000000000000000000000000000");

class KeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configuration.isValid());
        configuration.setSetting("LookupHost", QStringLiteral("127.0.0.1:%1").arg(server.port()));
        configuration.setSetting("AccessKey", KeyInFile);
        configuration.setSetting("Quota", QStringLiteral("7/min"));
        configuration.setSetting("MaxAge", QStringLiteral("0")); // every lookup sends the key
    }

    QString settingsFile() const { return configuration.settingsFile(); }
    QVariant setting(const char* name) const { return configuration.setting(name); }

    // Opens the window on the user's settings and its settings dialog over it.
    SettingsDialogDriver openDialog()
    {
        window = std::make_unique<TForm2>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return SettingsDialogDriver::openedFrom(*window);
    }

    // The key that the window's next lookup sends.
    QByteArray keyOfTheNextLookup()
    {
        const qsizetype before = server.requests().size();
        auto* input = window->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        input->selectAll();
        QTest::keyClicks(input, QStringLiteral("123456789"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")),
                          Qt::LeftButton);
        if (server.requests().size() != before + 1)
            return "(no request)";
        const QByteArray request = server.requests().back();
        const qsizetype key = request.indexOf("&key=") + 5;
        return request.mid(key, request.indexOf(' ', key) - key);
    }

    // nifcheck-cli run with `arguments` and `input` on its standard input, on the test's bus
    // and settings; its exit code and standard output.
    static std::pair<int, QString> runCli(const QStringList& arguments, const QByteArray& input)
    {
        QProcess cli;
        cli.start(QStringLiteral(NIFCHECK_CLI), arguments);
        if (!cli.waitForStarted())
            return {-1, QString()};
        cli.write(input);
        cli.closeWriteChannel();
        if (!cli.waitForFinished(30'000))
            cli.kill();
        cli.waitForFinished();
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput())};
    }

    // The line under the key in a settings dialog opened now.
    static QString keyPlaceOnOpening()
    {
        SettingsDialog dialog;
        return SettingsDialogDriver(&dialog).keyPlace();
    }

    UserSettingsFolder configuration;
    LoopbackServer server{QList<LoopbackServer::Answer>(4, ExampleAnswer())};
    NotificationRecorder recorder;
    SecretServiceDaemon keyring;
    std::unique_ptr<TForm2> window;
};

using Keyring = KeyringTest;

TEST_F(Keyring, GuardarPutsTheKeyInTheKeyringAndTakesItOutOfTheFile)
{
    // A key in the file works untouched until the user saves.
    EXPECT_EQ(ReadAccessKey(), KeyInFile);
    SettingsDialogDriver dialog = openDialog();
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_EQ(keyOfTheNextLookup(), KeyInFile.toLatin1());
    EXPECT_TRUE(dialog.keyPlace().contains(u"porta-chaves")) << dialog.keyPlace().toStdString();
    EXPECT_EQ(setting("AccessKey").toString(), KeyInFile);

    dialog.type(QStringLiteral("127.0.0.1:%1").arg(server.port()), NewKey.toUpper());
    ASSERT_TRUE(dialog.save()) << dialog.message().toStdString();

    EXPECT_EQ(keyring.storedAccessKey(), NewKey);
    EXPECT_FALSE(setting("AccessKey").isValid());
    EXPECT_EQ(setting("Quota").toString(), u"7/min");
    EXPECT_EQ(UserSettingsFolder::modeOf(settingsFile()), 0600);
    EXPECT_EQ(ReadAccessKey(), NewKey);
    EXPECT_EQ(keyOfTheNextLookup(), NewKey.toLatin1());
    EXPECT_EQ(keyPlaceOnOpening(),
              u"A chave de acesso fica no porta-chaves do ambiente de trabalho.");

    qputenv("NIFCHECK_ACCESS_KEY", EnvironmentKey.toLatin1());
    EXPECT_EQ(ReadAccessKey(), EnvironmentKey);
    qunsetenv("NIFCHECK_ACCESS_KEY");
}

TEST_F(Keyring, ConfigCommandPutsTheKeyInTheKeyring)
{
    QProcess config;
    config.start(QStringLiteral(NIFCHECK_CLI),
                 {QStringLiteral("config"), QStringLiteral("--key-stdin")});
    ASSERT_TRUE(config.waitForStarted());
    config.write(NewKey.toLatin1() + '\n');
    config.closeWriteChannel();
    ASSERT_TRUE(config.waitForFinished(30'000));
    EXPECT_EQ(config.exitCode(), 0);
    const QString output = QString::fromUtf8(config.readAllStandardOutput());
    EXPECT_TRUE(output.contains(u"keyring")) << output.toStdString();
    EXPECT_FALSE(output.contains(NewKey));
    EXPECT_EQ(keyring.storedAccessKey(), NewKey);
    EXPECT_FALSE(setting("AccessKey").isValid());
}

// The ledger counts the key in force by its hash: `store stats` tells the next request that
// key may send, also when it is kept in the keyring.
TEST_F(Keyring, StoreStatsTellsTheNextRequestOfTheKeyInTheKeyring)
{
    configuration.setSetting("Quota", QStringLiteral("1/min"));
    ASSERT_EQ(
        runCli({QStringLiteral("config"), QStringLiteral("--key-stdin")}, NewKey.toLatin1()).first,
        0);
    ASSERT_EQ(keyring.storedAccessKey(), NewKey);
    ASSERT_FALSE(setting("AccessKey").isValid());
    ASSERT_EQ(runCli({QStringLiteral("lookup"), QStringLiteral("123456789")}, {}).first, 0);
    ASSERT_EQ(server.requests().size(), 1);

    const auto [status, stats] = runCli({QStringLiteral("store"), QStringLiteral("stats")}, {});
    EXPECT_EQ(status, 0);
    const QRegularExpressionMatch next =
        QRegularExpression(QStringLiteral("\tnext allowed (\\S+)\n")).match(stats);
    ASSERT_TRUE(next.hasMatch()) << stats.toStdString();
    const QDateTime allowed = QDateTime::fromString(next.captured(1), Qt::ISODate);
    EXPECT_GT(QDateTime::currentDateTimeUtc().secsTo(allowed), 30) << stats.toStdString();
}

class LockedKeyring : public KeyringTest {
protected:
    void SetUp() override
    {
        KeyringTest::SetUp();
        ASSERT_TRUE(keyring.lock());
    }
};

TEST_F(LockedKeyring, GuardarPutsTheKeyInThePrivateFileAndSaysWhy)
{
    SettingsDialogDriver dialog = openDialog();
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.accessKey(), KeyInFile);
    dialog.type(QStringLiteral("127.0.0.1:%1").arg(server.port()), NewKey);
    ModalBoxCloser closer;
    EXPECT_TRUE(dialog.save());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.seenOne(); }, 10'000)) << "no box";
    EXPECT_TRUE(closer.seen().text.contains(settingsFile())) << closer.seen().text.toStdString();
    EXPECT_TRUE(closer.seen().text.contains(u"recusou")) << closer.seen().text.toStdString();
    EXPECT_FALSE(closer.seen().text.contains(NewKey));

    EXPECT_EQ(setting("AccessKey").toString(), NewKey);
    EXPECT_EQ(setting("Quota").toString(), u"7/min");
    EXPECT_EQ(UserSettingsFolder::modeOf(settingsFile()), 0600);
    EXPECT_EQ(keyring.storedAccessKey(), std::nullopt);
    EXPECT_EQ(keyOfTheNextLookup(), NewKey.toLatin1());
    // The key is in the file now, and the line says so.
    const QString line = keyPlaceOnOpening();
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("A chave de acesso está no ficheiro ") + settingsFile()))
        << line.toStdString();
}

} // namespace

} // namespace nifcheck
