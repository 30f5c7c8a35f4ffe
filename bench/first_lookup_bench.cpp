// What the first lookup of a process costs more than a later one: the first includes the
// loading of the lookup module (and of libcurl and the rest with it), both ask a loopback
// server for a typical 2 KB answer. The module loads once per process, so each sample is
// a fresh process: `first_lookup_bench [runs]` starts itself with `--one` for each run and
// prints the median difference, in time and in the process's processor time (which a busy
// machine does not inflate).
#include "bench/TypicalAnswer.h"
#include "lookup/loader/LookupModule.h"
#include "tests/support/LoopbackServer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace nifcheck {

namespace {

using Clock = std::chrono::steady_clock;

struct Instant {
    Clock::time_point time = Clock::now();
    double processorMs = processorMilliseconds();

    static double processorMilliseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    // Milliseconds since this instant: time and processor time.
    std::pair<double, double> elapsed() const
    {
        return {std::chrono::duration<double, std::milli>(Clock::now() - time).count(),
                processorMilliseconds() - processorMs};
    }
};

// One sample: prints the first lookup's time minus the second's, and the same in processor
// time, in milliseconds.
int measureOnce()
{
    const LoopbackServer server(
        {{LoopbackServer::response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                   twoKilobytesOfRecords())}},
        LoopbackServer::WhenDone::RepeatLast);
    const QString number = QStringLiteral("123456789");
    const Instant first;
    const std::unique_ptr<OnlineLookup> lookup =
        CreateOnlineLookup(QStringLiteral("127.0.0.1:%1").arg(server.port()),
                           QStringLiteral("0123456789abcdef0123456789abcdef"));
    lookup->lookUp(number);
    const auto [firstMs, firstProcessorMs] = first.elapsed();
    const Instant second;
    lookup->lookUp(number);
    const auto [secondMs, secondProcessorMs] = second.elapsed();
    std::printf("%.3f %.3f\n", firstMs - secondMs, firstProcessorMs - secondProcessorMs);
    return 0;
}

// Runs this program with --one and reads its two figures.
std::pair<double, double> sample(const char* self)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char one[] = "--one";
    char* argv[] = {const_cast<char*>(self), one, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string text;
    char buffer[64];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(count));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
    char* rest = nullptr;
    const double time = std::strtod(text.c_str(), &rest);
    return {time, std::strtod(rest, nullptr)};
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--one") == 0)
        return measureOnce();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::vector<double> times;
    std::vector<double> processorTimes;
    for (int run = 0; run < runs; ++run) {
        const auto [time, processorTime] = sample("/proc/self/exe");
        times.push_back(time);
        processorTimes.push_back(processorTime);
    }
    std::sort(times.begin(), times.end());
    std::sort(processorTimes.begin(), processorTimes.end());
    std::printf("first lookup minus a later one, module load included (median of %d): "
                "%.1f ms, %.1f ms of processor time\n",
                runs, times[times.size() / 2], processorTimes[processorTimes.size() / 2]);
    return 0;
}
