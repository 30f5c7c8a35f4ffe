// Redirects of the lookup request, followed by the layer itself against a real
// server on 127.0.0.1: the limit, address resolution, schemes and the time budget.
#include "tests/support/test_http_fixture.h"

#include <gmock/gmock.h>

namespace nifcheck {

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

QByteArray redirect(int status, const QByteArray& location, const QByteArray& moreHeaders = {})
{
    return LoopbackServer::response("HTTP/1.1 " + QByteArray::number(status) +
                                        " Moved\r\nLocation: " + location + "\r\n" + moreHeaders,
                                    "moved");
}

QByteArray finalAnswer()
{
    return LoopbackServer::response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                    R"({"records":[]})");
}

class RedirectTest : public HttpFixture {};

TEST_F(RedirectTest, FollowsFiveRedirectsEachResolvedAgainstTheAddressJustRequested)
{
    LoopbackServer elsewhere({{finalAnswer()}});
    LoopbackServer server({{redirect(301, "/dir/sub/one")},
                           {redirect(302, "two?x=1")},
                           {redirect(303, "../three")},
                           {redirect(307, "?only=query")},
                           {redirect(308, "//127.0.0.1:" + QByteArray::number(elsewhere.port()) +
                                              "/five#fragment")}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Content(), u"{\"records\":[]}"_qs);
    EXPECT_THAT(requestLines(server),
                ElementsAre("GET /?json=1&q=123456789&key=<key> HTTP/1.1",
                            "GET /dir/sub/one HTTP/1.1", "GET /dir/sub/two?x=1 HTTP/1.1",
                            "GET /dir/three HTTP/1.1", "GET /dir/three?only=query HTTP/1.1"));
    EXPECT_THAT(requestLines(elsewhere), ElementsAre("GET /five HTTP/1.1"));
}

TEST_F(RedirectTest, FailsOnTheSixthRedirectWithoutFollowingIt)
{
    LoopbackServer server({{redirect(302, "/again")}}, LoopbackServer::WhenDone::RepeatLast);
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), "REST request failed: Maximum number of redirections (5) exceeded");
    EXPECT_EQ(server.requests().size(), 6);
    EXPECT_EQ(response.StatusCode(), 0);
}

class RedirectStatusTest : public HttpFixture, public testing::WithParamInterface<int> {};

TEST_P(RedirectStatusTest, FollowsTheLocationOfEveryRedirectStatus)
{
    LoopbackServer server({{redirect(GetParam(), "/next")}, {finalAnswer()}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_THAT(requestLines(server),
                ElementsAre("GET /?json=1&q=123456789&key=<key> HTTP/1.1", "GET /next HTTP/1.1"));
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectStatusTest,
                         testing::Values(300, 301, 302, 303, 304, 305, 306, 307, 308));

class RedirectSchemeTest : public HttpFixture, public testing::WithParamInterface<const char*> {};

TEST_P(RedirectSchemeTest, RefusesALocationThatIsNoHttpAddress)
{
    LoopbackServer server({{redirect(302, GetParam())}, {finalAnswer()}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), "REST request failed: Invalid URL");
    EXPECT_EQ(server.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Locations, RedirectSchemeTest,
                         testing::Values("file:///etc/passwd", "FILE:///etc/hostname",
                                         "ftp://127.0.0.1/x", "data:text/plain,hi",
                                         "gopher://127.0.0.1/", "javascript:alert(1)", "http://",
                                         "http://:80/x", "http://127.0.0.1:99999/"));

TEST_F(RedirectTest, SendsTheSameHeadersAgainAndNoCredentials)
{
    LoopbackServer elsewhere({{finalAnswer()}});
    LoopbackServer server({{redirect(
        302, "http://user:secret@127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/target",
        "Set-Cookie: hop=1; Path=/\r\n")}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    const std::string host = "127.0.0.1:" + std::to_string(elsewhere.port());
    EXPECT_THAT(requests(elsewhere),
                ElementsAre("GET /target HTTP/1.1\r\n"
                            "Host: " +
                            host +
                            "\r\n"
                            "Cookie: hop=1\r\n"
                            "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"
                            "Accept-Charset: UTF-8, *;q=0.8\r\n"
                            "User-Agent: " +
                            str(TRESTClient::UserAgent()) +
                            "\r\n"
                            "\r\n"));
    // The address that was requested is the one of the lookup.
    EXPECT_THAT(masked(response.FullRequestURI().toUtf8()), HasSubstr("&key=<key>"));
}

TEST_F(RedirectTest, TheTimeLimitCoversTheWholeChain)
{
    using namespace std::chrono_literals;
    const LoopbackServer::Answer slowRedirect{.bytes = redirect(302, "/slow"), .pause = 150ms};
    LoopbackServer server({slowRedirect}, LoopbackServer::WhenDone::RepeatLast);
    HttpSettings settings = shortTimeouts();
    settings.exchangeTimeout = 400ms; // longer than any one hop, shorter than five
    TRESTClient client(settings);
    aim(client, server.url());

    EXPECT_EQ(execute(client),
              "REST request failed: Execution of request terminated with unknown error");
    EXPECT_LT(server.requests().size(), 5);
}

} // namespace

} // namespace nifcheck
