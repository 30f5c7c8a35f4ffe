// The promises of the answer store and ledger, held alike by the local SQLite file and by
// the store on a PostgreSQL server (a throwaway cluster of the test's own): the same cases
// run against each.
#include "lookup/api/StoreError.h"
#include "module/store/PostgresAnswerStore.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/PostgresCluster.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

const QString Service = QStringLiteral("http://lookup.example");
const QString Key = QStringLiteral("ab").repeated(32);
const QDateTime T0 = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);

QDateTime at(std::chrono::milliseconds offset)
{
    return T0.addMSecs(offset.count());
}

// A place for a store that lives as long as the test, and the store opened there.
class StorePlace {
public:
    virtual ~StorePlace() = default;
    virtual std::unique_ptr<AnswerStore> open() = 0;
    // The store as another run opens it; none where this process cannot be another run.
    virtual std::unique_ptr<AnswerStore> openAnother() { return nullptr; }
};

class LocalFile : public StorePlace {
public:
    std::unique_ptr<AnswerStore> open() override
    {
        return std::make_unique<SqliteAnswerStore>(folder_.filePath("lookups.sqlite3"));
    }

private:
    QTemporaryDir folder_;
};

class Server : public StorePlace {
public:
    std::unique_ptr<AnswerStore> open() override
    {
        return std::make_unique<PostgresAnswerStore>(cluster_.uri());
    }
    std::unique_ptr<AnswerStore> openAnother() override { return open(); }

private:
    PostgresCluster cluster_;
};

using PlaceMaker = std::function<std::unique_ptr<StorePlace>()>;

class AnswerStoreTest : public testing::TestWithParam<PlaceMaker> {
protected:
    AnswerStoreTest() : place_(GetParam()()), store_(place_->open()) {}

    AnswerStore& store() { return *store_; }
    // The same store as another run sees it: another connection to the server; on the
    // local file, where a run is a process, this one made to look like another.
    std::unique_ptr<AnswerStore> openAnother() { return place_->openAnother(); }

private:
    std::unique_ptr<StorePlace> place_;
    std::unique_ptr<AnswerStore> store_;
};

TEST_P(AnswerStoreTest, AnswersAreKeptAsReceivedAndDatedByTheStoresClock)
{
    const QByteArray bytes("{\"a\":\"\xff\x00\xc3\xa9\"}", 12); // not UTF-8, a NUL inside
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The caller's time is not the store's: a clock an hour off dates nothing.
    const StoredAnswer first{before.addSecs(-3600), "application/json; charset=latin1", bytes};
    store().keep(Service, "123456789", first);
    const std::optional<StoredAnswer> kept = store().answer(Service, "123456789");
    ASSERT_TRUE(kept);
    EXPECT_LE(before.msecsTo(kept->fetched), 2000);
    EXPECT_GE(before.msecsTo(kept->fetched), 0);
    EXPECT_GE(kept->age.count(), 0);
    EXPECT_LT(kept->age, 2s);
    EXPECT_EQ(kept->contentType, first.contentType);
    EXPECT_EQ(kept->body, bytes);
    EXPECT_FALSE(store().answer(Service + "/", "123456789"));
    EXPECT_FALSE(store().answer(Service, "500000000"));

    store().keep(Service, "123456789", StoredAnswer{first.fetched, "text/plain", "later"});
    EXPECT_EQ(store().answer(Service, "123456789")->body, "later");

    // One dated ahead of the store's clock (kept by a copy) says so by its age.
    store().keepNewer(
        {{Service, "500000000", StoredAnswer{before.addSecs(3600), "text/plain", "x"}}});
    EXPECT_LT(store().answer(Service, "500000000")->age, -3500s);
}

