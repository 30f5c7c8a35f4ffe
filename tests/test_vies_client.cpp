// The VIES client of the lookup module and the reading of its answers, against a VIES of
// our own on 127.0.0.1: the documented answers, every error code at each status it comes
// with, and answers that must not be taken for a verdict.
#include "lookup/api/ERESTException.h"
#include "lookup/vies/ViesAnswerReading.h"
#include "module/vies/ViesRestClient.h"
#include "tests/support/LoopbackVies.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Reply = LoopbackVies::Reply;
using Kind = ViesVerdict::Kind;

const QString Number = QStringLiteral("509442013");

ViesVerdict askOnce(const LoopbackVies& vies, const QString& number = Number,
                    const HttpSettings& http = {})
{
    ViesRestClient client(vies.base(), {}, http);
    const ServiceAnswer answer = client.ask(number);
    return readViesAnswer(number, answer.statusCode, answer.body);
}

TEST(ViesClient, SendsTheDocumentedRequestWithTheRequester)
{
    LoopbackVies vies;
    ViesRestClient client(vies.base() + u'/', QStringLiteral("500000000"), {});
    client.ask(Number);

    ASSERT_EQ(vies.requestBodies().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(vies.requestBodies().front()).object();
    EXPECT_EQ(body.value("countryCode").toString(), "PT");
    EXPECT_EQ(body.value("vatNumber").toString(), Number);
    EXPECT_EQ(body.value("requesterMemberStateCode").toString(), "PT");
    EXPECT_EQ(body.value("requesterNumber").toString(), "500000000");
}

TEST(ViesClient, ReadsARegisteredNumberWithItsProof)
{
    LoopbackVies vies({{Number.toUtf8(),
                        {Reply{200, LoopbackVies::registered("509442013", "PADARIA CENTRAL LDA",
                                                             "RUA NOVA 1\nLISBOA\n1000-001 LISBOA",
                                                             "WAPIAAAAZNgfuVoL")}}}});
    const ViesVerdict verdict = askOnce(vies);

    EXPECT_EQ(verdict.kind, Kind::Registered);
    EXPECT_EQ(verdict.name, "PADARIA CENTRAL LDA");
    EXPECT_EQ(verdict.address, "RUA NOVA 1\nLISBOA\n1000-001 LISBOA");
    EXPECT_EQ(verdict.consultationNumber, "WAPIAAAAZNgfuVoL");
    EXPECT_EQ(verdict.requestDate, QDateTime(QDate(2026, 12, 18), QTime(9, 15, 2, 123), Qt::UTC));
}

TEST(ViesClient, AnUnknownNameIsNoReasonToDoubtTheRegistration)
{
    LoopbackVies vies(
        {{Number.toUtf8(), {Reply{200, LoopbackVies::registered("509442013", "---", "---")}}}});
    const ViesVerdict verdict = askOnce(vies);

    EXPECT_EQ(verdict.kind, Kind::Registered);
    EXPECT_EQ(verdict.name, "");
    EXPECT_EQ(verdict.address, "");
}

TEST(ViesClient, NotRegisteredIsAVerdict)
{
    LoopbackVies vies({{Number.toUtf8(), {Reply{200, LoopbackVies::notRegistered("509442013")}}}});
    EXPECT_EQ(askOnce(vies).kind, Kind::NotRegistered);
}

TEST(ViesClient, EveryErrorCodeAtEveryStatusIsAFailureOfItsKind)
{
    const struct {
        const char* code;
        ViesFailureKind kind;
    } cases[] = {
        {"INVALID_INPUT", ViesFailureKind::Final},
        {"INVALID_REQUESTER_INFO", ViesFailureKind::Final},
        {"SERVICE_UNAVAILABLE", ViesFailureKind::Retryable},
        {"MS_UNAVAILABLE", ViesFailureKind::Retryable},
        {"TIMEOUT", ViesFailureKind::Retryable},
        {"GLOBAL_MAX_CONCURRENT_REQ", ViesFailureKind::Retryable},
        {"GLOBAL_MAX_CONCURRENT_REQ_TIME", ViesFailureKind::Retryable},
        {"MS_MAX_CONCURRENT_REQ", ViesFailureKind::Retryable},
        {"MS_MAX_CONCURRENT_REQ_TIME", ViesFailureKind::Retryable},
        {"VAT_BLOCKED", ViesFailureKind::Blocked},
        {"IP_BLOCKED", ViesFailureKind::Blocked},
        {"SOMETHING_NEW", ViesFailureKind::Final},
    };
    QHash<QByteArray, LoopbackVies::Route> routes;
    for (const int status : {200, 400, 500}) {
        for (const auto& entry : cases)
            routes[QByteArray::number(status) + entry.code] = {
                Reply{status, LoopbackVies::error(entry.code)}};
    }
    LoopbackVies vies(routes);
    ViesRestClient client(vies.base(), {}, {});
    for (const int status : {200, 400, 500}) {
        for (const auto& entry : cases) {
            SCOPED_TRACE(std::to_string(status) + ' ' + entry.code);
            const QString asked = QString::number(status) + QLatin1StringView(entry.code);
            const ServiceAnswer answer = client.ask(asked);
            const ViesVerdict verdict = readViesAnswer(asked, answer.statusCode, answer.body);
            EXPECT_EQ(verdict.kind, Kind::Failed);
            EXPECT_EQ(verdict.errorCode, entry.code);
            EXPECT_EQ(verdict.failure, entry.kind);
            EXPECT_TRUE(verdict.reason.endsWith(QStringLiteral("(%1)").arg(entry.code)));
        }
    }
    EXPECT_EQ(viesErrorReason(u"MS_UNAVAILABLE"),
              "Portugal's VAT register is not answering (MS_UNAVAILABLE)");
}

TEST(ViesClient, RefusesAnswersThatAreNotVerdictsForTheNumberAsked)
{
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"another number", {200, LoopbackVies::registered("500000000", "OUTRA LDA", "---")}},
        {"another country",
         {200, LoopbackVies::registered("509442013", "X", "---").replace("\"PT\"", "\"ES\"")}},
        {"invalid JSON", {200, R"({"valid":true,"vatNumber":"509442013")"}},
        {"not an object", {200, R"(["509442013",true])"}},
        {"no valid", {200, R"({"countryCode":"PT","vatNumber":"509442013"})"}},
        {"valid as text", {200, R"({"countryCode":"PT","vatNumber":"509442013","valid":"true"})"}},
        {"status 500 without a code", {500, LoopbackVies::registered("509442013", "X", "---")}},
        {"larger than a VIES answer",
         {200, LoopbackVies::registered("509442013", QByteArray(MaxViesAnswerBytes, 'A'), "---")}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        LoopbackVies vies({{Number.toUtf8(), {entry.reply}}});
        const ViesVerdict verdict = askOnce(vies);
        EXPECT_EQ(verdict.kind, Kind::Failed);
        EXPECT_EQ(verdict.errorCode, "");
        EXPECT_TRUE(verdict.reason.startsWith("the answer is not VIES's answer"))
            << verdict.reason.toStdString();
    }
}

TEST(ViesClient, AHugeOrSlowAnswerEndsTheExchange)
{
    LoopbackVies vies({
        {"509442013", {Reply{200, "{", 0ms, 17 * 1024 * 1024}}},
        {"500000000", {Reply{200, LoopbackVies::notRegistered("500000000"), 3s}}},
    });
    EXPECT_THROW(askOnce(vies), ERESTException);
    EXPECT_THROW(
        askOnce(vies, QStringLiteral("500000000"),
                HttpSettings{.connectTimeout = 1s, .exchangeTimeout = 1s, .trustedRootsFile = {}}),
        ERESTException);
}

TEST(ViesClient, AsksForTheRegistersStatus)
{
    LoopbackVies vies;
    ViesRestClient client(vies.base(), {}, {});
    const ServiceAnswer answer = client.askStatus();
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_TRUE(answer.body.contains(R"("countryCode":"PT","availability":"Available")"));
    EXPECT_EQ(vies.statusRequests(), 1);
}

} // namespace

} // namespace nifcheck
