// nifcheck-cli vies beside nifcheck-cli lookup on the same list of 1,000 valid numbers,
// each against a loopback server of its own (VIES answering every number as registered,
// the lookup service with a typical 2 KB record), both with --jobs 2 and --refresh, so that
// every number is asked and kept: wall time and peak resident size, best of three runs.
//   vies_bench [path of nifcheck-cli]
#include "bench/TypicalAnswer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackVies.h"
#include "tests/support/RoutedLookupServer.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace nifcheck {

namespace {

struct RunResult {
    double seconds;
    // The kernel reports ru_maxrss in KiB on Linux; main() divides it by 1024 for MiB.
    long peakRssKiB;
};

// Runs the program in a child process and ends the whole benchmark when it fails, since a failed
// run's time would mean nothing. argv points into this function's own copy of the arguments, which
// must not change once the pointers are taken.
RunResult run(const std::string& program, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout); // the child must not print this process's buffer again
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and the parent stops on the 127.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; getrusage(RUSAGE_CHILDREN) would give the largest
    // peak of all children so far, so lookup could show that of vies.
    wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed (status %d)\n", program.c_str(), argv[1], status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The first `count` valid NIFs from 500000000 on.
std::vector<std::string> validNumbers(int count)
{
    std::vector<std::string> numbers;
    for (long candidate = 500000000; int(numbers.size()) < count; ++candidate) {
        const std::string text = std::to_string(candidate);
        int sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += (9 - i) * (text[i] - '0');
        // Only the check digit is tested, since the candidates reached all start with an allowed
        // 5. 500000000 weighs 45, remainder 1, so the check is 10, written 0: valid. 500000010
        // weighs 47, remainder 3, check 8, so the next valid number is 500000018. Each ten that
        // share their first eight digits hold one valid number.
        const int check = 11 - sum % 11;
        if (text[8] - '0' == (check >= 10 ? 0 : check))
            numbers.push_back(text);
    }
    return numbers;
}

RunResult bestOfThree(const std::string& program, const std::vector<std::string>& arguments)
{
    RunResult best{1e9, 0};
    for (int round = 0; round < 3; ++round) {
        const RunResult result = run(program, arguments);
        // Time keeps the smallest value and memory the largest, so the two can come from different
        // runs.
        best.seconds = std::min(best.seconds, result.seconds);
        best.peakRssKiB = std::max(best.peakRssKiB, result.peakRssKiB);
    }
    return best;
}

} // namespace

} // namespace nifcheck

int main(int argc, char** argv)
{
    using namespace nifcheck;
    const std::string program = argc > 1 ? argv[1] : NIFCHECK_CLI;
    QTemporaryDir scratch;
    // The children inherit this environment, so their configuration, state and home paths lead to
    // the scratch directory and not to the user's own.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_STATE_HOME", "HOME"})
        setenv(name, scratch.path().toLocal8Bit().constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);

    const std::vector<std::string> numbers = validNumbers(1000);
    const std::string list = scratch.filePath("numbers.txt").toStdString();
    {
        std::ofstream file(list);
        for (const std::string& number : numbers)
            file << number << '\n';
    }
    QHash<QByteArray, RoutedLookupServer::Route> routes;
    for (const std::string& number : numbers) {
        QByteArray body = twoKilobytesOfRecords();
        body.replace("123456789", QByteArray::fromStdString(number));
        routes.insert(QByteArray::fromStdString(number),
                      {LoopbackServer::response(
                          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", body)});
    }
    // Both servers must live through all the runs; their addresses reach the children through the
    // environment set below.
    const RoutedLookupServer lookupService(routes);
    const LoopbackVies vies;
    setenv("NIFCHECK_LOOKUP_HOST", lookupService.host().constData(), 1);
    setenv("NIFCHECK_ACCESS_KEY", "0123456789abcdef0123456789abcdef", 1);
    setenv("NIFCHECK_VIES_SERVICE", vies.base().toLocal8Bit().constData(), 1);

    std::printf("1,000 numbers, --jobs 2 --refresh, best of three\n");
    for (const char* command : {"vies", "lookup"}) {
        const RunResult result =
            bestOfThree(program, {command, "--jobs", "2", "--refresh", "--file", list});
        std::printf("%-7s %.2f s (%.0f numbers/s), peak %.1f MiB\n", command, result.seconds,
                    1000 / result.seconds, result.peakRssKiB / 1024.0);
    }
    return 0;
}
