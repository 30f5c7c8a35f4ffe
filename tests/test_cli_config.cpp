// `nifcheck-cli config` writing the real settings file in a scratch configuration folder:
// private modes, other settings kept, refused input leaving the file alone, the same rule
// as the settings dialog, the key never shown; then `nifcheck-cli lookup` reading what it
// wrote.
#include "lookup/settings/SettingsRules.h"
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <regex>

namespace nifcheck {

namespace {

const std::string Key = "0123456789abcdef0123456789abcdef";
const std::string OtherKey = "fedcba9876543210fedcba9876543210";

// The permission bits of `path`; -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

std::string contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class CliConfigTest : public testing::Test {
protected:
    QString file() const { return configHome.settingsFile(); }
    QString folder() const { return QFileInfo(file()).path(); }

    CliOutcome config(std::vector<std::string> arguments, const std::string& input)
    {
        arguments.insert(arguments.begin(), "config");
        const CliOutcome outcome = runCli(std::move(arguments), input);
        for (const std::string& key : {Key, OtherKey}) {
            EXPECT_EQ(outcome.out.find(key), std::string::npos) << outcome.out;
            EXPECT_EQ(outcome.err.find(key), std::string::npos) << outcome.err;
        }
        return outcome;
    }

    QString setting(const QString& name) const
    {
        return QSettings(file(), QSettings::IniFormat).value(name).toString();
    }

    // A settings file as someone may have left it: readable by all, with more in it.
    void writeOldFile()
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile old(file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[General]\nLookupHost=old.example\nAccessKey=" +
                  QByteArray::fromStdString(OtherKey) + "\nTheme=dark\n\n[Window]\nwidth=640\n");
        old.close();
        ASSERT_EQ(chmod(QFile::encodeName(file()).constData(), 0644), 0);
    }

    ScratchConfigHome configHome;
};

TEST_F(CliConfigTest, WritesAPrivateFileInANewPrivateFolder)
{
    const CliOutcome outcome = config({"--host", "lookup.example", "--key-stdin"}, Key + "\n");

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(file().toStdString()), std::string::npos) << outcome.out;
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(setting("LookupHost"), "lookup.example");
    EXPECT_EQ(setting("AccessKey"), QString::fromStdString(Key));
}

TEST_F(CliConfigTest, KeepsTheOtherSettingsAndMakesTheFilePrivate)
{
    writeOldFile();
    EXPECT_EQ(config({"--key-stdin"}, Key + "\r\n").status, 0);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(setting("AccessKey"), QString::fromStdString(Key));
    EXPECT_EQ(setting("LookupHost"), "old.example");
    EXPECT_EQ(setting("Theme"), "dark");
    EXPECT_EQ(setting("Window/width"), "640");

    EXPECT_EQ(config({"--host", "https://new.example"}, {}).status, 0);
    EXPECT_EQ(setting("LookupHost"), "https://new.example");
    EXPECT_EQ(setting("AccessKey"), QString::fromStdString(Key));
    EXPECT_EQ(setting("Window/width"), "640");
}

TEST_F(CliConfigTest, KeyIsTheFirstLineWithoutItsLineEnd)
{
    for (const std::string& input : {Key, Key + "\n", Key + "\r\n", Key + "\nsecond line\n"}) {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(config({"--key-stdin"}, input).status, 0);
        EXPECT_EQ(setting("AccessKey"), QString::fromStdString(Key));
        QFile::remove(file());
    }
}

TEST_F(CliConfigTest, RefusedInputLeavesTheFileAsItWas)
{
    const struct {
        std::vector<std::string> arguments;
        std::string input;
    } cases[] = {
        {{"--key-stdin"}, Key.substr(0, 31) + "\n"},
        {{"--key-stdin"}, Key + "0\n"},
        {{"--key-stdin"}, Key.substr(0, 31) + "g\n"},
        {{"--key-stdin"}, Key.substr(0, 16) + "\n" + Key.substr(16) + "\n"},
        {{"--key-stdin"}, std::string(100'000, 'a') + "\n"},
        {{"--key-stdin"}, ""},
        {{"--host", "", "--key-stdin"}, Key + "\n"},
        {{"--host", "  "}, {}},
        {{"--host", "a", "--host", "b"}, {}},
        {{}, Key + "\n"},
        {{"--key-stdin", Key}, {}},
    };
    writeOldFile();
    const std::string before = contentOf(file());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.input));
        const CliOutcome outcome = config(c.arguments, c.input);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n")))
            << outcome.err;
        EXPECT_EQ(contentOf(file()), before);
        EXPECT_EQ(modeOf(file()), 0644);
    }
}

// The settings dialog's rule (SettingsRules) and config accept and refuse the same values.
TEST_F(CliConfigTest, AcceptsAndRefusesWhatTheDialogDoes)
{
    std::string upperKey = Key;
    for (char& c : upperKey)
        c = char(std::toupper(c));
    const struct {
        std::string host;
        bool accepted;
    } hosts[] = {
        {"lookup.example.com", true},
        {"https://lookup.example.com", true},
        {"HTTP://127.0.0.1:8080", true},
        {"", false},
        {"  ", false},
        {"127.0.0.1 :18765", false},
        {"htps://h", false},
        {"ftp://h", false},
        {"http://alice:PASS@127.0.0.1:8080", false},
        {"alice@lookup.example.com", false},
        {"https://lookup.example.com/v1@2", true},
    };
    for (const auto& c : hosts) {
        SCOPED_TRACE(c.host);
        const QString host = QString::fromStdString(c.host);
        EXPECT_EQ(!FaultOfHost(host), c.accepted);
        const CliOutcome outcome = config({"--host", c.host}, {});
        EXPECT_EQ(outcome.status, c.accepted ? 0 : 2) << outcome.err;
        EXPECT_EQ(outcome.err.find("PASS"), std::string::npos) << outcome.err;
        EXPECT_EQ(setting("LookupHost"), c.accepted ? host : QString());
        QFile::remove(file());
    }
    const struct {
        std::string typed;
        std::string kept; // empty: refused
    } keys[] = {
        {Key, Key},
        {upperKey, Key},
        {" " + Key + "\t", Key},
        {Key.substr(0, 31), ""},
        {Key + "0", ""},
        {Key.substr(0, 31) + "g", ""},
        {"", ""},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KeptAccessKey(QString::fromStdString(c.typed)).value_or(QString()).toStdString(),
                  c.kept);
        const CliOutcome outcome = config({"--key-stdin"}, c.typed + "\n");
        EXPECT_EQ(outcome.status, c.kept.empty() ? 2 : 0) << outcome.err;
        EXPECT_EQ(setting("AccessKey").toStdString(), c.kept);
        QFile::remove(file());
    }
}

