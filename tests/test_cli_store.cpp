// The answer store, the quota and the service's refusals of `nifcheck-cli lookup`, and
// `nifcheck-cli store`: the real program against scripted lookup services on 127.0.0.1,
// each test with a store folder of its own.
#include "lookup/address/LookupAddress.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/RequestSpacing.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pty.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <regex>
#include <thread>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";
const std::string TimeText = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";

constexpr int AllFound = 0;
constexpr int Failure = 2;
constexpr int SomeFailed = 3;

// Numbers with a correct check digit.
const std::vector<std::string> Numbers = {"100000010", "100000029", "100000037", "100000045",
                                          "100000053", "100000061", "100000070", "100000088"};

QByteArray titleBody(const std::string& title)
{
    return QByteArray::fromStdString(R"({"records":{"a":{"title":")" + title + R"("}}})");
}

// Each number answers with a title of its own, after `delay`.
QHash<QByteArray, Route> titleRoutes(const std::vector<std::string>& numbers,
                                     std::chrono::milliseconds delay = 0ms)
{
    QHash<QByteArray, Route> routes;
    for (const std::string& number : numbers)
        routes.insert(QByteArray::fromStdString(number),
                      Route{JsonAnswer(titleBody("Title " + number)).bytes, delay});
    return routes;
}

std::string titleLine(const std::string& number)
{
    return number + "\tok\tTitle " + number + "\t\t\t\t\t\n";
}

QByteArray refusal(const QByteArray& retryAfter = {})
{
    const QByteArray header = retryAfter.isEmpty() ? "" : "Retry-After: " + retryAfter + "\r\n";
    return AnswerOf("HTTP/1.1 429 Too Many Requests\r\n" + header, "slow down").bytes;
}

QByteArray errorAnswer(const QByteArray& message)
{
    return JsonAnswer(R"({"result":"error","message":")" + message + R"("})").bytes;
}

// Files written from now on by this process and its children cannot grow beyond 0 bytes,
// as on a full disk; the signal for it is ignored, so writes fail instead.
class FullDisk {
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit none{0, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = nullptr;
};

// The permission bits of `path`, not following a symbolic link.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// A state folder that a run of nifcheck-cli as another user reaches. Tests run as root, which
// no file mode stops: the program runs as nobody then (Runner), its folders made its own.
class SharedStateFolder {
public:
    SharedStateFolder()
    {
        ::chmod(QFile::encodeName(scratch_.path()).constData(), 0755);
        QDir().mkpath(path());
    }

    QString path() const { return scratch_.filePath(QStringLiteral("state")); }
    QString storeFolder() const { return path() + QStringLiteral("/nifcheck"); }
    QString storeFile() const { return storeFolder() + QStringLiteral("/lookups.sqlite3"); }
    std::string environment() const
    {
        return "XDG_STATE_HOME=" + QFile::encodeName(path()).toStdString();
    }
    // Gives the state folder to the user of Runner when that is another user.
    void giveToRunner() const
    {
        if (const passwd* runner = runnerEntry())
            ::chown(QFile::encodeName(path()).constData(), runner->pw_uid, runner->pw_gid);
    }

    // A user other than root, for runs whose files root's rights would let through.
    static std::string runner() { return runnerEntry() ? "nobody" : ""; }

private:
    static const passwd* runnerEntry() { return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr; }

    QTemporaryDir scratch_;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line + '\n');
    return result;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliStoreTest : public testing::Test {
protected:
    CliStoreTest() { setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1); }

    // nifcheck-cli with these arguments, the key in its environment and `server` as its host.
    CliOutcome run(const RoutedLookupServer& server, std::vector<std::string> arguments,
                   CliRun options = {})
    {
        setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
        options.arguments = std::move(arguments);
        const CliOutcome outcome = runCli(options);
        EXPECT_EQ(outcome.out.find(Key), std::string::npos);
        EXPECT_EQ(outcome.err.find(Key), std::string::npos);
        return outcome;
    }
    CliOutcome lookup(const RoutedLookupServer& server, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "lookup");
        return run(server, std::move(arguments));
    }

    ScratchConfigHome home;
};

TEST_F(CliStoreTest, SecondRunAsksNothingAndPrintsTheSameLines)
{
    auto routes = titleRoutes({Numbers[0], Numbers[1]});
    routes.insert("500000000", Route{AnswerOf("HTTP/1.1 503 Service Unavailable\r\n", "").bytes});
    const RoutedLookupServer server(routes);
    const std::vector<std::string> list = {Numbers[0], Numbers[1], "500000000", Numbers[0]};

    const CliOutcome first = lookup(server, list);
    const CliOutcome second = lookup(server, list);
    EXPECT_EQ(first.status, SomeFailed);
    EXPECT_EQ(second.status, SomeFailed);
    EXPECT_EQ(first.out, titleLine(Numbers[0]) + titleLine(Numbers[1]) +
                             "500000000\tfailed\tHTTP/1.1 503 Service Unavailable\n" +
                             titleLine(Numbers[0]));
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])), 1);
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 1);
    EXPECT_EQ(server.requestsFor("500000000"), 2); // a failure is not kept

    // JSON says where the answer came from and when it arrived.
    const CliOutcome json = lookup(server, {"--json", Numbers[0]});
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(line.value("source"), "store");
    EXPECT_TRUE(
        std::regex_match(line.value("fetched").toString().toStdString(), std::regex(TimeText)))
        << json.out;
}