// Many numbers in one read: only those kept for the service, no answer over the size asked for,
// and numbers with the characters that a list's encoding could trip on.
TEST_P(AnswerStoreTest, AnswersOfManyNumbersAreReadAtOnce)
{
    const QStringList numbers = {"123456789", "5\"a,b{c}\\", "é 1", "500000000", "999999990"};
    store().keep(Service, numbers[0], StoredAnswer{at(1s), "application/json", "one"});
    store().keep(Service, numbers[1], StoredAnswer{at(2s), "text/plain", QByteArray("t\0o", 3)});
    store().keep(Service, numbers[2], StoredAnswer{at(3s), "text/plain", "three"});
    store().keep(Service, numbers[3], StoredAnswer{at(4s), "text/plain", "four bytes over"});
    store().keep(Service + "/", numbers[4], StoredAnswer{at(5s), "text/plain", "other"});

    const QHash<QString, StoredAnswer> kept =
        store().answers(Service, numbers + QStringList{numbers[0], "111111111"}, 5);
    EXPECT_EQ(kept.size(), 3);
    ASSERT_TRUE(kept.contains(numbers[0]));
    // Dated by the store's clock as it was kept, its age with it.
    EXPECT_GE(kept[numbers[0]].age.count(), 0);
    EXPECT_LT(kept[numbers[0]].age, 5s);
    EXPECT_EQ(kept[numbers[0]].contentType, "application/json");
    EXPECT_EQ(kept[numbers[0]].body, "one");
    EXPECT_EQ(kept.value(numbers[1]).body, QByteArray("t\0o", 3));
    EXPECT_EQ(kept.value(numbers[2]).body, "three") << "five bytes: at the size asked for";
    EXPECT_FALSE(kept.contains(numbers[3])) << "over the size: read on its own";
    EXPECT_TRUE(store().answers(Service, {}, 5).isEmpty());
}