// `nifcheck-cli config` with a terminal of its own as standard input.
class TerminalConfig {
public:
    TerminalConfig()
    {
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execl(NIFCHECK_CLI, NIFCHECK_CLI, "config", "--host", "lookup.example", "--key-stdin",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TerminalConfig()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0)
            close(terminal_);
    }

    bool started() const { return pid_ > 0; }
    // What the terminal shows until `text` appears or a bounded wait ends.
    std::string shownUntil(const std::string& text)
    {
        for (int waits = 0; shown_.find(text) == std::string::npos && waits < 100; ++waits) {
            pollfd ready{terminal_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char bytes[256];
            const ssize_t count = read(terminal_, bytes, sizeof bytes);
            if (count <= 0)
                break;
            shown_.append(bytes, std::size_t(count));
        }
        return shown_;
    }
    void type(const std::string& text)
    {
        ASSERT_EQ(write(terminal_, text.data(), text.size()), ssize_t(text.size()));
    }
    bool echoes() const
    {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO);
    }
    // The wait status once the program ended (bounded wait).
    int waitStatus()
    {
        int status = -1;
        for (int waits = 0; waits < 100 && !ended_; ++waits) {
            ended_ = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended_)
                usleep(50'000);
        }
        return status;
    }

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string shown_;
};

// On a terminal the key is asked for and typed unseen; an interrupt at the prompt gives
// the terminal its echo back.
// The VIES settings: "default" stands for the Commission's address, an empty value turns
// VIES off, and what a request could not use is refused with the file left alone.
TEST_F(CliConfigTest, WritesTheViesSettingsAndRefusesWhatCannotBeUsed)
{
    const struct {
        std::vector<std::string> arguments;
        const char* service; // the setting written; nullptr: refused
        const char* requester;
    } cases[] = {
        {{"--vies-service", "default"}, "https://ec.europa.eu/taxation_customs/vies/rest-api", ""},
        {{"--vies-service", "http://127.0.0.1:8080/vies"}, "http://127.0.0.1:8080/vies", ""},
        {{"--vies-service", ""}, "", ""},
        {{"--vies-requester", "509442013"}, "", "509442013"},
        {{"--vies-requester", ""}, "", ""},
        {{"--vies-service", "ftp://vies.example"}, nullptr, nullptr},
        {{"--vies-service", "vies.example"}, nullptr, nullptr},
        {{"--vies-service", "https://"}, nullptr, nullptr},
        {{"--vies-service", "https://a b"}, nullptr, nullptr},
        {{"--vies-service", "https://user:secret@vies.example"}, nullptr, nullptr},
        {{"--vies-requester", "509442014"}, nullptr, nullptr},
        {{"--vies-requester", "PT509442013"}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        QFile::remove(file());
        const CliOutcome outcome = config(c.arguments, {});
        if (!c.service) {
            EXPECT_EQ(outcome.status, 2);
            EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n")))
                << outcome.err;
            EXPECT_EQ(outcome.err.find("secret"), std::string::npos);
            EXPECT_FALSE(QFile::exists(file()));
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(setting("ViesService").toStdString(), c.service);
        EXPECT_EQ(setting("ViesRequester").toStdString(), c.requester);
    }
}

TEST_F(CliConfigTest, KeyTypedOnATerminalIsNotShown)
{
    {
        TerminalConfig program;
        ASSERT_TRUE(program.started());
        program.shownUntil("Access key: ");
        EXPECT_FALSE(program.echoes());
        program.type(Key + "\n");
        const int status = program.waitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(program.shownUntil("\n").find(Key), std::string::npos);
        EXPECT_TRUE(program.echoes());
        EXPECT_EQ(setting("AccessKey").toStdString(), Key);
    }
    TerminalConfig interrupted;
    ASSERT_TRUE(interrupted.started());
    interrupted.shownUntil("Access key: ");
    interrupted.type("\x03");
    const int status = interrupted.waitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(interrupted.echoes());
}

TEST_F(CliConfigTest, LookupReadsTheWrittenSettings)
{
    const LoopbackServer server({ExampleAnswer()});
    ASSERT_EQ(config({"--host", server.url().toStdString(), "--key-stdin"}, Key).status, 0);

    const CliOutcome outcome = runCli({"lookup", "123456789"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "123456789\tok\t" + ExampleDetails.join(u'\t').toStdString() + '\n');
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /?json=1&q=123456789&key=" + QByteArray::fromStdString(Key) + " "));
    EXPECT_EQ(outcome.out.find(Key), std::string::npos);
    EXPECT_EQ(outcome.err.find(Key), std::string::npos);
}

} // namespace

} // namespace nifcheck
