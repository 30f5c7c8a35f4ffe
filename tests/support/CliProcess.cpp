/*
 * Starts the program with fork and execve and then serves its three streams from one poll loop, so
 * that neither side waits for ever on a full or empty pipe. Whatever allocates memory or looks up
 * a user is done before the fork, since the child may only make async-signal-safe calls. The loop
 * runs until both output pipes are closed or the deadline passes; only then is the child waited
 * for and its status read. Running it leaves SIGPIPE ignored in the calling process.
 */
#include "tests/support/CliProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <stdexcept>

namespace nifcheck {

namespace {

// Both ends of a pipe, closed when this goes away.
struct Pipe {
    // -1 marks a closed end; the loop in runCli tests for it, and poll skips negative descriptors.
    int read = -1;
    int write = -1;

    Pipe()
    {
        int ends[2];
        // With O_CLOEXEC the child's copies of the ends vanish at exec, and only those that dup2
        // made, which lack the flag, remain. Otherwise the program would hold the writing end of
        // its own input and never see it end.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        read = ends[0];
        write = ends[1];
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    // A copy would close the same descriptors a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeRead() { closeEnd(read); }
    void closeWrite() { closeEnd(write); }

private:
    static void closeEnd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// This process's environment with `overrides` ("NAME=value") set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    const auto nameOf = [](std::string_view variable) {
        return variable.substr(0, variable.find('='));
    };
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        // Whole names are compared: "HOME=/tmp" replaces "HOME=/root" but leaves "HOMEPAGE=x".
        // Inherited ones are dropped so that no name is passed twice on their account.
        const bool overridden =
            std::any_of(overrides.begin(), overrides.end(), [&](const std::string& override) {
                return nameOf(override) == nameOf(*variable);
            });
        if (!overridden)
            variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return variables;
}

// The ids of the user a child runs as.
struct Identity {
    uid_t user;
    gid_t group;
};

std::optional<Identity> identityOf(const std::string& user)
{
    if (user.empty())
        return std::nullopt;
    // The entry lies in storage that getpwnam may reuse, so the ids are copied out.
    const passwd* entry = ::getpwnam(user.c_str());
    if (!entry)
        throw std::runtime_error("no user " + user);
    return Identity{entry->pw_uid, entry->pw_gid};
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const CliRun& run, const std::optional<Identity>& identity,
                            const Pipe& in, const Pipe& out, const Pipe& err, char* const* argv,
                            char* const* envp)
{
    // The user is changed last, since giving up root first would take away the right to change the
    // groups. Status 126 means this step failed, 127 that execve did.
    if (identity && (::setgroups(0, nullptr) != 0 || ::setgid(identity->group) != 0 ||
                     ::setuid(identity->user) != 0))
        ::_exit(126);
    ::dup2(run.inputFd >= 0 ? run.inputFd : in.read, STDIN_FILENO);
    ::dup2(run.outputFd >= 0 ? run.outputFd : out.write, STDOUT_FILENO);
    ::dup2(run.errorFd >= 0 ? run.errorFd : err.write, STDERR_FILENO);
    // The test ignores SIGPIPE; the program starts as a shell would start it.
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(NIFCHECK_CLI, argv, envp);
    ::_exit(127);
}

} // namespace

CliOutcome runCli(const CliRun& run)
{
    // A child that stops reading must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments{NIFCHECK_CLI};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once the vector is complete, as growing it could move the strings;
    // it must stay unchanged until the fork. The same holds for the environment below.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentWith(run.environment);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::optional<Identity> identity = identityOf(run.user);
    Pipe in, out, err;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        execChild(run, identity, in, out, err, argv.data(), envp.data());
    if (run.started)
        run.started(pid);
    in.closeRead();
    // While this process held a writing end, reading the child's output would never come to an
    // end.
    out.closeWrite();
    err.closeWrite();
    if (run.inputFd >= 0 || !run.input)
        in.closeWrite();
    if (run.outputFd >= 0)
        out.closeRead();
    // Poll reports a pipe writable when it has some room, not room for all of `pending`. A
    // blocking write could then wait on a child that is itself waiting for its output to be read.
    for (int fd : {in.write, out.read, err.read}) {
        if (fd >= 0)
            setNonBlocking(fd);
    }

    CliOutcome outcome;
    std::string_view pending; // input taken from `input` and not yet written
    const auto deadline = std::chrono::steady_clock::now() + run.deadline;
    char chunk[65536];
    while (out.read >= 0 || err.read >= 0) {
        // Poll returns after at most 100 ms, so a silent child is still noticed soon after the
        // deadline. Unless it had already ended, wait4 then gives `exited` false and status 9.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // The next piece is asked for only when the last one is fully written, so the bytes a
        // callback returns must stay valid until it is called again.
        if (in.write >= 0 && pending.empty()) {
            pending = run.input();
            if (pending.empty())
                in.closeWrite();
        }
        pollfd fds[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        // An interrupted poll leaves `revents` at the zeros set above, so the turn passes without
        // reading or writing.
        if (::poll(fds, 3, 100) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        // Also true for POLLERR, which poll reports unasked when the child has closed its input;
        // the write then fails and the pipe is closed.
        if (fds[0].revents) {
            const ssize_t written = ::write(in.write, pending.data(), pending.size());
            if (written > 0)
                pending.remove_prefix(std::size_t(written));
            else if (errno != EAGAIN)
                in.closeWrite(); // the child no longer reads
        }
        for (const auto& [index, pipe] : {std::pair{1, &out}, std::pair{2, &err}}) {
            if (!fds[index].revents)
                continue;
            const ssize_t count = ::read(pipe->read, chunk, sizeof chunk);
            if (count > 0) {
                const std::string_view bytes(chunk, std::size_t(count));
                if (index == 2)
                    outcome.err += bytes;
                else if (run.output)
                    run.output(bytes);
                else
                    outcome.out += bytes;
            } else if (count == 0 || errno != EAGAIN) {
                // A count of 0 means that no writing end is left open. Once both pipes are closed
                // here, the loop ends.
                pipe->closeRead();
            }
        }
    }
    // The child may have closed its outputs and still be reading its input; without this end of
    // input, wait4 could wait for ever.
    in.closeWrite();

    int status = 0;
    // wait4 gives the usage of this child alone, where getrusage would mix in earlier children.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    outcome.peakRssKiB = usage.ru_maxrss;
    return outcome;
}

std::function<std::string_view()> wholeInput(std::string input)
{
    // The view points into the string that the lambda owns, so it lasts as long as the lambda. The
    // second call returns an empty view, which makes runCli close the child's input.
    return [input = std::move(input), given = false]() mutable {
        const std::string_view bytes = given ? std::string_view() : input;
        given = true;
        return bytes;
    };
}

std::string shownOn(int terminal)
{
    std::string shown;
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // Ends on 0 or on an error: EAGAIN when nothing more is waiting, or EIO, which Linux gives
    // once the program's side is closed.
    for (ssize_t count; (count = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, std::size_t(count));
    ::close(terminal);
    return shown;
}

CliOutcome runCli(std::vector<std::string> arguments, std::string input)
{
    return runCli(CliRun{.arguments = std::move(arguments), .input = wholeInput(std::move(input))});
}

} // namespace nifcheck
