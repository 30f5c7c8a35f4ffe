// The answer store and ledger of an office on a PostgreSQL server: desks (nifcheck-cli runs
// with home and settings folders of their own, the same key) against a throwaway cluster of
// the test's own on a Unix socket, and lookup services on 127.0.0.1.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/RequestSpacing.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <regex>
#include <thread>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";

constexpr int AllFound = 0;
constexpr int Failure = 2;
constexpr int SomeFailed = 3;

// Numbers with a correct check digit.
const std::vector<std::string> Numbers = {"100000010", "100000029", "100000037", "100000045",
                                          "100000053", "100000061", "100000070", "100000088"};

QHash<QByteArray, Route> titleRoutes(std::chrono::milliseconds delay = 0ms)
{
    QHash<QByteArray, Route> routes;
    for (const std::string& number : Numbers) {
        routes.insert(
            QByteArray::fromStdString(number),
            Route{JsonAnswer(QByteArray::fromStdString(R"({"records":{"a":{"title":"Title )" +
                                                       number + R"("}}})"))
                      .bytes,
                  delay});
    }
    return routes;
}

std::string titleLine(const std::string& number)
{
    return number + "\tok\tTitle " + number + "\t\t\t\t\t\n";
}

std::string titleLines(const std::vector<std::string>& numbers)
{
    std::string lines;
    for (const std::string& number : numbers)
        lines += titleLine(number);
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// What sets a run's wall clock off by `off` as libfaketime reads it ("-1h", "+60"): Debian's
// faketime, with the clocks that time-outs use left alone.
std::vector<std::string> clockOff(const std::string& off)
{
    QDirIterator found("/usr/lib", {"libfaketime.so.1"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(found.hasNext()) << "libfaketime (Debian's faketime) is missing";
    const std::string library =
        found.hasNext() ? QFile::encodeName(found.next()).toStdString() : std::string();
    return {
        "LD_PRELOAD=" + library,
        "FAKETIME=" + off,
        "FAKETIME_DONT_FAKE_MONOTONIC=1",
#ifdef __SANITIZE_ADDRESS__
        // AddressSanitizer wants its runtime first among the libraries loaded; the preloaded
        // clock comes before it and only moves time.
        "ASAN_OPTIONS=verify_asan_link_order=0",
#endif
    };
}

// One desk of the office: its own home, settings and local store, the office's key.
class Desk {
public:
    Desk(const RoutedLookupServer& service) : host_(service.host().toStdString()) {}

    // `options.environment` comes on top of the desk's own.
    CliOutcome run(std::vector<std::string> arguments, CliRun options = {}) const
    {
        const std::string home = QFile::encodeName(scratch_.path()).toStdString();
        options.arguments = std::move(arguments);
        options.environment.insert(options.environment.begin(),
                                   {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_STATE_HOME=" + home + "/state",
                                    "NIFCHECK_LOOKUP_HOST=" + host_, "NIFCHECK_ACCESS_KEY=" + Key});
        const CliOutcome outcome = runCli(options);
        EXPECT_EQ(outcome.out.find(Key), std::string::npos);
        EXPECT_EQ(outcome.err.find(Key), std::string::npos);
        return outcome;
    }
    CliOutcome lookup(const std::vector<std::string>& arguments,
                      std::vector<std::string> environment = {}) const
    {
        CliRun options;
        options.environment = std::move(environment);
        return run(joined({"lookup"}, arguments), options);
    }

    // The settings file's line Store, written as by hand.
    void setStore(const QString& location) const
    {
        QSettings(settingsFile(), QSettings::IniFormat).setValue("Store", location);
    }
    QString settingsFile() const { return scratch_.filePath("config/nifcheck/nifcheck.conf"); }
    QString localStore() const { return scratch_.filePath("state/nifcheck/lookups.sqlite3"); }

private:
    QTemporaryDir scratch_;
    std::string host_;
};

// A lookup started now that runs beside the test.
std::future<CliOutcome> lookupAtOnce(const Desk& desk, std::vector<std::string> arguments,
                                     std::vector<std::string> environment = {})
{
    return std::async(std::launch::async, [&desk, arguments, environment] {
        return desk.lookup(arguments, environment);
    });
}

class ServerStoreTest : public testing::Test {
protected:
    std::string uri() const { return cluster.uri().toStdString(); }
    int rows(const char* table) const
    {
        return cluster.sql(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1StringView(table)))
            .trimmed()
            .toInt();
    }

    ScratchConfigHome home; // nothing of the test's own environment reaches the desks
    PostgresCluster cluster;
};

TEST_F(ServerStoreTest, TwoDesksShareAnswersAndHoldOneQuotaAtOnce)
{
    const RoutedLookupServer service(titleRoutes(), 300ms);
    const Desk first(service);
    const Desk second(service);
    ASSERT_EQ(first.run({"config", "--store", uri()}).status, AllFound);
    second.setStore(cluster.uri());

    // Both desks at once, four jobs each, under one quota of 2 requests per 2 seconds.
    const std::vector<std::string> firstHalf(Numbers.begin(), Numbers.begin() + 4);
    const std::vector<std::string> secondHalf(Numbers.begin() + 4, Numbers.end());
    const auto runOf = [](const Desk& desk, const std::vector<std::string>& numbers) {
        return std::async(std::launch::async, [&desk, numbers] {
            return desk.lookup(joined({"--quota", "2/2s", "--jobs", "4"}, numbers));
        });
    };
    auto firstRun = runOf(first, firstHalf);
    auto secondRun = runOf(second, secondHalf);
    EXPECT_EQ(firstRun.get().out, titleLines(firstHalf));
    EXPECT_EQ(secondRun.get().out, titleLines(secondHalf));
    EXPECT_EQ(service.requestTimes().size(), Numbers.size());
    EXPECT_TRUE(keepsLimit(service.requestTimes(), 2, 2s));

    // What one desk paid for, the other has: no request, from either desk.
    const CliOutcome again = second.lookup(joined({"--jobs", "4"}, Numbers));
    EXPECT_EQ(again.status, AllFound);
    EXPECT_EQ(again.out, titleLines(Numbers));
    EXPECT_EQ(service.requestTimes().size(), Numbers.size());

    // store stats reads the server, with the requests of both desks.
    const CliOutcome stats = first.run({"store", "stats"});
    EXPECT_EQ(stats.status, AllFound);
    EXPECT_NE(stats.out.find("store\t" + uri() + "\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("answers\t8\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("\tday 8\t"), std::string::npos) << stats.out;
    EXPECT_EQ(stats.out.find("size\t"), std::string::npos) << stats.out;
    // Nothing of the key but its hash is on the server.
    EXPECT_EQ(cluster
                  .sql("SELECT count(*) FROM nifcheck_requests WHERE key_sha256 = "
                       "encode(sha256('" +
                       QString::fromStdString(Key) + "'), 'hex')")
                  .trimmed(),
              "8");
    EXPECT_EQ(cluster
                  .sql("SELECT count(*) FROM nifcheck_answers WHERE position('" +
                       QString::fromStdString(Key) + "' IN service) > 0")
                  .trimmed(),
              "0");
}

TEST_F(ServerStoreTest, ServerStoppedMidRunStopsTheAskingAndTheNextRunGoesOn)
{
    // The second answer waits until the server is gone, so that the run goes on without it.
    std::promise<void> serverStopped;
    QHash<QByteArray, Route> routes = titleRoutes();
    routes[QByteArray::fromStdString(Numbers[1])].heldUntil = serverStopped.get_future().share();
    const RoutedLookupServer service(routes);
    const Desk desk(service);
    desk.setStore(cluster.uri());

    // The server goes once the first answer is printed: no request is sent that the other
    // desks could not count, and what was printed stays.
    CliRun options;
    std::string printed;
    bool stopped = false;
    options.output = [&](std::string_view text) {
        printed += text;
        if (!stopped && printed.find('\n') != std::string::npos) {
            cluster.stop();
            stopped = true;
            serverStopped.set_value();
        }
    };
    const CliOutcome cut = desk.run(joined({"lookup"}, Numbers), options);
    EXPECT_EQ(cut.status, SomeFailed);
    ASSERT_TRUE(printed.starts_with(titleLine(Numbers[0]))) << printed;
    // The reason names the server, as when a run starts without it.
    const bool serverNamed =
        printed.find("\tfailed\tnot asked: cannot reach the store server " + uri()) !=
            std::string::npos ||
        printed.find("\tfailed\tnot asked: lost the store server " + uri()) != std::string::npos;
    EXPECT_TRUE(serverNamed) << printed;
    EXPECT_NE(printed.find(cluster.socketFolder().toStdString()), std::string::npos) << printed;
    const std::size_t askedBeforeTheStop = service.requestTimes().size();
    EXPECT_LT(askedBeforeTheStop, Numbers.size());
    // The answer that came back meanwhile is printed, and kept in the local file for the
    // server; one warning says so.
    EXPECT_NE(printed.find(titleLine(Numbers[1])), std::string::npos) << printed;
    EXPECT_NE(cut.err.find("the answers that come back are kept in "), std::string::npos)
        << cut.err;

    // With the server down from the start: nothing asked, each number says why; store
    // names the server and exits 2.
    const CliOutcome down = desk.lookup({Numbers[0], Numbers[1]});
    EXPECT_EQ(down.status, SomeFailed);
    EXPECT_TRUE(std::regex_match(
        down.out, std::regex("(\\d{9}\tfailed\tnot asked: cannot reach the store server "
                             "postgresql://[^\n]+\n){2}")))
        << down.out;
    EXPECT_EQ(service.requestTimes().size(), askedBeforeTheStop);
    const CliOutcome stats = desk.run({"store", "stats"});
    EXPECT_EQ(stats.status, Failure);
    EXPECT_NE(stats.err.find("cannot reach the store server " + uri()), std::string::npos)
        << stats.err;

    // Started again: every request that was sent is in the office's ledger. The next run
    // writes the held answers to the server first, counting nothing twice, and sends nothing
    // for a number already printed ok; the rest is asked.
    cluster.start();
    EXPECT_EQ(rows("nifcheck_requests"), int(askedBeforeTheStop));
    const CliOutcome rest = desk.lookup(Numbers);
    EXPECT_EQ(rest.status, AllFound);
    EXPECT_EQ(rest.out, titleLines(Numbers));
    EXPECT_NE(rest.err.find("the answers that came back while " + uri() +
                            " could not be reached are written to it from "),
              std::string::npos)
        << rest.err;
    EXPECT_NE(rest.err.find("lookups.sqlite3 (1)\n"), std::string::npos) << rest.err;
    for (const std::string& number : Numbers) {
        if (printed.find(titleLine(number)) != std::string::npos) {
            EXPECT_EQ(service.requestsFor(QByteArray::fromStdString(number)), 1) << number;
        }
    }
    EXPECT_EQ(service.requestTimes().size(), Numbers.size());
    EXPECT_EQ(rows("nifcheck_requests"), int(Numbers.size()));
    // Written once: the run after sends and warns of nothing.
    const CliOutcome after = desk.lookup(Numbers);
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(service.requestTimes().size(), Numbers.size());
}

// What the service says the key has left holds at every desk: once one desk's answer says
// the minute is spent, the other sends nothing, without a quota, and says when it may.
TEST_F(ServerStoreTest, ServicesOwnCountHoldsAtEveryDesk)
{
    QHash<QByteArray, Route> routes;
    for (const std::string& number : Numbers) {
        routes.insert(QByteArray::fromStdString(number),
                      Route{JsonAnswer(R"({"records":{"a":{"title":"Title )" +
                                       QByteArray::fromStdString(number) +
                                       R"("}},"credits":{"used":"free","left":{"month":9,"day":5,)"
                                       R"("hour":2,"minute":0,"paid":0}}})")
                                .bytes});
    }
    const RoutedLookupServer service(routes);
    const Desk first(service);
    const Desk second(service);
    first.setStore(cluster.uri());
    second.setStore(cluster.uri());

    EXPECT_EQ(first.lookup({Numbers[0]}).out, titleLine(Numbers[0]));
    const CliOutcome held = second.lookup({"--max-wait", "0", Numbers[1]});
    EXPECT_EQ(held.status, SomeFailed);
    EXPECT_TRUE(held.out.starts_with(Numbers[1] + "\tfailed\tquota reached; next request "
                                                  "allowed at "))
        << held.out;
    EXPECT_EQ(service.requestTimes().size(), 1);
    EXPECT_EQ(rows("nifcheck_credits"), 1);

    const CliOutcome stats = second.run({"store", "stats"});
    EXPECT_NE(stats.out.find("\tminute 0\thour 2\tday 5\tmonth 9\tpaid 0\tsaid "),
              std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("\tnext allowed "), std::string::npos) << stats.out;
}

// A desk that logs in with a role of its own, without the owner's grants, is told which
// grants it needs; one whose database name matches no line of ~/.pgpass is pointed there.
TEST_F(ServerStoreTest, RefusalsSayWhatTheAdministratorCanDo)
{
    const RoutedLookupServer service(titleRoutes());
    const Desk owner(service);
    owner.setStore(cluster.uri());
    ASSERT_EQ(owner.run({"store", "stats"}).status, AllFound) << "the owner makes the tables";
    cluster.sql("CREATE ROLE clerk LOGIN");

    const Desk clerk(service);
    clerk.setStore(QString(cluster.uri()).replace("desk@", "clerk@"));
    const CliOutcome denied = clerk.run({"store", "stats"});
    EXPECT_EQ(denied.status, Failure);
    EXPECT_NE(denied.err.find("permission denied for table"), std::string::npos) << denied.err;
    EXPECT_NE(denied.err.find("GRANT SELECT, INSERT, UPDATE, DELETE ON nifcheck_answers, "
                              "nifcheck_requests, nifcheck_credits"),
              std::string::npos)
        << denied.err;

    // clear --ledger on the office's server asks for --yes.
    const CliOutcome unconfirmed = owner.run({"store", "clear", "--ledger"});
    EXPECT_EQ(unconfirmed.status, Failure);
    EXPECT_NE(unconfirmed.err.find("--ledger --yes"), std::string::npos) << unconfirmed.err;
    EXPECT_EQ(owner.run({"store", "clear", "--ledger", "--yes"}).status, AllFound);

    // --offline names the store it looked in.
    const CliOutcome offline = owner.lookup({"--offline", Numbers[0]});
    EXPECT_EQ(offline.out, Numbers[0] + "\tfailed\tnot in the store\n");
}

TEST_F(ServerStoreTest, PasswordInTheAddressIsRefusedWhereverItComesFrom)
{
    const RoutedLookupServer service(titleRoutes());
    const Desk desk(service);
    const std::string socket = cluster.socketFolder().toStdString();
    // Every spelling of a password that libpq reads.
    const struct {
        std::string address;
        bool uri; // false: libpq's key=value form, which --to refuses as no URI at all
    } addresses[] = {
        {"postgresql://desk:s3cr3t@/nifcheck?host=" + socket, true},
        {"postgres://desk:@localhost/nifcheck", true},
        {"postgresql:///nifcheck?host=" + socket + "&password=s3cr3t", true},
        {"postgresql:///nifcheck?sslmode=require&%70assword=s3cr3t", true},
        {"postgresql://desk:s3cr3t?x@/nifcheck?host=" + socket, true},
        {"postgresql:///nifcheck?host=" + socket + "&sslpassword=s3cr3t", true},
        {"POSTGRESQL://desk:s3cr3t@/nifcheck", true},
        {"host=" + socket + " dbname=nifcheck password=s3cr3t", false},
    };
    for (const auto& [address, uri] : addresses) {
        SCOPED_TRACE(address);
        const CliOutcome config = desk.run({"config", "--store", address});
        EXPECT_EQ(config.status, Failure);
        EXPECT_NE(config.err.find("~/.pgpass (mode 0600)"), std::string::npos) << config.err;
        EXPECT_FALSE(QFile::exists(desk.settingsFile()));

        const CliOutcome copy = desk.run({"store", "copy", "--to", address});
        EXPECT_EQ(copy.status, Failure);
        if (uri) {
            EXPECT_NE(copy.err.find("~/.pgpass"), std::string::npos) << copy.err;
        }

        // Written by hand: refused where it is read, and never printed.
        desk.setStore(QString::fromStdString(address));
        for (const CliOutcome& use : {desk.lookup({Numbers[0]}), desk.run({"store", "stats"})}) {
            EXPECT_EQ(use.status, Failure);
            EXPECT_NE(use.err.find("the setting Store: the store's address holds a password"),
                      std::string::npos)
                << use.err;
            EXPECT_EQ((use.out + use.err).find("s3cr3t"), std::string::npos);
        }
        QFile::remove(desk.settingsFile());
        EXPECT_EQ((config.out + config.err + copy.out + copy.err).find("s3cr3t"),
                  std::string::npos);
    }
    EXPECT_EQ(service.requestTimes().size(), 0);

    // Not a PostgreSQL address at all.
    const CliOutcome notServer = desk.run({"config", "--store", "/srv/share/lookups.sqlite3"});
    EXPECT_EQ(notServer.status, Failure);
    EXPECT_NE(notServer.err.find("must be a PostgreSQL address"), std::string::npos);

    // An address without a password is written; an empty one goes back to the local file.
    ASSERT_EQ(desk.run({"config", "--store", uri()}).status, AllFound);
    EXPECT_NE(desk.run({"store", "stats"}).out.find("store\t" + uri() + "\n"), std::string::npos);
    ASSERT_EQ(desk.run({"config", "--store", ""}).status, AllFound);
    const CliOutcome local = desk.run({"store", "stats"});
    EXPECT_TRUE(
        std::regex_search(local.out, std::regex("^store\t/[^\n]+/lookups\\.sqlite3\nsize\t")))
        << local.out;

    // Values that libpq checks only when it connects are refused when written.
    for (const char* option : {"sslmode=requir", "target_session_attrs=readwrite"}) {
        const CliOutcome wrong = desk.run({"config", "--store", uri() + "&" + option});
        EXPECT_EQ(wrong.status, Failure);
        EXPECT_NE(wrong.err.find(std::string("a value it does not know: ") + option),
                  std::string::npos)
            << wrong.err;
    }

    // Under an office-wide store, the local file leaves the office's shared quota: said.
    {
        QSettings office(home.officeSettingsFile(), QSettings::IniFormat);
        office.setValue("Store", cluster.uri());
    }
    const CliOutcome leaving = desk.run({"config", "--store", ""});
    EXPECT_EQ(leaving.status, AllFound);
    EXPECT_NE(leaving.err.find("instead of the office's store " + uri() +
                               ": the office's shared quota no longer counts its requests"),
              std::string::npos)
        << leaving.err;
}

TEST_F(ServerStoreTest, NewerSchemaAndForeignTablesAreLeftAlone)
{
    const RoutedLookupServer service(titleRoutes());
    const Desk desk(service);
    desk.setStore(cluster.uri());
    const struct {
        const char* tables;
        const char* message;
    } cases[] = {
        {"CREATE TABLE nifcheck_schema (version integer NOT NULL); "
         "INSERT INTO nifcheck_schema VALUES (99); "
         "CREATE TABLE nifcheck_answers (anything text); "
         "INSERT INTO nifcheck_answers VALUES ('kept')",
         "was written by a newer version of nifcheck (store version 99)"},
        {"CREATE TABLE nifcheck_answers (anything text); "
         "INSERT INTO nifcheck_answers VALUES ('kept')",
         "holds tables named nifcheck_... that nifcheck did not make"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tables);
        cluster.sql("DROP TABLE IF EXISTS nifcheck_schema, nifcheck_answers, nifcheck_requests");
        cluster.sql(QString::fromLatin1(c.tables) +
                    "; GRANT ALL ON ALL TABLES IN SCHEMA public TO desk");
        for (const CliOutcome& use :
             {desk.lookup({Numbers[0]}), desk.run({"store", "clear", "--ledger"})}) {
            EXPECT_EQ(use.status, Failure);
            EXPECT_NE(use.err.find(c.message), std::string::npos) << use.err;
        }
        EXPECT_EQ(cluster.sql("SELECT anything FROM nifcheck_answers").trimmed(), "kept");
        EXPECT_EQ(cluster.sql("SELECT to_regclass('nifcheck_requests') IS NULL").trimmed(), "t");
    }
    EXPECT_EQ(service.requestTimes().size(), 0);
}

TEST_F(ServerStoreTest, CopyTwiceDoublesNothingAndTheNewerAnswerStays)
{
    const RoutedLookupServer service(titleRoutes());
    const Desk desk(service);
    const std::vector<std::string> three(Numbers.begin(), Numbers.begin() + 3);
    const CliOutcome nothing = desk.run({"store", "copy", "--to", uri()});
    EXPECT_EQ(nothing.status, AllFound);
    EXPECT_TRUE(nothing.out.starts_with("Nothing copied: there is no local store at "))
        << nothing.out;

    // The desk's own file first: three answers, three requests in its ledger. Then the
    // office's server, which asks for the first number anew: its answer there is newer.
    ASSERT_EQ(desk.lookup(three).status, AllFound);
    desk.setStore(cluster.uri());
    ASSERT_EQ(desk.lookup({"--refresh", three[0]}).status, AllFound);
    const QString newer = cluster.sql("SELECT fetched FROM nifcheck_answers");

    EXPECT_EQ(desk.run({"store", "copy", "--to", uri()}).out,
              "Copied to " + uri() + ": 2 of 3 answers, 3 of 3 ledger entries\n");
    EXPECT_EQ(desk.run({"store", "copy", "--to", uri()}).out,
              "Copied to " + uri() + ": 0 of 3 answers, 0 of 3 ledger entries\n");
    EXPECT_EQ(rows("nifcheck_answers"), 3);
    EXPECT_EQ(rows("nifcheck_requests"), 4);
    EXPECT_EQ(cluster.sql(QStringLiteral("SELECT fetched FROM nifcheck_answers WHERE nif = '%1'")
                              .arg(QString::fromStdString(three[0]))),
              newer);

    // The copies serve the office: nothing more is asked.
    EXPECT_EQ(desk.lookup(three).out, titleLines(three));
    EXPECT_EQ(service.requestTimes().size(), 4);
}

// Runs that reach the same numbers at once pay for each once: on the server two desks, on
// the local file two runs of one user.
TEST_F(ServerStoreTest, RunsAtOnceAskForEachNumberOnce)
{
    const std::vector<std::string> first(Numbers.begin(), Numbers.begin() + 6);
    const std::vector<std::string> second(Numbers.begin() + 2, Numbers.end());
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "server" : "local file");
        const RoutedLookupServer service(titleRoutes(300ms));
        const Desk desk(service);
        const Desk other(service);
        if (onServer) {
            desk.setStore(cluster.uri());
            other.setStore(cluster.uri());
        }
        const Desk& secondDesk = onServer ? other : desk;
        auto firstRun = lookupAtOnce(desk, joined({"--jobs", "4"}, first));
        auto secondRun = lookupAtOnce(secondDesk, joined({"--jobs", "4"}, second));
        EXPECT_EQ(firstRun.get().out, titleLines(first));
        EXPECT_EQ(secondRun.get().out, titleLines(second));
        EXPECT_EQ(service.requestTimes().size(), Numbers.size());
        for (const std::string& number : Numbers)
            EXPECT_EQ(service.requestsFor(QByteArray::fromStdString(number)), 1) << number;
    }
}

