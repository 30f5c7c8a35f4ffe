#include "tests/support/PrivateSessionBus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous for a busy machine; the daemon is usually up within milliseconds.
constexpr auto StartLimit = 10s;
constexpr auto StopLimit = 5s;
constexpr int NotRun = 127;

// Closes the descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error("cannot start the private session bus: " + why);
}

// Starts dbus-daemon with the tests' configuration; it writes its address to `addressFd`.
pid_t startDaemon(int addressFd)
{
    const std::string configOption = "--config-file=" NIFCHECK_PRIVATE_BUS_CONFIG;
    const std::string addressOption = "--print-address=" + std::to_string(addressFd);
    char* const arguments[] = {
        const_cast<char*>("dbus-daemon"), const_cast<char*>(configOption.c_str()),
        const_cast<char*>("--nofork"), const_cast<char*>(addressOption.c_str()), nullptr};
    const pid_t parent = getpid();
    const pid_t daemon = fork();
    if (daemon < 0)
        fail("fork failed");
    if (daemon == 0) {
        // The daemon ends with the test process, a crashed one too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        fcntl(addressFd, F_SETFD, 0);
        execvp(arguments[0], arguments);
        _exit(NotRun);
    }
    return daemon;
}

// The first line the daemon writes, without its line end; empty when the
// daemon ended or the time ran out first.
std::string readAddress(int fd)
{
    const auto limit = Clock::now() + StartLimit;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
        if (left <= 0ms)
            return {};
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return {};
        text.append(buffer, size_t(count));
    }
    return text.substr(0, text.find('\n'));
}

// Ends the daemon and returns its wait status: SIGTERM lets it remove its
// socket; SIGKILL when it is still there after StopLimit.
int stopDaemon(pid_t daemon)
{
    kill(daemon, SIGTERM);
    const auto limit = Clock::now() + StopLimit;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(daemon, &status, WNOHANG);
        if (ended == daemon || (ended < 0 && errno != EINTR))
            return status;
        if (Clock::now() >= limit) {
            kill(daemon, SIGKILL);
            while (waitpid(daemon, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        fail("no pipe for its address");
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    daemon_ = startDaemon(writeEnd.get());
    writeEnd.close();
    const std::string address = readAddress(readEnd.get());
    if (address.empty()) {
        const int status = stopDaemon(daemon_);
        if (WIFEXITED(status) && WEXITSTATUS(status) == NotRun)
            fail("dbus-daemon could not be run; install the dbus-daemon package");
        if (WIFEXITED(status))
            fail("dbus-daemon ended with status " + std::to_string(WEXITSTATUS(status)) +
                 " (see its messages above)");
        fail("dbus-daemon gave no address within " + std::to_string(StartLimit.count()) + " s");
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus()
{
    stopDaemon(daemon_);
}

} // namespace nifcheck