TEST_F(CliStoreTest, MaxAgeRefreshAndOfflineDecideWhatIsAsked)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);
    std::this_thread::sleep_for(1100ms); // the stored answer is now older than a second

    const struct {
        std::vector<std::string> options;
        int requests;                   // made by this run
        const char* maxAgeSetting = {}; // written with config before the run
    } cases[] = {
        {{"--max-age", "1min"}, 0},
        {{"--offline", "--max-age", "1d"}, 0},
        {{"--max-age", "1s"}, 1},
        {{"--refresh"}, 1},
        {{}, 0},
        {{"--max-age", "0"}, 1},
        {{}, 1, "0"},
        {{"--max-age", "1d"}, 0},
        {{}, 0, "1h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        if (c.maxAgeSetting) {
            ASSERT_EQ(run(server, {"config", "--max-age", c.maxAgeSetting}).status, AllFound);
        }
        const int before = server.requestsFor(QByteArray::fromStdString(Numbers[0]));
        std::vector<std::string> arguments = c.options;
        arguments.push_back(Numbers[0]);
        const CliOutcome outcome = lookup(server, arguments);
        EXPECT_EQ(outcome.status, AllFound);
        EXPECT_EQ(outcome.out, titleLine(Numbers[0]));
        EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])) - before, c.requests);
    }

    const CliOutcome offline = lookup(server, {"--offline", Numbers[0], Numbers[1]});
    EXPECT_EQ(offline.status, SomeFailed);
    EXPECT_EQ(offline.out,
              titleLine(Numbers[0]) + Numbers[1] + "\tfailed\tnot in the local store\n");
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 0);
}

// A list longer than the store reads at once: kept answers and new numbers interleaved,
// repeats and invalid numbers among them, each number asked once over both runs, the lines in
// the list's order whatever the jobs.
TEST_F(CliStoreTest, LongListsReadKeptAnswersManyAtATimeInTheirOrder)
{
    std::vector<std::string> numbers;
    for (int n = 10'000'000; numbers.size() < 700; ++n) {
        int sum = 0;
        const std::string digits = std::to_string(n);
        for (int i = 0; i < 8; ++i)
            sum += (9 - i) * (digits[i] - '0');
        const int check = 11 - sum % 11;
        numbers.push_back(digits + std::to_string(check >= 10 ? 0 : check));
    }
    const RoutedLookupServer server(titleRoutes(numbers));
    std::string kept;
    for (std::size_t i = 0; i < numbers.size(); i += 3)
        kept += numbers[i] + '\n';
    ASSERT_EQ(run(server, {"lookup"}, {.input = wholeInput(kept)}).status, AllFound);

    std::string list;
    std::string expected;
    std::string offline;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        list += numbers[i] + '\n';
        expected += titleLine(numbers[i]);
        offline +=
            i % 3 == 0 ? titleLine(numbers[i]) : numbers[i] + "\tfailed\tnot in the local store\n";
        if (i % 97 == 0) {
            list += "123\n" + numbers[0] + '\n';
            expected += "123\tinvalid\n" + titleLine(numbers[0]);
            offline += "123\tinvalid\n" + titleLine(numbers[0]);
        }
    }
    const CliOutcome withoutAsking =
        run(server, {"lookup", "--offline", "--jobs", "4"}, {.input = wholeInput(list)});
    EXPECT_EQ(withoutAsking.out, offline);
    const CliOutcome full = run(server, {"lookup", "--jobs", "4"}, {.input = wholeInput(list)});
    EXPECT_EQ(full.out, expected);
    for (const std::string& number : numbers)
        ASSERT_EQ(server.requestsFor(QByteArray::fromStdString(number)), 1) << number;
}

TEST_F(CliStoreTest, QuotaHoldsForTwoRunsAtOnce)
{
    const RoutedLookupServer server(titleRoutes(Numbers));
    ASSERT_EQ(run(server, {"config", "--quota", "2/3s"}).status, AllFound);

    const auto runOf = [&](std::vector<std::string> numbers) {
        return std::async(std::launch::async, [this, &server, numbers] {
            std::vector<std::string> arguments = numbers;
            arguments.insert(arguments.begin(), "lookup");
            return run(server, arguments);
        });
    };
    auto first = runOf({Numbers[0], Numbers[1], Numbers[2]});
    auto second = runOf({Numbers[3], Numbers[4], Numbers[5]});
    EXPECT_EQ(first.get().out,
              titleLine(Numbers[0]) + titleLine(Numbers[1]) + titleLine(Numbers[2]));
    EXPECT_EQ(second.get().out,
              titleLine(Numbers[3]) + titleLine(Numbers[4]) + titleLine(Numbers[5]));

    // No 3 seconds hold more than 2 requests; the margin allows for the way to the server.
    const auto times = server.requestTimes();
    ASSERT_EQ(times.size(), 6);
    for (std::size_t i = 2; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 2], 3s - 200ms) << "request " << i;

    // A next allowed time beyond --max-wait stops the asking. The quota is now one written
    // by hand, unquoted, which the settings file reads as a list.
    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[General]\nQuota=1/h, 100/d\n");
    settings.close();
    const CliOutcome far = lookup(server, {"--max-wait", "10s", Numbers[6], Numbers[7]});
    EXPECT_EQ(far.status, SomeFailed);
    const std::string reached =
        "\tfailed\tquota reached; next request allowed at " + TimeText + "\n";
    EXPECT_TRUE(std::regex_match(far.out, std::regex(Numbers[6] + reached + Numbers[7] + reached)))
        << far.out;
    EXPECT_EQ(server.requestTimes().size(), 6);
}

