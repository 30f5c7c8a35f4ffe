// The lookup request against a real server on 127.0.0.1: the request on the wire,
// the stored answer, cookies, and the failures of the exchange.
#include "tests/support/test_http_fixture.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace nifcheck {

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Answer = LoopbackServer::Answer;

const QByteArray JsonBody = R"({"records":{"123456789":{"title":"Empresa"}}})";

QByteArray jsonAnswer()
{
    return LoopbackServer::response(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n", JsonBody);
}

class HttpRequestTest : public HttpFixture {};

TEST_F(HttpRequestTest, SendsExactlyTheLookupRequestAndStoresTheAnswer)
{
    LoopbackServer server(
        {{LoopbackServer::response("HTTP/1.1 200 OK\r\n"
                                   "Content-Type: application/json; charset=utf-8\r\n"
                                   "Server: lookup-test\r\n"
                                   "X-Part: a\r\n"
                                   "Set-Cookie: s=1\r\n"
                                   "x-part: b\r\n",
                                   JsonBody)}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);

    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_THAT(requests(server),
                ElementsAre("GET /?json=1&q=123456789&key=<key> HTTP/1.1\r\n"
                            "Host: " +
                            host +
                            "\r\n"
                            "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"
                            "Accept-Charset: UTF-8, *;q=0.8\r\n"
                            "User-Agent: " +
                            str(TRESTClient::UserAgent()) +
                            "\r\n"
                            "\r\n"));
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(str(response.StatusText()), "OK");
    EXPECT_EQ(str(response.ContentType()), "application/json");
    EXPECT_EQ(str(response.Server()), "lookup-test");
    EXPECT_EQ(response.Headers(),
              QStringList({"Content-Type=application/json; charset=utf-8", "Server=lookup-test",
                           "X-Part=a, b", "Content-Length=" + QString::number(JsonBody.size())}));
    EXPECT_EQ(masked(response.FullRequestURI().toUtf8()),
              server.url().toStdString() + "/?json=1&q=123456789&key=<key>");
    EXPECT_EQ(response.RawBytes(), JsonBody);
    EXPECT_EQ(response.Content(), QString::fromUtf8(JsonBody));
    EXPECT_TRUE(response.ErrorMessage().isEmpty());
    EXPECT_EQ(str(response.RootElement()), "records");
    // The request's Accept replaced the client's.
    EXPECT_EQ(client.Accept(), TRESTRequest::Accept());
}

struct TargetCase {
    const char16_t* typed;
    const char16_t* key;
    const char* target;
};

class RequestTargetTest : public HttpFixture, public testing::WithParamInterface<TargetCase> {};

TEST_P(RequestTargetTest, EncodesTheAddressAndAppendsTheKey)
{
    const TargetCase& c = GetParam();
    LoopbackServer server({{jsonAnswer()}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url(), QString::fromUtf16(c.typed));

    EXPECT_EQ(execute(client, QString::fromUtf16(c.key)), std::nullopt);
    EXPECT_THAT(requestLines(server), ElementsAre(std::string("GET ") + c.target + " HTTP/1.1"));
}

const char16_t* const TestKey = u"0123456789abcdef0123456789abcdef";

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTargetTest,
    testing::Values(
        // trailing slashes and blanks of the typed text are gone
        TargetCase{u"12345/", TestKey, "/?json=1&q=12345&key=<key>"},
        TargetCase{u"12345//", TestKey, "/?json=1&q=12345&key=<key>"},
        TargetCase{u"1234 ", TestKey, "/?json=1&q=1234&key=<key>"},
        TargetCase{u"NIF", TestKey, "/?json=1&q=NIF&key=<key>"},
        TargetCase{u"", TestKey, "/?json=1&q=&key=<key>"},
        // an empty key still sends "key="
        TargetCase{u"123456789", u"", "/?json=1&q=123456789&key="},
        // in the query: blanks, controls, non-ASCII and the listed signs are encoded, "+" is not
        TargetCase{u"1 2+3%4\"<>{}|\\^[]`*\u00e9", TestKey,
                   "/?json=1&q=1%202+3%254%22%3C%3E%7B%7D%7C%5C%5E%5B%5D%60%2A%C3%A9&key=<key>"},
        TargetCase{u"12#3", TestKey, "/?json=1&q=12&key=<key>"},
        // a key beyond hexadecimal digits keeps only letters, digits, "-", "." and "_"
        TargetCase{u"1", u"aZ9-._~ +/&=\u00e9",
                   "/?json=1&q=1&key=aZ9-._%7E%20%2B%2F%26%3D%C3%A9"}));

TEST_F(HttpRequestTest, EncodesThePathButNotItsSlashes)
{
    LoopbackServer server({{jsonAnswer()}});
    TRESTClient client(shortTimeouts());
    client.setBaseURL(QString::fromLatin1(server.url()) + QStringLiteral("/a b/c+d/../e?q=1"));

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_THAT(requestLines(server), ElementsAre("GET /a%20b/c%2Bd/../e?q=1&key=<key> HTTP/1.1"));
}

// An answer played for the request, and what the lookup makes of it.
struct StatusCase {
    const char* name;
    QByteArray answer;
    std::optional<std::string> failure;
    int storedStatus;
    const char* storedContent;
    friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }
};

class AnswerStatusTest : public HttpFixture, public testing::WithParamInterface<StatusCase> {};

TEST_P(AnswerStatusTest, StoresTheAnswerAndFailsOnlyFromStatus500)
{
    const StatusCase& c = GetParam();
    LoopbackServer server({{c.answer}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), c.failure);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(response.StatusCode(), c.storedStatus);
    EXPECT_EQ(str(response.Content()), c.storedContent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerStatusTest,
    testing::Values(
        StatusCase{"NotFound",
                   LoopbackServer::response("HTTP/1.1 404 Not Found\r\n", "no such number"),
                   std::nullopt, 404, "no such number"},
        // no credentials: no second attempt
        StatusCase{"Unauthorized",
                   LoopbackServer::response("HTTP/1.1 401 Unauthorized\r\n"
                                            "WWW-Authenticate: Basic realm=\"x\"\r\n",
                                            "who?"),
                   std::nullopt, 401, "who?"},
        StatusCase{"ProxyAuthenticationRequired",
                   LoopbackServer::response("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                            "Proxy-Authenticate: Basic realm=\"x\"\r\n",
                                            ""),
                   std::nullopt, 407, ""},
        // a redirect status without a Location cannot be followed: it is the answer
        StatusCase{"FoundWithoutLocation", LoopbackServer::response("HTTP/1.1 302 Found\r\n", "x"),
                   std::nullopt, 302, "x"},
        StatusCase{"NotFoundInLatin1",
                   LoopbackServer::response("HTTP/1.1 404 Not Found\r\n"
                                            "Content-Type: text/plain; charset=ISO-8859-1\r\n",
                                            "n\xe9"),
                   std::nullopt, 404, "n\u00e9"},
        StatusCase{"InternalServerError",
                   LoopbackServer::response("HTTP/1.1 500 Internal Server Error\r\n", "{}"),
                   "HTTP/1.1 500 Internal Server Error", 500, "{}"},
        StatusCase{"ServiceUnavailable",
                   LoopbackServer::response("HTTP/1.1 503 Service Unavailable\r\n", "busy"),
                   "HTTP/1.1 503 Service Unavailable", 503, "busy"},
        StatusCase{"ServiceUnavailableOverHttp10",
                   LoopbackServer::response("HTTP/1.0 503 Service Unavailable\r\n", ""),
                   "HTTP/1.0 503 Service Unavailable", 503, ""},
        StatusCase{"UnknownStatusWithoutReason", LoopbackServer::response("HTTP/1.1 599\r\n", ""),
                   "HTTP/1.1 599 ", 599, ""}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(HttpRequestTest, AnUnknownCharsetFromStatus300FailsAndKeepsTheEarlierAnswer)
{
    LoopbackServer server(
        {{jsonAnswer()},
         {LoopbackServer::response("HTTP/1.1 404 Not Found\r\n"
                                   "Content-Type: text/plain; charset=x-nowhere\r\n",
                                   "gone")},
         {LoopbackServer::response("HTTP/1.1 404 Not Found\r\n"
                                   "Content-Type: text/plain; charset=\"utf-8\"\r\n",
                                   "gone")},
         // below 300 the same name means one character per byte
         {LoopbackServer::response("HTTP/1.1 200 OK\r\n"
                                   "Content-Type: text/plain; charset=x-nowhere\r\n",
                                   "\xc3\xa9")}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(execute(client), "REST request failed: Invalid encoding name");
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.RawBytes(), JsonBody);
    // a quoted name is the name without its quotes
    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.StatusCode(), 404);
    EXPECT_EQ(response.Content(), u"gone"_qs);
    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.Content(), u"\u00c3\u00a9"_qs);
}

TEST_F(HttpRequestTest, StoresACompressedBodyAsReceived)
{
    const QByteArray gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x4a\x4d\xce\x2f"
                             "\x4a\x29\x56\xb2\xaa\xae\xad\x05\x00\x98\xb3\x1a\x23\x0e\x00\x00\x00",
                             34);
    LoopbackServer server({{LoopbackServer::response("HTTP/1.1 200 OK\r\n"
                                                     "Content-Type: application/json\r\n"
                                                     "Content-Encoding: gzip\r\n",
                                                     gzipped)}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.RawBytes(), gzipped);
    EXPECT_EQ(str(response.ContentEncoding()), "gzip");
    EXPECT_THAT(requests(server).at(0), Not(HasSubstr("Accept-Encoding")));
}

TEST_F(HttpRequestTest, ReadsAChunkedBodySentInSmallPieces)
{
    LoopbackServer server({{.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "5\r\n{\"rec\r\n8\r\nords\":1}\r\n0\r\n\r\n",
                            .pieceSize = 3,
                            .pause = std::chrono::milliseconds(2)}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.RawBytes(), R"({"records":1})");
}

TEST_F(HttpRequestTest, ReusesOneConnectionForLookupsInARow)
{
    LoopbackServer server({{jsonAnswer()}, {jsonAnswer()}, {jsonAnswer()}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    for (int lookup = 0; lookup < 3; ++lookup)
        EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(server.acceptedConnections(), 1);
}

TEST_F(HttpRequestTest, SendsStoredCookiesWithLaterLookupsOfTheSameClientOnly)
{
    const QByteArray setting = LoopbackServer::response(
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: session=abc; Path=/\r\n"
        "Set-Cookie: Other=1; Path=/\r\n"
        "Set-Cookie: old=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
        "Set-Cookie: elsewhere=1; Path=/other\r\n",
        "{}");
    const QByteArray replacing =
        LoopbackServer::response("HTTP/1.1 200 OK\r\nSet-Cookie: session=xyz; Path=/\r\n", "{}");
    LoopbackServer server({{setting}, {replacing}, {jsonAnswer()}, {jsonAnswer()}});
    {
        TRESTClient client(shortTimeouts());
        aim(client, server.url());
        for (int lookup = 0; lookup < 3; ++lookup)
            EXPECT_EQ(execute(client), std::nullopt);
    }
    TRESTClient restarted(shortTimeouts());
    aim(restarted, server.url());
    EXPECT_EQ(execute(restarted), std::nullopt);

    const std::vector<std::string> sent = requests(server);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_THAT(sent[0], Not(HasSubstr("Cookie")));
    EXPECT_THAT(sent[1], HasSubstr("\r\nCookie: session=abc; Other=1\r\n"));
    EXPECT_THAT(sent[2], HasSubstr("\r\nCookie: session=xyz; Other=1\r\n"));
    EXPECT_THAT(sent[3], Not(HasSubstr("Cookie")));
    EXPECT_THAT(response.Headers().join(u'\n').toStdString(), Not(HasSubstr("Set-Cookie")));
}

// An answer that goes wrong, and the failure it must give.
struct FailureCase {
    const char* name;
    Answer answer;
    std::string failure;
    std::chrono::milliseconds exchangeTimeout = std::chrono::seconds(3);
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ExchangeFailureTest : public HttpFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailureTest, FailsAndLeavesTheClientUsable)
{
    const FailureCase& c = GetParam();
    LoopbackServer server({c.answer, {jsonAnswer()}});
    HttpSettings settings = shortTimeouts();
    settings.exchangeTimeout = c.exchangeTimeout;
    TRESTClient client(settings);
    aim(client, server.url());

    EXPECT_EQ(execute(client), c.failure);
    EXPECT_EQ(response.StatusCode(), 0) << "nothing may be stored";

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.RawBytes(), JsonBody);
}

constexpr qint64 OverBound = 16 * 1024 * 1024 + 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeFailureTest,
    testing::Values(
        FailureCase{"NoAnswerAtAll",
                    {.bytes = "", .close = true},
                    "REST request failed: Execution of request terminated with unknown error"},
        FailureCase{"StallsBeforeAnswering",
                    {.stall = true},
                    "REST request failed: Execution of request terminated with unknown error",
                    std::chrono::milliseconds(400)},
        FailureCase{"StallsInTheBody",
                    {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"re", .stall = true},
                    "REST request failed: Execution of request terminated with unknown error",
                    std::chrono::milliseconds(400)},
        FailureCase{"ClosesInTheBody",
                    {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"re", .close = true},
                    "REST request failed: Error reading data: (18) Transferred a partial file"},
        FailureCase{
            "BreaksAChunkedBody",
            {.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", .close = true},
            "REST request failed: Error reading data: (56) Failure when receiving data "
            "from the peer"},
        FailureCase{"AnswersWithoutAStatusLine",
                    {.bytes = "hello\r\n\r\n", .close = true},
                    "REST request failed: Error querying headers: (1) Unsupported protocol"},
        FailureCase{"ClosesInTheHeaders",
                    {.bytes = "HTTP/1.1 200 OK\r\nContent-Ty", .close = true},
                    "REST request failed: Error querying headers: (56) Failure when receiving "
                    "data from the peer"},
        FailureCase{"AnnouncesABodyOverTheBound",
                    {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " +
                              QByteArray::number(OverBound) + "\r\n\r\n",
                     .fillerBytes = OverBound},
                    "REST request failed: Error reading data: (63) Maximum file size exceeded"},
        FailureCase{"StreamsABodyOverTheBound",
                    {.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                     .fillerBytes = OverBound,
                     .close = true},
                    "REST request failed: Error reading data: (63) Maximum file size exceeded"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(HttpRequestTest, ABodyOfExactlyTheBoundIsKept)
{
    const qint64 bound = HttpContext::MaxBodyBytes;
    LoopbackServer server(
        {{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bound) + "\r\n\r\n",
          .fillerBytes = bound}});
    TRESTClient client(shortTimeouts());
    aim(client, server.url());

    EXPECT_EQ(execute(client), std::nullopt);
    EXPECT_EQ(response.RawBytes().size(), bound);
}

TEST_F(HttpRequestTest, ARefusedConnectionIsNoAnswer)
{
    TRESTClient client(shortTimeouts());
    aim(client, "http://127.0.0.1:" + QByteArray::number(LoopbackServer::closedPort()));

    EXPECT_EQ(execute(client),
              "REST request failed: Execution of request terminated with unknown error");
}

// Another thread cancels an exchange that waits for a server which has stopped
// sending: the exchange fails long before its time-out, and so does every later one,
// without a request.
TEST_F(HttpRequestTest, ACancelFromAnotherThreadEndsTheExchangeAndEveryLaterOne)
{
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        Answer answer;
    } cases[] = {
        {"before the answer", Answer{.stall = true}},
        {"inside the body",
         Answer{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"records\":",
                .stall = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server({c.answer});
        HttpSettings settings = shortTimeouts();
        settings.exchangeTimeout = 120s;
        TRESTClient client(settings);
        aim(client, server.url());
        std::jthread canceller([&](std::stop_token stop) {
            while (server.requests().isEmpty() && !stop.stop_requested())
                std::this_thread::sleep_for(10ms);
            client.context().cancel();
        });

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(execute(client), "REST request failed: Request cancelled");
        EXPECT_LT(std::chrono::steady_clock::now() - start, settings.exchangeTimeout);
        EXPECT_EQ(execute(client), "REST request failed: Request cancelled");
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST_F(HttpRequestTest, AHostTheLayerCannotAddressIsRefused)
{
    TRESTClient client(shortTimeouts());
    client.setBaseURL(u"http://bad host/?json=1&q=123456789"_qs);

    EXPECT_EQ(execute(client), "REST request failed: Error connecting to server: bad host");
}

// A server on 127.0.0.1 that greets each connection in plain HTTP before it says anything:
// what a TLS client meets at a port without TLS.
class PlainGreeter {
public:
    PlainGreeter() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                pollfd waiting{listener_, POLLIN, 0};
                if (poll(&waiting, 1, 100) <= 0)
                    continue;
                const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                const char greeting[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
                [[maybe_unused]] const ssize_t sent =
                    send(connection, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
                close(connection);
            }
        });
    }
    ~PlainGreeter()
    {
        thread_ = {}; // stops and joins
        close(listener_);
    }
    PlainGreeter(const PlainGreeter&) = delete;
    PlainGreeter& operator=(const PlainGreeter&) = delete;

    quint16 port() const { return port_; }

private:
    int listener_;
    quint16 port_ = 0;
    std::jthread thread_;
};

// Each way an exchange can fail to reach an answer is named in a user's words beside the
// window's message, with where it went and never the key.
TEST_F(HttpRequestTest, AFailedExchangeSaysWhatFailedInAUsersWords)
{
    const PlainGreeter plain;
    const LoopbackServer silent(QList<Answer>{{.stall = true}});
    const std::string refusedAt = "127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    const std::string plainAt = "127.0.0.1:" + std::to_string(plain.port());
    const std::string silentAt = "127.0.0.1:" + std::to_string(silent.port());
    const std::chrono::milliseconds usual = shortTimeouts().exchangeTimeout;
    const struct {
        std::string address;
        std::string reason;                        // its start
        std::chrono::milliseconds exchangeTimeout; // short only where it is waited out
    } cases[] = {
        {"http://" + refusedAt, "the connection was refused at " + refusedAt, usual},
        {"http://nifcheck-test.invalid", "the host name nifcheck-test.invalid could not be found",
         usual},
        {"https://" + plainAt, "the TLS handshake with " + plainAt + " failed: ", usual},
        {"http://" + silentAt, "no answer from " + silentAt + " within the time-out",
         std::chrono::milliseconds(400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        HttpSettings settings = shortTimeouts();
        settings.exchangeTimeout = c.exchangeTimeout;
        TRESTClient client(settings);
        aim(client, QByteArray::fromStdString(c.address));
        TRESTRequest request(client, response, Key);
        try {
            request.Execute();
            ADD_FAILURE() << "no failure";
        } catch (const ERESTException& failure) {
            const std::string reason = failure.reason().toStdString();
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
            EXPECT_TRUE(QByteArray(failure.what()).startsWith("REST request failed: "));
            EXPECT_EQ(masked(failure.reason().toUtf8()), reason) << "the key is in the reason";
        }
    }
}

} // namespace

} // namespace nifcheck
