// HTTPS after a redirect, against `openssl s_server` on 127.0.0.1 with a certificate
// made by the test: the peer and its host name are verified, and a server that asks
// for a client certificate is refused.
#include "tests/support/test_http_fixture.h"

#include "tests/support/TlsServer.h"

#include <memory>

namespace nifcheck {

namespace {

// How the https server is set up, where the redirect points, and the outcome.
struct TlsCase {
    // Gtest takes it as the suffix of the generated test's name, so it must be unique among the
    // cases and hold only letters, digits and underscores.
    const char* name;
    QStringList serverOptions; // besides -www
    const char* host;          // of the redirect's address
    bool trustTheCertificate;
    // Empty when the request must succeed, otherwise the exact text that execute has to return.
    std::optional<std::string> failure;
    friend void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }
};

class TlsTest : public HttpFixture, public testing::WithParamInterface<TlsCase> {
protected:
    // One certificate serves the whole suite: it is made before the first case and released after
    // the last, so no case may alter it.
    static void SetUpTestSuite() { certificate = std::make_unique<TestCertificate>(); }
    static void TearDownTestSuite() { certificate.reset(); }

    static inline std::unique_ptr<TestCertificate> certificate;
};

TEST_P(TlsTest, VerifiesThePeerAfterARedirectToHttps)
{
    const TlsCase& c = GetParam();
    const std::string log = certificate->logFile().toStdString();
    ASSERT_TRUE(certificate->made()) << "openssl req failed; see " << log;
    // With -www, s_server answers a GET with a status page of its own, the page in which the test
    // later looks for "s_server".
    const TlsServer server(*certificate, QStringList{"-www"} + c.serverOptions);
    ASSERT_TRUE(server.started()) << "openssl s_server did not start; see " << log;
    const quint16 port = server.port();

    const QByteArray location =
        QByteArray("https://") + c.host + ":" + QByteArray::number(port) + "/";
    // One answer is enough: the request that follows the redirect goes to the TLS server's port.
    LoopbackServer redirecting(
        {{LoopbackServer::response("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "")}});
    HttpSettings settings = shortTimeouts();
    // The "localhost" case trusts the certificate too, so that it differs from the succeeding case
    // in the host name alone.
    if (c.trustTheCertificate)
        settings.trustedRootsFile = certificate->certificateFile();
    TRESTClient client(settings);
    aim(client, redirecting.url());

    EXPECT_EQ(execute(client), c.failure);
    if (!c.failure) {
        EXPECT_EQ(response.StatusCode(), 200);
        EXPECT_TRUE(response.Content().contains(u"s_server")) << str(response.Content());
    }
}

// To s_server, -verify asks for a client certificate and goes on without one, while -Verify
// insists on it. The client is expected to fail with the same text for both, so the request alone
// is enough to stop it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsTest,
    testing::Values(TlsCase{"TrustedCertificate", {}, "127.0.0.1", true, std::nullopt},
                    TlsCase{"CertificateOutsideTheSystemRoots",
                            {},
                            "127.0.0.1",
                            false,
                            "REST request failed: Server Certificate not accepted"},
                    TlsCase{"CertificateForAnotherHostName",
                            {},
                            "localhost",
                            true,
                            "REST request failed: Server Certificate not accepted"},
                    TlsCase{"ClientCertificateRequired",
                            {"-Verify", "1"},
                            "127.0.0.1",
                            true,
                            "REST request failed: Unspecified certificate from client"},
                    TlsCase{"ClientCertificateAskedFor",
                            {"-verify", "1"},
                            "127.0.0.1",
                            true,
                            "REST request failed: Unspecified certificate from client"}),
    [](const testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

} // namespace

} // namespace nifcheck
