// HTTPS after a redirect, against `openssl s_server` on 127.0.0.1 with a certificate
// made by the test: the peer and its host name are verified, and a server that asks
// for a client certificate is refused.
#include "test_http_fixture.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A program run with its standard input from /dev/null and its output into a log
// file. The destructor ends it, waiting a bounded time before it kills it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const QString& logFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const QByteArray log = logFile.toLocal8Bit();
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ChildProcess()
    {
        if (pid_ <= 0 || exitStatus(0ms))
            return;
        kill(pid_, SIGTERM);
        if (!exitStatus(2s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // The exit status once the program has ended within `limit`.
    std::optional<int> exitStatus(std::chrono::milliseconds limit)
    {
        if (status_)
            return status_;
        const auto end = Clock::now() + limit;
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < end);
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool acceptsConnections(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return connected;
}

// How the https server is set up, where the redirect points, and the outcome.
struct TlsCase {
    const char* name;
    std::vector<std::string> serverOptions;
    const char* host; // of the redirect's address
    bool trustTheCertificate;
    std::optional<std::string> failure;
    friend void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }
};

class TlsTest : public HttpFixture, public testing::WithParamInterface<TlsCase> {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        ChildProcess request({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                              path("key.pem"), "-out", path("certificate.pem")},
                             log());
        certificateMade = request.started() && request.exitStatus(30s) == 0;
    }
    static void TearDownTestSuite() { folder.reset(); }

    static std::string path(const char* name) { return folder->filePath(name).toStdString(); }
    static QString log() { return folder->filePath("openssl.log"); }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline bool certificateMade = false;
};

TEST_P(TlsTest, VerifiesThePeerAfterARedirectToHttps)
{
    const TlsCase& c = GetParam();
    ASSERT_TRUE(certificateMade) << "openssl req failed; see " << log().toStdString();

    const quint16 port = LoopbackServer::closedPort();
    std::vector<std::string> arguments = {
        "openssl", "s_server",     "-accept", "127.0.0.1:" + std::to_string(port),
        "-www",    "-quiet",       "-cert",   path("certificate.pem"),
        "-key",    path("key.pem")};
    arguments.insert(arguments.end(), c.serverOptions.begin(), c.serverOptions.end());
    ChildProcess server(arguments, log());
    ASSERT_TRUE(server.started());
    const auto end = Clock::now() + 10s;
    while (!acceptsConnections(port) && Clock::now() < end && !server.exitStatus(50ms)) {
    }
    ASSERT_TRUE(acceptsConnections(port))
        << "openssl s_server did not start; see " << log().toStdString();

    const QByteArray location =
        QByteArray("https://") + c.host + ":" + QByteArray::number(port) + "/";
    LoopbackServer redirecting(
        {{LoopbackServer::response("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "")}});
    HttpSettings settings = shortTimeouts();
    if (c.trustTheCertificate)
        settings.trustedRootsFile = QString::fromStdString(path("certificate.pem"));
    TRESTClient client(settings);
    aim(client, redirecting.url());

    EXPECT_EQ(execute(client), c.failure);
    if (!c.failure) {
        EXPECT_EQ(response.StatusCode(), 200);
        EXPECT_TRUE(response.Content().contains(u"s_server")) << str(response.Content());
    }
}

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