// Two requests per 10 seconds: a request counts as now while under way, and from the end
// of its exchange once that is written.
TEST_P(AnswerStoreTest, ReservationsKeepTheLimitByTheEndsOfTheExchanges)
{
    const QList<RequestLimit> limits = {{2, 10s}};
    const LedgerReservation first = store().reserveRequest(Service, Key, limits);
    const LedgerReservation second = store().reserveRequest(Service, Key, limits);
    ASSERT_TRUE(first.entry);
    ASSERT_TRUE(second.entry);
    EXPECT_NE(*first.entry, *second.entry);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const LedgerReservation third = store().reserveRequest(Service, Key, limits);
    EXPECT_FALSE(third.entry);
    EXPECT_TRUE(third.afterRequestUnderWay);
    EXPECT_NEAR(now.msecsTo(third.nextAllowed), 10'000, 2000) << "under way counts as made now";
    // Another key or service has a ledger of its own.
    EXPECT_TRUE(store().reserveRequest(Service, QString(Key).replace('a', 'c'), limits).entry);
    EXPECT_TRUE(store().reserveRequest(Service + ":8080", Key, limits).entry);

    store().requestEnded(*first.entry);
    store().requestEnded(*second.entry);
    const LedgerReservation fourth = store().reserveRequest(Service, Key, limits);
    EXPECT_FALSE(fourth.entry);
    EXPECT_FALSE(fourth.afterRequestUnderWay) << "both ended: the time is known";
    EXPECT_NEAR(now.msecsTo(fourth.nextAllowed), 10'000, 2000);
    EXPECT_LE(std::abs(store().nextAllowed(Service, Key, limits).msecsTo(fourth.nextAllowed)), 100);

    // A reservation whose request was not sent is given back.
    store().giveBack(*store().reserveRequest(Service, Key, {{3, 10s}}).entry);
    EXPECT_TRUE(store().reserveRequest(Service, Key, {{3, 10s}}).entry);
    EXPECT_FALSE(store().reserveRequest(Service, Key, {{3, 10s}}).entry);
}

// Entries dated ahead of the store's clock (written by a wrong clock) count as made now
// until the clock reaches them, and keep their time; no time overflows.
TEST_P(AnswerStoreTest, EntriesAheadCountAsNowAndKeepTheirTime)
{
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600).toUTC();
    store().addToLedger({LedgerEntry{Service, Key, ahead}});
    const QList<RequestLimit> oneAMinute = {{1, 1min}};
    const LedgerReservation refused = store().reserveRequest(Service, Key, oneAMinute);
    EXPECT_FALSE(refused.entry);
    EXPECT_EQ(refused.nextAllowed.secsTo(ahead.addSecs(60)), 0);
    EXPECT_FALSE(refused.afterRequestUnderWay);
    EXPECT_EQ(store().ledger().value(0).sent, ahead);

    // Periods and times beyond the year 9999 end there.
    const QList<RequestLimit> forAges = {
        {1, std::chrono::milliseconds(1'000'000'000) * 30 * 24 * 3600}};
    EXPECT_EQ(store().nextAllowed(Service, Key, forAges).date().year(), 9999);
}

// A number claimed by one run is held against another until the answer is kept or the claim
// is let go; an answer younger than asked comes instead of a claim.
TEST_P(AnswerStoreTest, ClaimsHoldANumberForOneRun)
{
    const std::unique_ptr<AnswerStore> otherRun = openAnother();
    if (!otherRun)
        GTEST_SKIP() << "a run of the local file is a process: two desks at once show it";
    EXPECT_TRUE(store().claimNumber(Service, "123456789", 1h).claimed());
    EXPECT_TRUE(store().claimNumber(Service, "123456789", 1h).claimed()) << "its own again";
    const NumberClaim held = otherRun->claimNumber(Service, "123456789", 1h);
    EXPECT_TRUE(held.heldElsewhere);
    EXPECT_FALSE(held.answer);
    EXPECT_TRUE(otherRun->claimNumber(Service, "500000000", 1h).claimed());

    store().keep(Service, "123456789", StoredAnswer{{}, "application/json", "kept"});
    const NumberClaim answered = otherRun->claimNumber(Service, "123456789", 1h);
    ASSERT_TRUE(answered.answer);
    EXPECT_EQ(answered.answer->body, "kept");
    // Too old for the one asking: the claim is still held until it is let go.
    EXPECT_TRUE(otherRun->claimNumber(Service, "123456789", 0ms).heldElsewhere);
    store().releaseClaim(Service, "123456789");
    EXPECT_TRUE(otherRun->claimNumber(Service, "123456789", 0ms).claimed());
}

TEST_P(AnswerStoreTest, StatsForgetAndClear)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    store().keepNewer(
        {{Service, "123456789", StoredAnswer{now.addSecs(-7200), "application/json", "{}"}},
         {Service, "500000000", StoredAnswer{now.addSecs(-7200), "application/json", "{}"}},
         {Service + ":8080", "123456789", StoredAnswer{now, "application/json", "{}"}}});
    store().addToLedger({LedgerEntry{Service, Key, now.addSecs(-30)},
                         LedgerEntry{Service, Key, now.addSecs(-1800)},
                         LedgerEntry{Service + ":8080", Key, now.addDays(-2)}});

    const StoreStats stats = store().stats();
    EXPECT_EQ(stats.answers, 3);
    EXPECT_EQ(stats.oldest, now.addSecs(-7200));
    EXPECT_EQ(stats.newest, now);
    ASSERT_EQ(stats.services.size(), 2);
    EXPECT_EQ(stats.services[0].service, Service);
    EXPECT_EQ(stats.services[0].lastMinute, 1);
    EXPECT_EQ(stats.services[0].lastHour, 2);
    EXPECT_EQ(stats.services[1].lastDay, 0);
    EXPECT_EQ(stats.services[1].lastMonth, 1);

    EXPECT_EQ(store().forget({"123456789", "100000010"}), 2);
    EXPECT_EQ(store().stats().answers, 1);
    store().clear(false);
    EXPECT_EQ(store().stats().answers, 0);
    EXPECT_EQ(store().stats().services.size(), 2);
    store().clear(true);
    EXPECT_TRUE(store().stats().services.isEmpty());
}

// What a copy from another store relies on: the newer answer wins, and entries already in
// the ledger, one by one, are not added again.
TEST_P(AnswerStoreTest, KeepNewerAndAddToLedgerCountNothingTwice)
{
    store().keepNewer({{Service, "123456789", StoredAnswer{at(10s), "application/json", "kept"}}});
    const QList<KeptAnswer> answers = {
        {Service, "123456789", StoredAnswer{at(5s), "application/json", "older"}},
        {Service, "123456789", StoredAnswer{at(10s), "application/json", "as new"}},
        {Service, "500000000", StoredAnswer{at(1s), "application/json", "new"}},
    };
    EXPECT_EQ(store().keepNewer(answers), 1);
    EXPECT_EQ(store().answer(Service, "123456789")->body, "kept");
    EXPECT_EQ(
        store().keepNewer({{Service, "123456789", StoredAnswer{at(11s), "text/plain", "newer"}}}),
        1);
    EXPECT_EQ(store().answer(Service, "123456789")->body, "newer");

    const QList<LedgerEntry> entries = {LedgerEntry{Service, Key, at(1s)},
                                        LedgerEntry{Service, Key, at(1s)},
                                        LedgerEntry{Service, Key, at(2s)}};
    EXPECT_EQ(store().addToLedger(entries), 3);
    EXPECT_EQ(store().addToLedger(entries), 0);
    EXPECT_EQ(store().addToLedger(entries + QList{LedgerEntry{Service, Key, at(1s)}}), 1);
    EXPECT_EQ(store().ledger().size(), 4);

    QStringList numbers;
    store().eachAnswer([&](const KeptAnswer& answer) { numbers.append(answer.number); });
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({"123456789", "500000000"}));
}

// What the service said the key has left: a spent period holds back the next request after
// the latest one in the ledger, without any limit; another key, a count above 0 or paid
// requests left do not.
TEST_P(AnswerStoreTest, SpentPeriodHoldsBackTheNextRequestWithoutLimits)
{
    const QString otherKey = QString(Key).replace('a', 'c');
    const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-30);
    store().addToLedger({LedgerEntry{Service, Key, last}});
    const CreditsLeft minuteSpent{.minute = 0, .hour = 8, .day = 63, .month = 869, .paid = 0};
    store().keepCredits(Service, Key, minuteSpent);
    // Times by the store's clock, read at different moments: equal within a second or two.
    const auto near = [](const QDateTime& time, const QDateTime& expected) {
        return std::abs(time.msecsTo(expected)) < 2000;
    };

    EXPECT_FALSE(store().reserveRequest(Service, Key, {}).entry);
    EXPECT_TRUE(near(store().nextAllowed(Service, Key, {}), last.addSecs(60)));
    EXPECT_TRUE(near(store().nextAllowed(Service, Key, {{10, 1s}}), last.addSecs(60)));
    EXPECT_TRUE(near(store().nextAllowed(Service, otherKey, {}), QDateTime::currentDateTimeUtc()));

    const struct {
        CreditsLeft left;
        QDateTime next;
    } cases[] = {
        {CreditsLeft{.hour = 0}, last.addSecs(3600)},
        {CreditsLeft{.minute = 0, .day = 0}, last.addDays(1)},
        {CreditsLeft{.month = 0}, last.addDays(30)},
        {CreditsLeft{.minute = 1, .hour = 8}, QDateTime::currentDateTimeUtc()},
        {CreditsLeft{.minute = 0, .paid = 3}, QDateTime::currentDateTimeUtc()},
    };
    for (const auto& c : cases) {
        store().keepCredits(Service, Key, c.left);
        EXPECT_TRUE(near(store().nextAllowed(Service, Key, {}), c.next))
            << store().nextAllowed(Service, Key, {}).toString(Qt::ISODateWithMs).toStdString();
    }

    store().keepCredits(Service, Key, minuteSpent);
    const StoreStats stats = store().stats();
    ASSERT_EQ(stats.credits.size(), 1);
    EXPECT_EQ(stats.credits[0].service, Service);
    EXPECT_EQ(stats.credits[0].keyHash, Key);
    EXPECT_EQ(stats.credits[0].left.minute, 0);
    EXPECT_EQ(stats.credits[0].left.month, 869);
    EXPECT_LE(stats.credits[0].left.said.secsTo(QDateTime::currentDateTimeUtc()), 60);
    store().clear(false);
    EXPECT_EQ(store().stats().credits.size(), 1);
    store().clear(true);
    EXPECT_TRUE(store().stats().credits.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, AnswerStoreTest,
    testing::Values(PlaceMaker([] { return std::unique_ptr<StorePlace>(new LocalFile); }),
                    PlaceMaker([] { return std::unique_ptr<StorePlace>(new Server); })),
    [](const testing::TestParamInfo<PlaceMaker>& info) {
        return info.index == 0 ? "LocalFile" : "Server";
    });

// The local file holds the answers that came back while a store server could not be reached,
// per server, until they are released; an answer kept again meanwhile stays held.
TEST(LocalFileHoldsAnswers, ForAServerUntilReleased)
{
    QTemporaryDir folder;
    SqliteAnswerStore file(folder.filePath("lookups.sqlite3"));
    const QString server = QStringLiteral("postgresql://desk@db.example/nifcheck");
    const KeptAnswer first{Service, "123456789", StoredAnswer{at(1s), "application/json", "a"}};
    const KeptAnswer second{Service, "500000000", StoredAnswer{at(2s), "application/json", "b"}};
    file.holdForServer(server, first);
    file.holdForServer(server, second);
    EXPECT_EQ(file.answer(Service, "123456789")->body, "a");
    EXPECT_EQ(file.heldForServer(server).size(), 2);
    EXPECT_TRUE(file.heldForServer(server + "2").isEmpty());

    const KeptAnswer newer{Service, "500000000", StoredAnswer{at(3s), "application/json", "c"}};
    file.holdForServer(server, newer);
    file.releaseHeld(server, {first, second});
    const QList<KeptAnswer> held = file.heldForServer(server);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].answer.body, "c");
    EXPECT_EQ(held[0].answer.fetched, at(3s));

    PostgresCluster cluster;
    PostgresAnswerStore office(cluster.uri());
    EXPECT_THROW(office.holdForServer(server, first), StoreError);
    EXPECT_TRUE(office.heldForServer(server).isEmpty());
}

} // namespace

} // namespace nifcheck