// A desk whose wall clock is off keeps the office's quota by the service's clock: the
// server's clock dates the ledger. On the local file a run whose clock is behind finds the
// others' entries ahead, which count as made now.
TEST_F(ServerStoreTest, DesksWithClocksOffKeepTheQuota)
{
    const struct {
        const char* off;
        bool onServer;
    } cases[] = {{"-1h", true}, {"-3m", true},  {"+60", true},
                 {"+1h", true}, {"-3m", false}, {"-1h", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.off) + (c.onServer ? " on the server" : " on the local file"));
        const RoutedLookupServer service(titleRoutes());
        const Desk right(service);
        const Desk wrong(service);
        if (c.onServer) {
            right.setStore(cluster.uri());
            wrong.setStore(cluster.uri());
        }
        const Desk& offDesk = c.onServer ? wrong : right;
        const std::vector<std::string> firstHalf(Numbers.begin(), Numbers.begin() + 3);
        const std::vector<std::string> secondHalf(Numbers.begin() + 3, Numbers.begin() + 6);
        const std::vector<std::string> paced = {"--quota", "2/3s",       "--jobs",
                                                "2",       "--max-wait", "10s"};
        auto rightRun = lookupAtOnce(right, joined(paced, firstHalf));
        auto offRun = lookupAtOnce(offDesk, joined(paced, secondHalf), clockOff(c.off));
        EXPECT_EQ(rightRun.get().out, titleLines(firstHalf));
        const CliOutcome off = offRun.get();
        if (c.onServer) {
            EXPECT_EQ(off.out, titleLines(secondHalf));
            EXPECT_EQ(service.requestTimes().size(), 6u);
        } else {
            // Behind, it sees the other run's requests ahead: it asks less, here nothing
            // until its clock has passed them.
            EXPECT_TRUE(off.exited) << off.err;
            EXPECT_NE(off.out.find("quota reached"), std::string::npos) << off.out;
        }
        EXPECT_TRUE(keepsLimit(service.requestTimes(), 2, 3s));
    }
}