// A service counts requests as they arrive. Here the first request on each connection
// arrives late, as when a connection takes long to set up: the quota still holds by the
// service's clock, one run after the other, side by side, and with four jobs.
TEST_F(CliStoreTest, QuotaHoldsByTheServicesClockWhateverTheDelayOnTheWay)
{
    const RoutedLookupServer server(titleRoutes(Numbers), 700ms);
    const std::vector<std::string> firstHalf(Numbers.begin(), Numbers.begin() + 4);
    const std::vector<std::string> secondHalf(Numbers.begin() + 4, Numbers.end());
    const auto runOf = [&](const std::vector<std::string>& numbers, const char* jobs) {
        return std::async(std::launch::async, [this, &server, numbers, jobs] {
            std::vector<std::string> arguments = {"--quota", "2/2s", "--jobs", jobs};
            arguments.insert(arguments.end(), numbers.begin(), numbers.end());
            return lookup(server, arguments);
        });
    };
    EXPECT_EQ(runOf(firstHalf, "1").get().status, AllFound);
    EXPECT_EQ(runOf(secondHalf, "4").get().status, AllFound);
    EXPECT_EQ(server.requestTimes().size(), 8);
    EXPECT_TRUE(keepsLimit(server.requestTimes(), 2, 2s));

    ASSERT_EQ(run(server, {"store", "clear"}).status, AllFound);
    auto first = runOf(firstHalf, "2");
    auto second = runOf(secondHalf, "2");
    EXPECT_EQ(first.get().status, AllFound);
    EXPECT_EQ(second.get().status, AllFound);
    const auto times = server.requestTimes();
    ASSERT_EQ(times.size(), 16);
    EXPECT_TRUE(keepsLimit({times.begin() + 8, times.end()}, 2, 2s));
}

// An office sets the host and the quota once per machine (XDG_CONFIG_DIRS); the user's own
// file wins for what it sets, and the access key is never taken from the office's file.
TEST_F(CliStoreTest, OfficeWideSettingsLieBeneathTheUsersOwn)
{
    const RoutedLookupServer server(titleRoutes(Numbers));
    QDir().mkpath(QFileInfo(home.officeSettingsFile()).absolutePath());
    QFile office(home.officeSettingsFile());
    ASSERT_TRUE(office.open(QIODevice::WriteOnly));
    office.write("[General]\nLookupHost=" + server.host() +
                 "\nQuota=1/min\nAccessKey=0123456789abcdef0123456789abcdef\n");
    office.close();
    unsetenv("NIFCHECK_LOOKUP_HOST");
    const auto lookupWithoutWaiting = [](std::vector<std::string> numbers) {
        numbers.insert(numbers.begin(), {"lookup", "--max-wait", "0"});
        return runCli(CliRun{.arguments = std::move(numbers)});
    };

    const CliOutcome officeQuota = lookupWithoutWaiting({Numbers[0], Numbers[1]});
    EXPECT_EQ(officeQuota.status, SomeFailed);
    EXPECT_TRUE(std::regex_match(officeQuota.out,
                                 std::regex(titleLine(Numbers[0]) + Numbers[1] +
                                            "\tfailed\tquota reached; next request allowed at " +
                                            TimeText + "\n")))
        << officeQuota.out;

    ASSERT_EQ(runCli(CliRun{.arguments = {"config", "--quota", "5/min"}}).status, AllFound);
    const CliOutcome usersQuota = lookupWithoutWaiting({Numbers[1], Numbers[2]});
    EXPECT_EQ(usersQuota.status, AllFound);
    EXPECT_EQ(usersQuota.out, titleLine(Numbers[1]) + titleLine(Numbers[2]));
    EXPECT_EQ(server.requestTimes().size(), 3u);

    unsetenv("NIFCHECK_ACCESS_KEY");
    const CliOutcome withoutKey = lookupWithoutWaiting({Numbers[3]});
    EXPECT_EQ(withoutKey.status, SomeFailed);
    EXPECT_EQ(withoutKey.out.rfind(Numbers[3] + "\tfailed\tno access key is set", 0), 0u)
        << withoutKey.out;
    EXPECT_EQ(server.requestTimes().size(), 3u);
}

// Under a quota no request goes out that no ledger on disk counted: not when the store's
// folder cannot be made, run after run, and not on a full disk, which leaves no file.
TEST_F(CliStoreTest, QuotaWithoutALedgerSendsNothing)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    ASSERT_EQ(run(server, {"config", "--quota", "1/min"}).status, AllFound);
    const std::string notAsked = Numbers[0] + "\tfailed\tnot asked: the request ledger cannot be "
                                              "written \\(.*\\)\n";
    {
        const FullDisk full;
        const CliOutcome outcome = lookup(server, {Numbers[0]});
        EXPECT_EQ(outcome.status, SomeFailed);
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(notAsked))) << outcome.out;
    }
    EXPECT_FALSE(QFile::exists(home.storeFile()));

    ASSERT_TRUE(QDir(home.statePath()).removeRecursively() && QDir().mkpath(home.statePath()));
    QFile inTheWay(home.statePath() + "/nifcheck");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    for (int runs = 0; runs < 3; ++runs) {
        const CliOutcome outcome = lookup(server, {Numbers[0]});
        EXPECT_EQ(outcome.status, SomeFailed);
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(notAsked))) << outcome.out;
    }
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])), 0);
}

// Every spelling of one service and of one key counts against one quota; a time in the
// ledger far in the future (a clock that was wrong) counts as now, and no time overflows.
TEST_F(CliStoreTest, LedgerCountsEachSpellingOnceAndClampsItsTimes)
{
    const RoutedLookupServer server(titleRoutes(Numbers));
    const QString host = QString::fromLatin1(server.host());
    {
        SqliteAnswerStore store(home.storeFile());
        store.addToLedger(
            {LedgerEntry{ServiceAddress(host), LedgerKeyHash(QString::fromStdString(Key)),
                         QDateTime(QDate(9999, 12, 31), QTime(23, 0), Qt::UTC)}});
    }
    const auto lookupAs = [&](const QString& spelling, const std::string& key,
                              const std::string& number) {
        setenv("NIFCHECK_ACCESS_KEY", key.c_str(), 1);
        setenv("NIFCHECK_LOOKUP_HOST", spelling.toUtf8().constData(), 1);
        CliRun options;
        options.arguments = {"lookup", "--quota", "2/min", "--max-wait", "0", number};
        return runCli(options);
    };
    std::string upperKey = Key;
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), ::toupper);
    const CliOutcome first = lookupAs("HTTP://" + host + "/", upperKey, Numbers[0]);
    EXPECT_EQ(first.out, titleLine(Numbers[0]));
    const CliOutcome second = lookupAs(host, Key, Numbers[1]);
    EXPECT_EQ(second.status, SomeFailed);
    const QDateTime next = QDateTime::fromString(
        QString::fromStdString(second.out).section(u' ', -1).trimmed(), Qt::ISODate);
    ASSERT_TRUE(next.isValid()) << second.out;
    EXPECT_LE(QDateTime::currentDateTimeUtc().secsTo(next), 60) << second.out;
    EXPECT_EQ(server.requestTimes().size(), 1);
}

