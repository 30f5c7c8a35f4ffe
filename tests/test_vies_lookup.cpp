// The question to VIES for one number as both programs ask it: busy registers asked again
// after growing pauses within the longest wait and never read as not registered, blocks
// that end all asking, and verdicts kept in a real answer store as received.
#include "lookup/api/LookupService.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/vies/ViesLookup.h"
#include "tests/support/LoopbackVies.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Reply = LoopbackVies::Reply;
using Kind = ViesVerdict::Kind;

class ViesLookupTest : public testing::Test {
protected:
    ViesOutcome lookUp(const LoopbackVies& vies, ViesLookup& lookup, const QString& number)
    {
        const std::unique_ptr<ViesClient> client =
            LoadLookupService().createViesClient(vies.base(), {}, {});
        return lookup.lookUp(
            number, *client,
            [this](std::chrono::milliseconds pause) {
                pauses.push_back(pause);
                return true;
            },
            [this](const QString& message) { warnings.push_back(message); });
    }

    std::unique_ptr<AnswerStore> openStore()
    {
        return LoadLookupService().openAnswerStore(scratch.filePath("lookups.sqlite3"));
    }

    QTemporaryDir scratch;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<QString> warnings;
};

TEST_F(ViesLookupTest, ABusyRegisterIsAskedAgainAfterGrowingPauses)
{
    const Reply busy{200, LoopbackVies::error("MS_MAX_CONCURRENT_REQ")};
    const Reply down{500, LoopbackVies::error("MS_UNAVAILABLE")};
    LoopbackVies vies({
        {"509442013", {busy, down, Reply{200, LoopbackVies::notRegistered("509442013")}}},
        {"500000000", {down}},
    });
    ViesLookup lookup(vies.base(), nullptr, {.maxWait = 4s});

    EXPECT_EQ(lookUp(vies, lookup, "509442013").verdict.kind, Kind::NotRegistered);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1s, 2s}));

    pauses.clear();
    const ViesOutcome gaveUp = lookUp(vies, lookup, "500000000");
    EXPECT_EQ(gaveUp.verdict.kind, Kind::Failed);
    EXPECT_EQ(gaveUp.verdict.reason, "Portugal's VAT register is not answering (MS_UNAVAILABLE)");
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1s, 2s}));
    EXPECT_EQ(vies.requestsFor("500000000"), 3);
}

TEST_F(ViesLookupTest, ABlockStopsTheAskingAndAFinalErrorIsNotRetried)
{
    LoopbackVies vies({
        {"509442013", {Reply{400, LoopbackVies::error("INVALID_INPUT")}}},
        {"500000000", {Reply{200, LoopbackVies::error("IP_BLOCKED")}}},
    });
    ViesLookup lookup(vies.base(), nullptr, {});

    EXPECT_EQ(lookUp(vies, lookup, "509442013").verdict.errorCode, "INVALID_INPUT");
    EXPECT_EQ(lookUp(vies, lookup, "500000000").verdict.errorCode, "IP_BLOCKED");
    const ViesOutcome later = lookUp(vies, lookup, "123456789");
    EXPECT_EQ(later.verdict.kind, Kind::Failed);
    EXPECT_TRUE(later.verdict.reason.contains("IP_BLOCKED"));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(vies.requestsFor(), 2);
}

TEST_F(ViesLookupTest, AVerdictIsKeptAsReceivedAndAFailureNever)
{
    const QByteArray answer =
        LoopbackVies::registered("509442013", "PADARIA CENTRAL LDA", "---", "WAPIAAAAZNgfuVoL");
    LoopbackVies vies({{"509442013", {Reply{200, answer}}},
                       {"500000000", {Reply{200, LoopbackVies::error("INVALID_INPUT")}}}});
    const std::unique_ptr<AnswerStore> store = openStore();
    ViesLookup lookup(vies.base(), store.get(), {});

    EXPECT_FALSE(lookUp(vies, lookup, "509442013").fromStore);
    const std::optional<StoredAnswer> kept = store->answer(vies.base(), "509442013");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, answer);
    EXPECT_EQ(kept->contentType, "application/json");

    const ViesOutcome again = lookUp(vies, lookup, "509442013");
    EXPECT_TRUE(again.fromStore);
    EXPECT_EQ(again.verdict.consultationNumber, "WAPIAAAAZNgfuVoL");
    EXPECT_EQ(vies.requestsFor("509442013"), 1);

    lookUp(vies, lookup, "500000000");
    EXPECT_FALSE(store->answer(vies.base(), "500000000"));

    ViesLookup refreshing(vies.base(), store.get(), {.refresh = true});
    EXPECT_FALSE(lookUp(vies, refreshing, "509442013").fromStore);
    ViesLookup offline(vies.base(), store.get(), {.maxAge = 0ms, .offline = true});
    EXPECT_EQ(lookUp(vies, offline, "509442013").verdict.kind, Kind::Failed);
    EXPECT_EQ(vies.requestsFor("509442013"), 2);
    EXPECT_TRUE(warnings.empty());
}

} // namespace

} // namespace nifcheck
