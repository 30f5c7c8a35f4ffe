// nifcheck's window against a minimal Qt Widgets window of the same size (baseline_widgets),
// run by turns on the X server named by DISPLAY: the time from start until the window is
// shown (mapped, which Qt does with its first paint), and the resident size then. Run it by
// hand, e.g. `xvfb-run -a build/default/bench/window_bench [runs]`; prints the medians and
// their ratios.
#include "tests/support/X11Client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nifcheck {

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string path;
    QString title;
    std::vector<double> milliseconds = {};
    std::vector<double> residentMiB = {};
};

double residentMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Starts the program, waits (at most ten seconds) for its window and ends it.
void measure(X11Client& x11, Program& program)
{
    char* argv[] = {program.path.data(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::perror(program.path.c_str());
        std::exit(1);
    }
    while (!x11.findWindow(pid, program.title) && Clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    program.milliseconds.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    program.residentMiB.push_back(residentMiB(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The window of a program that is set up, as it starts day after day: without a host it
    // would open the settings dialog at once, and that loads the lookup module.
    setenv("NIFCHECK_LOOKUP_HOST", "127.0.0.1", 1);
    X11Client x11;
    Program baseline{NIFCHECK_BASELINE_WIDGETS, QStringLiteral("Baseline")};
    Program window{NIFCHECK_WINDOW, QStringLiteral("Validar NIF's")};
    for (int run = 0; run < runs; ++run) {
        measure(x11, baseline);
        measure(x11, window);
    }
    std::printf("start to window shown (median of %d): nifcheck %.1f ms, baseline %.1f ms, "
                "ratio %.2f\n",
                runs, median(window.milliseconds), median(baseline.milliseconds),
                median(window.milliseconds) / median(baseline.milliseconds));
    std::printf("resident size then: nifcheck %.1f MiB, baseline %.1f MiB, ratio %.2f\n",
                median(window.residentMiB), median(baseline.residentMiB),
                median(window.residentMiB) / median(baseline.residentMiB));
    return 0;
}