TEST_F(CliStoreTest, KilledRunLosesNoAnswerItPrinted)
{
    const std::vector<std::string> list(Numbers.begin(), Numbers.begin() + 5);
    // The third answer waits until the run is killed, so that it dies with numbers to go.
    std::promise<void> runKilled;
    QHash<QByteArray, Route> routes = titleRoutes(list);
    routes[QByteArray::fromStdString(list[2])].heldUntil = runKilled.get_future().share();
    const RoutedLookupServer server(routes);
    std::vector<std::string> arguments = list;
    arguments.insert(arguments.begin(), "lookup");

    int pid = 0;
    bool killedOnce = false;
    std::string printed;
    CliRun killed;
    killed.started = [&pid](int started) { pid = started; };
    killed.output = [&](std::string_view bytes) {
        printed += bytes;
        if (!killedOnce && lines(printed).size() >= 2) {
            ::kill(pid, SIGKILL);
            killedOnce = true;
            runKilled.set_value();
        }
    };
    const CliOutcome outcome = run(server, arguments, killed);
    EXPECT_FALSE(outcome.exited);
    const std::vector<std::string> before = lines(printed);
    ASSERT_GE(before.size(), 2);
    ASSERT_LT(before.size(), list.size());

    const CliOutcome again = lookup(server, list);
    EXPECT_EQ(again.status, AllFound);
    const std::vector<std::string> after = lines(again.out);
    ASSERT_EQ(after.size(), list.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]);
        EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(list[i])), 1) << list[i];
    }
}

TEST_F(CliStoreTest, RefusalsAreShownAndWaitedOut)
{
    QHash<QByteArray, Route> routes = titleRoutes({Numbers[0], Numbers[5]});
    routes[QByteArray::fromStdString(Numbers[0])].first = {refusal("1")};
    routes.insert(QByteArray::fromStdString(Numbers[1]), Route{errorAnswer("Limite excedido")});
    routes.insert(QByteArray::fromStdString(Numbers[2]), Route{refusal()});
    routes.insert(QByteArray::fromStdString(Numbers[3]), Route{refusal("2")});
    routes.insert(QByteArray::fromStdString(Numbers[4]), Route{refusal()});
    const RoutedLookupServer server(routes);

    // Retry-After: 1 is waited out, then asked again.
    const CliOutcome retried = lookup(server, {Numbers[0]});
    EXPECT_EQ(retried.out, titleLine(Numbers[0]));
    const auto times = server.requestTimes();
    ASSERT_EQ(times.size(), 2);
    EXPECT_GE(times[1] - times[0], 900ms);

    // So is a Retry-After that names an HTTP date. The date counts whole seconds and the
    // first request comes after the program's start-up: four seconds ahead leaves a wait
    // of at least a second after it.
    const QByteArray date = QLocale::c()
                                .toString(QDateTime::currentDateTimeUtc().addSecs(4),
                                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                .toLatin1();
    QHash<QByteArray, Route> dated = titleRoutes({Numbers[6]});
    dated[QByteArray::fromStdString(Numbers[6])].first = {refusal(date)};
    const RoutedLookupServer datedServer(dated);
    EXPECT_EQ(lookup(datedServer, {Numbers[6]}).out, titleLine(Numbers[6]));
    const auto datedTimes = datedServer.requestTimes();
    ASSERT_EQ(datedTimes.size(), 2);
    EXPECT_GE(datedTimes[1] - datedTimes[0], 500ms);

    // Three refusals in a row stop the asking; what the store holds is still printed.
    const CliOutcome refused =
        lookup(server, {Numbers[1], Numbers[2], Numbers[0], Numbers[3], Numbers[4], Numbers[5]});
    EXPECT_EQ(refused.status, SomeFailed);
    const std::string tooMany = "HTTP/1.1 429 Too Many Requests";
    const std::string notAsked =
        "\tfailed\tnot asked: the service refused 3 requests in a row (" + tooMany + ")\n";
    EXPECT_EQ(refused.out, Numbers[1] + "\tfailed\tLimite excedido\n" + Numbers[2] + "\tfailed\t" +
                               tooMany + "\n" + titleLine(Numbers[0]) + Numbers[3] + "\tfailed\t" +
                               tooMany + "\n" + Numbers[4] + notAsked + Numbers[5] + notAsked);
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[4])), 0);
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[5])), 0);

    // A Retry-After beyond --max-wait stops the asking at once.
    QHash<QByteArray, Route> later = titleRoutes({Numbers[7]});
    later.insert(QByteArray::fromStdString(Numbers[6]), Route{refusal("3600")});
    const RoutedLookupServer busy(later);
    const CliOutcome stopped = lookup(busy, {"--max-wait", "10s", Numbers[6], Numbers[7]});
    EXPECT_EQ(stopped.status, SomeFailed);
    EXPECT_TRUE(std::regex_match(
        stopped.out, std::regex(Numbers[6] + "\t" + "failed\t" + tooMany + "\n" + Numbers[7] +
                                "\tfailed\tnot asked: the service asks to wait until " + TimeText +
                                " \\(" + tooMany + "\\)\n")))
        << stopped.out;
    EXPECT_EQ(busy.requestsFor(QByteArray::fromStdString(Numbers[7])), 0);
}