// A run killed while its request is under way leaves an entry that counts from when the
// request was sent: the next run asks within its short wait, not minutes later.
TEST_F(ServerStoreTest, KilledRunHoldsTheNextOneNoLonger)
{
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "server" : "local file");
        std::promise<void> released;
        QHash<QByteArray, Route> routes = titleRoutes();
        routes[QByteArray::fromStdString(Numbers[0])].heldUntil = released.get_future().share();
        const RoutedLookupServer service(routes);
        const Desk desk(service);
        if (onServer)
            desk.setStore(cluster.uri());

        std::atomic<int> pid = 0;
        auto killed = std::async(std::launch::async, [&] {
            CliRun options;
            options.started = [&pid](int started) { pid = started; };
            return desk.run({"lookup", "--quota", "1/2s", Numbers[0]}, options);
        });
        for (int i = 0; i < 500 && service.requestsFor(QByteArray::fromStdString(Numbers[0])) == 0;
             ++i)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(service.requestsFor(QByteArray::fromStdString(Numbers[0])), 1);
        ::kill(pid, SIGKILL);
        EXPECT_FALSE(killed.get().exited);
        released.set_value();

        CliRun next;
        next.arguments = {"lookup", "--quota", "1/2s", "--max-wait", "10s", Numbers[1]};
        next.deadline = 30s;
        const CliOutcome after = desk.run(next.arguments, next);
        EXPECT_EQ(after.status, AllFound) << after.out << after.err;
        EXPECT_EQ(after.out, titleLine(Numbers[1]));
        EXPECT_EQ(after.err, "");
    }
}

