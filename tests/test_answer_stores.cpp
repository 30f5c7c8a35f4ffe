// The promises of the answer store and ledger, held alike by the local SQLite file and by
// the store on a PostgreSQL server (a throwaway cluster of the test's own): the same cases
// run against each.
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
const QDateTime Latest = QDateTime::fromString(QStringLiteral("9999-12-31T23:59:59Z"), Qt::ISODate);

QDateTime at(std::chrono::milliseconds offset)
{
    return T0.addMSecs(offset.count());
}

// A place for a store that lives as long as the test, and the store opened there.
class StorePlace {
public:
    virtual ~StorePlace() = default;
    virtual std::unique_ptr<AnswerStore> open() = 0;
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

private:
    PostgresCluster cluster_;
};

using PlaceMaker = std::function<std::unique_ptr<StorePlace>()>;

class AnswerStoreTest : public testing::TestWithParam<PlaceMaker> {
protected:
    AnswerStoreTest() : place_(GetParam()()), store_(place_->open()) {}

    AnswerStore& store() { return *store_; }

private:
    std::unique_ptr<StorePlace> place_;
    std::unique_ptr<AnswerStore> store_;
};

TEST_P(AnswerStoreTest, AnswersAreKeptAsReceivedAndReplaced)
{
    const QByteArray bytes("{\"a\":\"\xff\x00\xc3\xa9\"}", 12); // not UTF-8, a NUL inside
    const StoredAnswer first{at(1234ms), QStringLiteral("application/json; charset=latin1"), bytes};
    store().keep(Service, "123456789", first);
    const std::optional<StoredAnswer> kept = store().answer(Service, "123456789");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fetched, first.fetched);
    EXPECT_EQ(kept->contentType, first.contentType);
    EXPECT_EQ(kept->body, bytes);
    EXPECT_FALSE(store().answer(Service + "/", "123456789"));
    EXPECT_FALSE(store().answer(Service, "500000000"));

    store().keep(Service, "123456789", StoredAnswer{at(1s), "text/plain", "later"});
    EXPECT_EQ(store().answer(Service, "123456789")->body, "later");
    EXPECT_EQ(store().answer(Service, "123456789")->fetched, at(1s));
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
    EXPECT_EQ(kept[numbers[0]].fetched, at(1s));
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
    const LedgerReservation first = store().reserveRequest(Service, Key, limits, at(0s));
    const LedgerReservation second = store().reserveRequest(Service, Key, limits, at(1s));
    ASSERT_TRUE(first.entry);
    ASSERT_TRUE(second.entry);
    EXPECT_NE(*first.entry, *second.entry);

    const LedgerReservation third = store().reserveRequest(Service, Key, limits, at(2s));
    EXPECT_FALSE(third.entry);
    EXPECT_EQ(third.nextAllowed, at(12s)) << "both under way count as made now";
    // Another key or service has a ledger of its own.
    EXPECT_TRUE(
        store().reserveRequest(Service, QString(Key).replace('a', 'c'), limits, at(2s)).entry);
    EXPECT_TRUE(store().reserveRequest(Service + ":8080", Key, limits, at(2s)).entry);

    store().requestEnded(*first.entry, at(3s));
    store().requestEnded(*second.entry, at(4s));
    EXPECT_EQ(store().nextAllowed(Service, Key, limits, at(5s)), at(13s));
    EXPECT_FALSE(store().reserveRequest(Service, Key, limits, at(12'999ms)).entry);
    EXPECT_TRUE(store().reserveRequest(Service, Key, limits, at(13s)).entry);
}

// A reservation drops old entries of its own service and key only: a quota of one request
// every 60 days on one key keeps its entry while other keys and services with short
// quotas reserve meanwhile.
TEST_P(AnswerStoreTest, OldEntriesGoByTheQuotaOfTheirOwnServiceAndKey)
{
    const QList<RequestLimit> everySixtyDays = {{1, 60 * 24h}};
    const LedgerReservation first = store().reserveRequest(Service, Key, everySixtyDays, at(0s));
    ASSERT_TRUE(first.entry);
    store().requestEnded(*first.entry, at(1s));

    const QList<RequestLimit> oneAMinute = {{1, 1min}};
    ASSERT_TRUE(
        store()
            .reserveRequest(Service, QString(Key).replace('a', 'c'), oneAMinute, at(40 * 24h))
            .entry);
    ASSERT_TRUE(store().reserveRequest(Service + ":8080", Key, oneAMinute, at(40 * 24h)).entry);

    EXPECT_EQ(store().nextAllowed(Service, Key, everySixtyDays, at(40 * 24h)), at(60 * 24h + 1s));
    EXPECT_EQ(store().ledger().size(), 3);
}

TEST_P(AnswerStoreTest, WrongClocksAndFarTimesAreHeldInBounds)
{
    // An entry written by a clock a day ahead counts as made now, not for a day.
    store().addToLedger({LedgerEntry{Service, Key, at(24h)}});
    const QList<RequestLimit> oneAMinute = {{1, 1min}};
    EXPECT_EQ(store().reserveRequest(Service, Key, oneAMinute, at(0s)).nextAllowed, at(1min));

    // Periods and times beyond the year 9999 end there.
    const QList<RequestLimit> forAges = {
        {1, std::chrono::milliseconds(1'000'000'000) * 30 * 24 * 3600}};
    EXPECT_EQ(store().nextAllowed(Service, Key, forAges, at(0s)), Latest);
    const LedgerReservation far =
        store().reserveRequest(Service + "/far", Key, oneAMinute, Latest.addYears(5));
    ASSERT_TRUE(far.entry);
    EXPECT_EQ(store().nextAllowed(Service + "/far", Key, oneAMinute, Latest), Latest);
}

TEST_P(AnswerStoreTest, StatsForgetAndClear)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const char* number : {"123456789", "500000000"})
        store().keep(Service, number, StoredAnswer{now.addSecs(-7200), "application/json", "{}"});
    store().keep(Service + ":8080", "123456789", StoredAnswer{now, "application/json", "{}"});
    store().addToLedger({LedgerEntry{Service, Key, now.addSecs(-30)},
                         LedgerEntry{Service, Key, now.addSecs(-1800)},
                         LedgerEntry{Service + ":8080", Key, now.addDays(-2)}});

    const StoreStats stats = store().stats(now);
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
    EXPECT_EQ(store().stats(now).answers, 1);
    store().clear(false);
    EXPECT_EQ(store().stats(now).answers, 0);
    EXPECT_EQ(store().stats(now).services.size(), 2);
    store().clear(true);
    EXPECT_TRUE(store().stats(now).services.isEmpty());
}

// What a copy from another store relies on: the newer answer wins, and entries already in
// the ledger, one by one, are not added again.
TEST_P(AnswerStoreTest, KeepNewerAndAddToLedgerCountNothingTwice)
{
    store().keep(Service, "123456789", StoredAnswer{at(10s), "application/json", "kept"});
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

INSTANTIATE_TEST_SUITE_P(
    Stores, AnswerStoreTest,
    testing::Values(PlaceMaker([] { return std::unique_ptr<StorePlace>(new LocalFile); }),
                    PlaceMaker([] { return std::unique_ptr<StorePlace>(new Server); })),
    [](const testing::TestParamInfo<PlaceMaker>& info) {
        return info.index == 0 ? "LocalFile" : "Server";
    });

} // namespace

} // namespace nifcheck