TEST_F(CliStoreTest, WaitForTheQuotaShowsOnATerminal)
{
    int terminal = -1;
    int programSide = -1;
    ASSERT_EQ(openpty(&terminal, &programSide, nullptr, nullptr, nullptr), 0);
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    CliRun options;
    options.errorFd = programSide;
    const CliOutcome outcome =
        run(server, {"lookup", "--quota", "1/2s", Numbers[0], Numbers[1]}, options);
    close(programSide);
    const std::string shown = shownOn(terminal);

    EXPECT_EQ(outcome.status, AllFound);
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r1/2 looked up, 0 failed, waiting [12] s "
                                                    "to ask again")))
        << shown;
    EXPECT_EQ(shown.find(Key), std::string::npos);
}

// Away from a terminal, a long wait for the quota is said in a line, and --summary closes the
// run with how it went and when to run again for the numbers not asked.
TEST_F(CliStoreTest, SummaryAndLongWaitsAreSaidOnStandardError)
{
    const RoutedLookupServer server(titleRoutes(Numbers));
    const CliOutcome outcome =
        lookup(server, {"--summary", "--quota", "2/h,1/7s", "--max-wait", "10s", Numbers[0], "1",
                        Numbers[1], Numbers[2], Numbers[3]});

    EXPECT_EQ(outcome.status, SomeFailed);
    const std::vector<std::string> said = lines(outcome.err);
    ASSERT_EQ(said.size(), 2u) << outcome.err;
    EXPECT_TRUE(std::regex_match(said[0], std::regex("nifcheck-cli: waiting until " + TimeText +
                                                     " for the next allowed request\n")))
        << said[0];
    EXPECT_TRUE(std::regex_match(said[1], std::regex("nifcheck-cli: 5 numbers: 2 ok \\(0 from the "
                                                     "store\\), 1 invalid, 0 failed, 2 not asked; "
                                                     "run again after " +
                                                     TimeText + " for the rest\n")))
        << said[1];

    const CliOutcome kept =
        lookup(server, {"--summary", "--offline", Numbers[0], Numbers[1], Numbers[2]});
    EXPECT_EQ(kept.err, "nifcheck-cli: 3 numbers: 2 ok (2 from the store), 0 invalid, 1 failed, "
                        "0 not asked\n");
    EXPECT_EQ(lookup(server, {"--offline", Numbers[0]}).err, "");
}

// Jobs that wait for the same allowed request say so in one line between them; the wait for
// the request after it is said again.
TEST_F(CliStoreTest, AWaitOfSeveralJobsIsSaidOnce)
{
    // The first answer is slow: the other jobs find its request under way, and each works
    // out an end of its wait of its own.
    QHash<QByteArray, Route> routes = titleRoutes({Numbers[0], Numbers[1], Numbers[2]});
    routes[QByteArray::fromStdString(Numbers[0])].delay = 1s;
    const RoutedLookupServer server(routes);
    const CliOutcome outcome = lookup(server, {"--jobs", "4", "--quota", "1/8s", "--max-wait",
                                               "30s", Numbers[0], Numbers[1], Numbers[2]});

    EXPECT_EQ(outcome.status, AllFound);
    const std::vector<std::string> said = lines(outcome.err);
    ASSERT_EQ(said.size(), 2u) << outcome.err;
    for (const std::string& line : said) {
        EXPECT_TRUE(std::regex_match(line, std::regex("nifcheck-cli: waiting until " + TimeText +
                                                      " for the next allowed request\n")))
            << line;
    }
    EXPECT_NE(said[0], said[1]);
}

TEST_F(CliStoreTest, UnusableStoreIsLeftByteForByte)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);
    // The file without its write-ahead log, as another version may leave it, with the
    // schema version in its header set to 99.
    for (const char* log : {"-wal", "-shm"})
        QFile::remove(home.storeFile() + log);
    QByteArray newerSchema = fileBytes(home.storeFile());
    ASSERT_GT(newerSchema.size(), 100);
    newerSchema[63] = char(99);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a database", QByteArray("these are no tables\n").repeated(300)},
        {"newer schema", newerSchema},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(home.storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"lookup", Numbers[1]}, {"store", "stats"}}) {
            const CliOutcome outcome = run(server, arguments);
            EXPECT_EQ(outcome.status, Failure);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(lines(outcome.err).size(), 1) << outcome.err;
            EXPECT_NE(outcome.err.find(home.storeFile().toStdString()), std::string::npos);
            EXPECT_NE(outcome.err.find("move it aside"), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(fileBytes(home.storeFile()), c.bytes);
    }
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 0);
}

TEST_F(CliStoreTest, StoreThatCannotBeMadeWarnsOnceAndEveryLineIsPrinted)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_TRUE(QDir().mkpath(home.statePath()));
    QFile inTheWay(home.statePath() + "/nifcheck");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();

    const CliOutcome outcome = lookup(server, {Numbers[0], Numbers[1], Numbers[0]});
    EXPECT_EQ(outcome.status, AllFound);
    EXPECT_EQ(outcome.out, titleLine(Numbers[0]) + titleLine(Numbers[1]) + titleLine(Numbers[0]));
    ASSERT_EQ(lines(outcome.err).size(), 1) << outcome.err;
    EXPECT_NE(outcome.err.find("warning"), std::string::npos) << outcome.err;
}