// An answer dated ahead of the clock (kept by a run whose clock ran ahead) is renewed.
TEST_F(ServerStoreTest, AnswerDatedAheadIsRenewed)
{
    const RoutedLookupServer service(titleRoutes());
    const Desk desk(service);
    for (const char* maxAge : {"30d", "0"}) {
        SCOPED_TRACE(maxAge);
        ASSERT_EQ(desk.lookup({"--refresh", Numbers[0]}, clockOff("+1h")).out,
                  titleLine(Numbers[0]));
        EXPECT_EQ(desk.lookup({"--max-age", maxAge, Numbers[0]}).out, titleLine(Numbers[0]));
    }
    EXPECT_EQ(service.requestsFor(QByteArray::fromStdString(Numbers[0])), 4);
    // Renewed, it is dated by the clock and used again.
    EXPECT_EQ(desk.lookup({Numbers[0]}).out, titleLine(Numbers[0]));
    EXPECT_EQ(service.requestsFor(QByteArray::fromStdString(Numbers[0])), 4);
}

// A store of the schema before runs and claims were kept, with answers and a ledger, is
// brought up to date in place where it is opened: its answers stay and serve.
TEST_F(ServerStoreTest, OlderStoresAreBroughtUpToDateInPlace)
{
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "server" : "local file");
        const RoutedLookupServer service(titleRoutes());
        const Desk desk(service);
        if (onServer)
            desk.setStore(cluster.uri());
        ASSERT_EQ(desk.lookup({"--quota", "5/min", Numbers[0]}).out, titleLine(Numbers[0]));
        // Back to the older schema, as that version left it.
        if (onServer) {
            cluster.sql("ALTER TABLE nifcheck_requests DROP COLUMN began, DROP COLUMN run; "
                        "DROP TABLE nifcheck_claims; UPDATE nifcheck_schema SET version = 1");
        } else {
            QProcess python;
            python.start("python3", {"-c",
                                     "import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "c.executescript('ALTER TABLE requests DROP COLUMN began; "
                                     "ALTER TABLE requests DROP COLUMN run; DROP TABLE claims; "
                                     "PRAGMA user_version = 1')\n",
                                     desk.localStore()});
            ASSERT_TRUE(python.waitForFinished(30'000));
            ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        }

        const CliOutcome again = desk.lookup({"--quota", "5/min", Numbers[0], Numbers[1]});
        EXPECT_EQ(again.out, titleLines({Numbers[0], Numbers[1]})) << again.err;
        EXPECT_EQ(service.requestTimes().size(), 2u);
        const CliOutcome stats = desk.run({"store", "stats"});
        EXPECT_NE(stats.out.find("\tminute 2\t"), std::string::npos) << stats.out;
    }
    EXPECT_EQ(cluster.sql("SELECT version FROM nifcheck_schema").trimmed(), "2");
}

} // namespace

} // namespace nifcheck
