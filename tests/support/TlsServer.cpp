/*
 * Runs openssl as a child process in two roles: once to completion, to make a key and a
 * certificate, and then in the background as the server that uses them. ChildProcess spawns a
 * program and polls for its end, and the other two classes are built on it. The server takes its
 * key, certificate and log file from the certificate object's temporary folder, so that object has
 * to be made first.
 */
#include "tests/support/TlsServer.h"

#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> withOptions(std::vector<std::string> arguments, const QStringList& options)
{
    for (const QString& option : options)
        arguments.push_back(option.toStdString());
    return arguments;
}

// True when something accepts connections on 127.0.0.1:`port`.
bool acceptsConnections(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return connected;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const QString& logFile,
                           const QString& workingFolder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray log = logFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // The actions run in the order they were added, so descriptor 2 becomes a copy of the log
    // opened as 1 and both streams share one file position.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const QByteArray folder = workingFolder.toLocal8Bit();
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    // A zero limit still polls once. A program that has already ended is reaped here and gets no
    // signal, since its process id may by then belong to another process.
    if (pid_ <= 0 || exitStatus(0ms))
        return;
    kill(pid_, SIGTERM);
    if (!exitStatus(2s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProcess::exitStatus(std::chrono::milliseconds limit)
{
    if (status_ || pid_ <= 0)
        return status_;
    const auto end = Clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid hands out a child's status only once, so it is kept for later calls; an end
            // by signal counts as -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

TestCertificate::TestCertificate()
{
    ChildProcess request({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                          keyFile().toStdString(), "-out", certificateFile().toStdString()},
                         logFile());
    // A request still running after 30 seconds gives an empty optional, which does not equal 0, so
    // it counts as a failure like any non-zero exit.
    made_ = folder_.isValid() && request.started() && request.exitStatus(30s) == 0;
}

// The members are initialised in the order of their declaration: port_ comes before process_,
// whose arguments name the port.
TlsServer::TlsServer(const TestCertificate& certificate, const QStringList& options,
                     const QString& workingFolder)
    : port_(LoopbackServer::closedPort()),
      process_(withOptions({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_),
                            "-quiet", "-cert", certificate.certificateFile().toStdString(), "-key",
                            certificate.keyFile().toStdString()},
                           options),
               certificate.logFile(), workingFolder)
{
    // exitStatus(50ms) is both the pause between two connection attempts and the check that ends
    // the loop early when openssl has exited.
    const auto end = Clock::now() + 10s;
    while (process_.started() && !acceptsConnections(port_) && Clock::now() < end &&
           !process_.exitStatus(50ms)) {
    }
    started_ = process_.started() && acceptsConnections(port_);
}

} // namespace nifcheck