TEST_F(CliStoreTest, StoreSubcommandShowsForgetsAndClears)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(lookup(server, {"--quota", "5/min", Numbers[0], Numbers[1]}).status, AllFound);

    const CliOutcome stats = run(server, {"store", "stats"});
    EXPECT_EQ(stats.status, AllFound);
    EXPECT_NE(stats.out.find("answers\t2\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("requests\thttp://" + server.host().toStdString() +
                             "\tminute 2\thour 2\tday 2\tmonth 2"),
              std::string::npos)
        << stats.out;

    EXPECT_EQ(run(server, {"store", "forget", Numbers[0]}).out, "1 answer removed\n");
    EXPECT_EQ(run(server, {"store", "forget", Numbers[0], Numbers[2]}).out, "0 answers removed\n");
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"store", "forget"}, {"store", "forget", Numbers[1], "123"}}) {
        const CliOutcome outcome = run(server, refused);
        EXPECT_EQ(outcome.status, Failure);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(refused.size() == 2 ? "forget needs the numbers"
                                                       : "'123' is not a valid NIF"),
                  std::string::npos)
            << outcome.err;
    }
    EXPECT_EQ(lookup(server, {"--offline", Numbers[0], Numbers[1]}).out,
              Numbers[0] + "\tfailed\tnot in the local store\n" + titleLine(Numbers[1]));

    EXPECT_EQ(run(server, {"store", "clear", "--ledger"}).status, AllFound);
    const CliOutcome cleared = run(server, {"store", "stats"});
    EXPECT_NE(cleared.out.find("answers\t0\n"), std::string::npos) << cleared.out;
    EXPECT_EQ(cleared.out.find("requests"), std::string::npos) << cleared.out;
}

TEST_F(CliStoreTest, EachStoreModeTakesItsOwnOptions)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);

    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refusals[] = {
        {{"store", "stats", "--ledger"}, "--ledger goes with clear"},
        {{"store", "--to", "postgresql://u@h/db", "clear"}, "--to goes with copy"},
        {{"store", "forget", "--to", "postgresql://u@h/db", Numbers[0]}, "--to goes with copy"},
        {{"store", "copy"}, "copy needs --to URI"},
        {{"store", "copy", "--to", "x"},
         "--to takes a PostgreSQL address such as postgresql://user@host/dbname"},
        {{"store", "clear", Numbers[0]}, "only forget takes numbers"},
        {{"store", "stats", "--bogus"}, "unknown option 'bogus'"},
        {{"store", "bogus"}, "give stats, show NIF, forget NIF..., clear or copy --to URI"},
    };
    for (const auto& [arguments, message] : refusals) {
        const CliOutcome outcome = run(server, arguments);
        EXPECT_EQ(outcome.status, Failure) << message;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "nifcheck-cli: " + message + "\n");
    }
    EXPECT_NE(run(server, {"store", "stats"}).out.find("answers\t1\n"), std::string::npos);

    const CliOutcome help = run(server, {"store", "clear", "--help"});
    EXPECT_EQ(help.out.rfind("Usage: nifcheck-cli store clear [options]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--ledger"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--to"), std::string::npos) << help.out;
    const CliOutcome overview = run(server, {"store", "--help"});
    for (const char* option : {"--ledger", "--to <URI>"})
        EXPECT_NE(overview.out.find(option), std::string::npos) << overview.out;

    // A mode's option may stand before the mode's name.
    EXPECT_EQ(run(server, {"store", "--ledger", "clear"}).out,
              "Every answer and the request ledger removed\n");
    EXPECT_NE(run(server, {"store", "stats"}).out.find("answers\t0\n"), std::string::npos);
}

TEST_F(CliStoreTest, KeyIsInNoByteOfTheStore)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(lookup(server, {"--quota", "5/min", Numbers[0], Numbers[1]}).status, AllFound);
    int files = 0;
    for (QDirIterator it(home.statePath(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         ++files)
        EXPECT_EQ(fileBytes(it.next()).indexOf(QByteArray::fromStdString(Key)), -1);
    EXPECT_GE(files, 1);
}

TEST_F(CliStoreTest, AnswersOverOneMebibyteAreUsedButNotKept)
{
    // Answers of 1.5 MiB, most of it in a member beside the records.
    QHash<QByteArray, Route> routes = titleRoutes({Numbers[2]});
    const QByteArray padding(3 << 19, 'p');
    for (const std::string& number : {Numbers[0], Numbers[1]}) {
        const QByteArray body =
            titleBody("Title " + number).insert(1, R"("pad":")" + padding + "\",");
        routes.insert(QByteArray::fromStdString(number), Route{JsonAnswer(body).bytes});
    }
    const RoutedLookupServer server(routes);

    const CliOutcome outcome = lookup(server, {Numbers[0], Numbers[1], Numbers[2]});
    EXPECT_EQ(outcome.status, AllFound);
    EXPECT_EQ(outcome.out, titleLine(Numbers[0]) + titleLine(Numbers[1]) + titleLine(Numbers[2]));
    EXPECT_EQ(lines(outcome.err).size(), 1) << outcome.err; // one warning for both
    EXPECT_NE(outcome.err.find("not kept"), std::string::npos) << outcome.err;

    const CliOutcome offline = lookup(server, {"--offline", Numbers[0], Numbers[2]});
    EXPECT_EQ(offline.out,
              Numbers[0] + "\tfailed\tnot in the local store\n" + titleLine(Numbers[2]));
    qint64 stored = 0;
    for (const char* suffix : {"", "-wal"})
        stored += QFileInfo(home.storeFile() + suffix).size();
    EXPECT_LT(stored, 1 << 20);
}

TEST_F(CliStoreTest, LinkInTheStoresPlaceIsRefusedAndNothingIsWritten)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);
    const QString elsewhere = home.path() + "/elsewhere";
    for (const char* suffix : {"-wal", ""}) {
        SCOPED_TRACE(suffix);
        const QString link = home.storeFile() + suffix;
        // The file stays as it was; a link in its place points to nothing, and still does.
        const QByteArray before = *suffix ? fileBytes(home.storeFile()) : QByteArray();
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(elsewhere, link));
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"lookup", Numbers[1]}, {"store", "clear"}}) {
            const CliOutcome outcome = run(server, arguments);
            EXPECT_EQ(outcome.status, Failure);
            EXPECT_EQ(outcome.out, "");
            EXPECT_NE(outcome.err.find(link.toStdString() + " is a symbolic link"),
                      std::string::npos)
                << outcome.err;
        }
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 0);
        EXPECT_EQ(fileBytes(home.storeFile()), before);
        QFile::remove(link);
    }
}

