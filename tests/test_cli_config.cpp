// `nifcheck-cli config` writing the real settings file in a scratch configuration folder:
// private modes, other settings kept, refused input leaving the file alone, the key never
// shown; then `nifcheck-cli lookup` reading what it wrote.
#include "CliRun.h"
#include "ExampleLookup.h"
#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray Key = "0123456789abcdef0123456789abcdef";
const QByteArray OtherKey = "fedcba9876543210fedcba9876543210";

// The permission bits of `path`; -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

class CliConfigTest : public testing::Test {
protected:
    // The configuration folder does not exist yet.
    QString configHome() const { return home.filePath(QStringLiteral("config")); }
    QString folder() const { return configHome() + QStringLiteral("/nifcheck"); }
    QString file() const { return folder() + QStringLiteral("/nifcheck.conf"); }

    CliRun config(const QStringList& arguments, const QByteArray& input)
    {
        const CliRun run = runCli(QStringList{QStringLiteral("config")} + arguments, input,
                                  cliEnvironment(configHome()));
        for (const QByteArray& key : {Key, OtherKey}) {
            EXPECT_FALSE(run.output.contains(key)) << run.output.toStdString();
            EXPECT_FALSE(run.errors.contains(key)) << run.errors.toStdString();
        }
        return run;
    }

    QVariant setting(const QString& name) const
    {
        return QSettings(file(), QSettings::IniFormat).value(name);
    }

    // A settings file as someone may have left it: readable by all, with more in it.
    void writeOldFile()
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile old(file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[General]\nLookupHost=old.example\nAccessKey=" + OtherKey +
                  "\nTheme=dark\n\n[Window]\nwidth=640\n");
        old.close();
        ASSERT_EQ(chmod(QFile::encodeName(file()).constData(), 0644), 0);
    }

    QTemporaryDir home;
};

TEST_F(CliConfigTest, WritesAPrivateFileInANewPrivateFolder)
{
    const CliRun run = config({"--host", "lookup.example", "--key-stdin"}, Key + "\n");

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(file().toUtf8()));
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(setting("LookupHost"), "lookup.example");
    EXPECT_EQ(setting("AccessKey"), QString::fromLatin1(Key));
}

TEST_F(CliConfigTest, KeepsTheOtherSettingsAndMakesTheFilePrivate)
{
    writeOldFile();
    EXPECT_EQ(config({"--key-stdin"}, Key + "\r\n").exitCode, 0);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(setting("AccessKey"), QString::fromLatin1(Key));
    EXPECT_EQ(setting("LookupHost"), "old.example");
    EXPECT_EQ(setting("Theme"), "dark");
    EXPECT_EQ(setting("Window/width"), "640");

    EXPECT_EQ(config({"--host", "https://new.example"}, {}).exitCode, 0);
    EXPECT_EQ(setting("LookupHost"), "https://new.example");
    EXPECT_EQ(setting("AccessKey"), QString::fromLatin1(Key));
    EXPECT_EQ(setting("Window/width"), "640");
}

TEST_F(CliConfigTest, KeyIsTheFirstLineWithoutItsLineEnd)
{
    for (const QByteArray& input : {Key, Key + "\n", Key + "\r\n", Key + "\nsecond line\n"}) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(config({"--key-stdin"}, input).exitCode, 0);
        EXPECT_EQ(setting("AccessKey"), QString::fromLatin1(Key));
        QFile::remove(file());
    }
}

TEST_F(CliConfigTest, RefusedInputLeavesTheFileAsItWas)
{
    const struct {
        QStringList arguments;
        QByteArray input;
    } cases[] = {
        {{"--key-stdin"}, Key.left(31) + "\n"},
        {{"--key-stdin"}, Key + "0\n"},
        {{"--key-stdin"}, Key.toUpper() + "\n"},
        {{"--key-stdin"}, Key.left(31) + "g\n"},
        {{"--key-stdin"}, " " + Key + "\n"},
        {{"--key-stdin"}, Key + " \n"},
        {{"--key-stdin"}, Key.left(16) + "\n" + Key.mid(16) + "\n"},
        {{"--key-stdin"}, Key.repeated(100) + "\n"},
        {{"--key-stdin"}, ""},
        {{"--host", "", "--key-stdin"}, Key + "\n"},
        {{"--host", "  "}, {}},
        {{"--host", "a", "--host", "b"}, {}},
        {{}, Key + "\n"},
        {{"--key-stdin", Key}, {}},
    };
    writeOldFile();
    QFile old(file());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.arguments.join(u' ') + u' ' + QString::fromLatin1(c.input)).toStdString());
        const CliRun run = config(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
        QFile after(file());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
        EXPECT_EQ(modeOf(file()), 0644);
    }
}

TEST_F(CliConfigTest, LookupReadsTheWrittenSettings)
{
    const LoopbackServer server({ExampleAnswer()});
    ASSERT_EQ(config({"--host", QString::fromLatin1(server.url()), "--key-stdin"}, Key).exitCode,
              0);

    const CliRun run = runCli({"lookup", "123456789"}, {}, cliEnvironment(configHome()));
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output, "123456789\tok\t" + ExampleDetails.join(u'\t').toUtf8() + '\n');
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /?json=1&q=123456789&key=" + Key + " "));
    EXPECT_FALSE(run.output.contains(Key));
    EXPECT_FALSE(run.errors.contains(Key));
}

} // namespace