TEST_F(CliStoreTest, LooseModesOfTheStoreAreMadePrivate)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);
    const QString folder = QFileInfo(home.storeFile()).absolutePath();
    const QStringList files = {home.storeFile(), home.storeFile() + "-wal",
                               home.storeFile() + "-shm"};
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    for (const QString& file : files)
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0) << file.toStdString();

    ASSERT_EQ(lookup(server, {Numbers[1]}).status, AllFound);
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const QString& file : files)
        EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
}

// A store whose folder cannot be written (made read-only by its owner) or made private
// (another user's) is read as it is: the answers kept there are used after one warning, the
// new ones are not kept, nothing is asked under a quota, and the folder keeps its mode.
class ReadOnlyStoreTest : public CliStoreTest {
protected:
    CliOutcome runAs(const RoutedLookupServer& server, const std::string& user,
                     std::vector<std::string> arguments)
    {
        CliRun options;
        options.environment = {state.environment()};
        options.user = user;
        return run(server, std::move(arguments), options);
    }

    // The kept number and a new one, as the runner, with the store only read for `reason`.
    void expectReadOnlyUse(const RoutedLookupServer& server, const std::string& reason)
    {
        const std::string runner = SharedStateFolder::runner();
        const mode_t folderMode = modeOf(state.storeFolder());
        const QByteArray kept = fileBytes(state.storeFile());

        const CliOutcome outcome = runAs(server, runner, {"lookup", Numbers[0], Numbers[1]});
        EXPECT_EQ(outcome.status, AllFound) << outcome.err;
        EXPECT_EQ(outcome.out, titleLine(Numbers[0]) + titleLine(Numbers[1]));
        ASSERT_EQ(lines(outcome.err).size(), 1) << outcome.err;
        EXPECT_NE(outcome.err.find("warning: the answer store " + state.storeFile().toStdString() +
                                   " is only read: "),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
        EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])), 1);

        EXPECT_EQ(runAs(server, runner, {"lookup", "--offline", Numbers[1]}).out,
                  Numbers[1] + "\tfailed\tnot in the local store\n");
        const CliOutcome underQuota =
            runAs(server, runner, {"lookup", "--quota", "5/min", Numbers[0], Numbers[1]});
        EXPECT_EQ(underQuota.status, SomeFailed);
        EXPECT_TRUE(underQuota.out.starts_with(
            titleLine(Numbers[0]) + Numbers[1] +
            "\tfailed\tnot asked: the request ledger cannot be written (cannot write "))
            << underQuota.out;
        const CliOutcome forget = runAs(server, runner, {"store", "forget", Numbers[0]});
        EXPECT_EQ(forget.status, Failure);
        EXPECT_NE(forget.err.find(reason), std::string::npos) << forget.err;

        EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 1);
        EXPECT_EQ(modeOf(state.storeFolder()), folderMode);
        EXPECT_EQ(fileBytes(state.storeFile()), kept);
    }

    SharedStateFolder state;
};

TEST_F(ReadOnlyStoreTest, FolderMadeReadOnlyByItsOwnerIsRead)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    state.giveToRunner();
    ASSERT_EQ(runAs(server, SharedStateFolder::runner(), {"lookup", Numbers[0]}).status, AllFound);
    ASSERT_EQ(::chmod(QFile::encodeName(state.storeFolder()).constData(), 0500), 0);
    expectReadOnlyUse(server,
                      "the folder " + state.storeFolder().toStdString() + " cannot be written");
}

TEST_F(ReadOnlyStoreTest, AnotherUsersFolderIsRead)
{
    if (SharedStateFolder::runner().empty())
        GTEST_SKIP() << "needs root, to make a store of one user that another user reads";
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(runAs(server, "", {"lookup", Numbers[0]}).status, AllFound);
    ASSERT_EQ(::chmod(QFile::encodeName(state.storeFolder()).constData(), 0755), 0);
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod(QFile::encodeName(state.storeFile() + suffix).constData(), 0644);
    expectReadOnlyUse(server, "the folder " + state.storeFolder().toStdString() +
                                  " cannot be made private to you");
    EXPECT_EQ(modeOf(state.storeFile()), 0644u);
}

// Neither a folder in the place of a store file nor a symbolic link in the place of the
// store's folder is taken for what belongs there: each is named and left as it is.
TEST_F(CliStoreTest, WhatStandsInTheStoresPlaceIsNamedAndLeftAsItIs)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    ASSERT_EQ(lookup(server, {Numbers[0]}).status, AllFound);
    const QString folder = QFileInfo(home.storeFile()).absolutePath();
    const QString elsewhere = home.statePath() + "/elsewhere";

    const struct {
        QString place; // a folder is made there; in the folder's place, a link to `elsewhere`
        std::string message;
    } cases[] = {
        {folder, folder.toStdString() + " is a symbolic link, which the answer store does not "
                                        "follow"},
        {home.storeFile(), home.storeFile().toStdString() + " is a folder, not a file of the "
                                                            "answer store; move it aside"},
        {home.storeFile() + "-wal", home.storeFile().toStdString() + "-wal is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place.toStdString());
        const bool link = c.place == folder;
        const QString left = link ? elsewhere : c.place; // what must stay as it is
        const QString aside = c.place + ".aside";
        ASSERT_TRUE(QDir().rename(c.place, link ? elsewhere : aside));
        if (link)
            ASSERT_TRUE(QFile::link(elsewhere, folder));
        else
            ASSERT_TRUE(QDir().mkpath(c.place + "/inside"));
        ASSERT_EQ(::chmod(QFile::encodeName(left).constData(), 0755), 0);
        const QStringList before = QDir(left).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"lookup", Numbers[1]}, {"store", "stats"}}) {
            const CliOutcome outcome = run(server, arguments);
            EXPECT_EQ(outcome.status, Failure);
            EXPECT_EQ(outcome.out, "");
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(modeOf(left), 0755u);
        EXPECT_EQ(QDir(left).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        ASSERT_TRUE(link ? QFile::remove(folder) : QDir(c.place).removeRecursively());
        ASSERT_TRUE(QDir().rename(link ? elsewhere : aside, c.place));
    }
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[1])), 0);
}

// A lookup host with a user and password, written into the settings by hand, is never
// asked; neither it nor one an earlier version kept in the ledger is shown.
TEST_F(CliStoreTest, HostWithAUserAndPasswordIsNeverAskedNorShown)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    const QString withPassword = "http://alice:PASS@" + QString::fromLatin1(server.host());
    {
        SqliteAnswerStore store(home.storeFile());
        store.addToLedger({LedgerEntry{withPassword, LedgerKeyHash(QString::fromStdString(Key)),
                                       QDateTime::currentDateTimeUtc()}});
    }
    QSettings(home.settingsFile(), QSettings::IniFormat).setValue("LookupHost", withPassword);
    unsetenv("NIFCHECK_LOOKUP_HOST");

    const CliOutcome lookedUp = runCli({"lookup", Numbers[0]});
    EXPECT_EQ(lookedUp.status, SomeFailed);
    EXPECT_TRUE(lookedUp.out.starts_with(
        Numbers[0] + "\tfailed\tnot asked: the lookup host holds a user name or password"))
        << lookedUp.out;
    const CliOutcome stats = runCli({"store", "stats"});
    EXPECT_EQ(stats.status, AllFound);
    EXPECT_NE(
        stats.out.find("requests\thttp://alice@" + server.host().toStdString() + "\tminute 1"),
        std::string::npos)
        << stats.out;
    for (const CliOutcome& outcome : {lookedUp, stats})
        EXPECT_EQ((outcome.out + outcome.err).find("PASS"), std::string::npos);
    EXPECT_EQ(server.requestTimes().size(), 0);
}

TEST_F(CliStoreTest, ForgottenAnswersLeaveNoCopyInTheStoresFiles)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    // Each run writes the answers again: the log holds several copies.
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(lookup(server, {"--refresh", Numbers[0], Numbers[1]}).status, AllFound);
    const auto filesHolding = [this](const std::string& text) {
        QStringList holding;
        for (QDirIterator it(home.statePath(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            if (fileBytes(file).contains(QByteArray::fromStdString(text)))
                holding.append(QFileInfo(file).fileName());
        }
        return holding;
    };
    ASSERT_FALSE(filesHolding("Title " + Numbers[0]).isEmpty());

    ASSERT_EQ(run(server, {"store", "forget", Numbers[0]}).out, "1 answer removed\n");
    EXPECT_EQ(filesHolding("Title " + Numbers[0]), QStringList());
    EXPECT_FALSE(filesHolding("Title " + Numbers[1]).isEmpty());

    ASSERT_EQ(run(server, {"store", "clear"}).status, AllFound);
    EXPECT_EQ(filesHolding("Title " + Numbers[1]), QStringList());
}

TEST_F(CliStoreTest, FarTimesPrintAsTimesAndASemicolonInTheQuotaIsRefused)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0], Numbers[1]}));
    // The next request would be allowed some 82 million years on.
    const std::string farQuota = "1/1000000000month";
    const CliOutcome far = lookup(server, {"--quota", farQuota, Numbers[0], Numbers[1]});
    EXPECT_EQ(far.out,
              titleLine(Numbers[0]) + Numbers[1] +
                  "\tfailed\tquota reached; next request allowed at 9999-12-31T23:59:59Z\n");
    ASSERT_EQ(run(server, {"config", "--quota", farQuota}).status, AllFound);
    EXPECT_NE(run(server, {"store", "stats"}).out.find("\tnext allowed 9999-12-31T23:59:59Z\n"),
              std::string::npos);

    // The settings file takes ';' for the start of a comment: this would read as 1/min.
    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[General]\nQuota=1/min;10/h\n");
    settings.close();
    const CliOutcome semicolon = lookup(server, {"--refresh", Numbers[0]});
    EXPECT_EQ(semicolon.status, Failure);
    EXPECT_NE(semicolon.err.find("'1/min;10/h'"), std::string::npos) << semicolon.err;
    EXPECT_NE(semicolon.err.find("with ',', not ';'"), std::string::npos) << semicolon.err;
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])), 1);
}

TEST_F(CliStoreTest, MalformedValuesAreNamed)
{
    const RoutedLookupServer server(titleRoutes({Numbers[0]}));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--quota", "1/fortnight"}, {"--quota", "0/min"}, {"--quota", "1/min,"},
        {"--max-age", "30"},        {"--max-age", "-1d"}, {"--max-wait", "1 h"},
    };
    for (const auto& [option, value] : cases) {
        SCOPED_TRACE(option + " " + value);
        const CliOutcome outcome = lookup(server, {option, value, Numbers[0]});
        EXPECT_EQ(outcome.status, Failure);
        EXPECT_NE(outcome.err.find("'" + value + "'"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(run(server, {"config", "--quota", "10/hour"}).status, Failure);
    EXPECT_EQ(run(server, {"config", "--max-age", "30"}).status, Failure);
    EXPECT_EQ(server.requestsFor(QByteArray::fromStdString(Numbers[0])), 0);
}

} // namespace

} // namespace nifcheck
