// Throughput, memory and start-up time of the real nifcheck-cli executable:
//   cli_bench [path of nifcheck-cli]
// Generates a file of ten million numbers (valid and invalid mixed, 9 to 11 bytes a line),
// checks it with --count and printing every verdict to /dev/null (best of five runs), reads
// the peak resident size of small and large runs, and times `check 123456789` from start
// to exit. The figures with a floor are measured by turns with it, so that a busy machine
// slows both alike: --count against `wc -l` on the same file, the start-up against a
// minimal Qt Core program (baseline_core). Then checks a 100 MB CSV table of six columns
// with `check --csv`. Then `lookup` with its answer store: 100,000 numbers answered from
// the store (rate and peak resident size), also with two fields as columns and as JSON with
// the record, and one lookup from start to exit against a loopback service with a new store
// file, with a store that holds the ledger already, and with no store file (without a
// quota: nothing is kept, after a warning).
#include "bench/TypicalAnswer.h"
#include "lookup/address/LookupAddress.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/LoopbackServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace nifcheck {

namespace {

using Clock = std::chrono::steady_clock;

struct RunResult {
    double seconds;
    long peakRssKiB;
    double cpuSeconds; // user and system: what the run costs on a machine shared with others
};

// Runs the program with standard input from `inputFd` (or /dev/null) and standard output to
// /dev/null; `feed` writes to the child's standard input when given.
RunResult run(const std::string& program, std::vector<std::string> arguments, int inputFd = -1,
              const std::function<void(int)>& feed = {})
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            std::exit(1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    } else if (inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const Clock::time_point start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (feed) {
        ::close(pipeEnds[0]);
        feed(pipeEnds[1]);
        ::close(pipeEnds[1]);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "%s failed (status %d)\n", program.c_str(), status);
        std::exit(1);
    }
    const auto secondsOf = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return {seconds, usage.ru_maxrss, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)};
}

// Ten million lines: 60% valid numbers, 25% with a wrong check digit, 10% with a digit too
// many, 5% valid ones ending in CR LF. Written a block at a time, so that this program stays
// small: a child's peak resident size counts the parent's too until it starts the program.
std::uintmax_t writeNumbers(const std::filesystem::path& path)
{
    std::ofstream file(path, std::ios::binary);
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> percent(0, 99);
    const char firstDigits[] = "1235689";
    std::string text;
    for (int line = 0; line < 10'000'000; ++line) {
        char number[9];
        number[0] = firstDigits[random() % 7];
        int sum = 9 * (number[0] - '0');
        for (int i = 1; i < 8; ++i) {
            number[i] = char('0' + digit(random));
            sum += (9 - i) * (number[i] - '0');
        }
        const int check = 11 - sum % 11;
        number[8] = char('0' + (check >= 10 ? 0 : check));
        const int kind = percent(random);
        if (kind >= 60 && kind < 85)
            number[8] = char('0' + (number[8] - '0' + 1) % 10);
        text.append(number, 9);
        if (kind >= 85 && kind < 95)
            text += char('0' + digit(random));
        text += kind >= 95 ? "\r\n" : "\n";
        if (text.size() >= (std::size_t(1) << 20)) {
            file << text;
            text.clear();
        }
    }
    file << text;
    file.close();
    return std::filesystem::file_size(path);
}

// A supplier table of 100 MB: six columns separated by ';', CR LF line ends, names and
// addresses quoted, a third of the names with the separator and doubled quotes inside, some
// addresses over two lines; NIFs valid and invalid mixed.
std::uintmax_t writeTable(const std::filesystem::path& path)
{
    std::ofstream file(path, std::ios::binary);
    std::mt19937 random(20240602);
    std::string text = "id;name;nif;address;city;phone\r\n";
    std::uintmax_t size = 0;
    for (int row = 1; size + text.size() < 100'000'000; ++row) {
        const std::string id = std::to_string(row);
        text += id + ';';
        text += row % 3 == 0 ? "\"Comercial " + id + "; Filhos \"\"Lda\"\"\";"
                             : "\"Comercial " + id + " Lda\";";
        text += std::to_string(100'000'000 + random() % 900'000'000) + ';';
        text += row % 10 == 0 ? "\"Rua " + id + ", 2.\u00ba\r\nApartado 5\";"
                              : "\"Rua " + id + ", 2.\u00ba\";";
        text += "Lisboa;21" + std::to_string(1'000'000 + random() % 9'000'000) + "\r\n";
        if (text.size() >= (std::size_t(1) << 20)) {
            size += text.size();
            file << text;
            text.clear();
        }
    }
    file << text;
    file.close();
    return std::filesystem::file_size(path);
}

double best(int runs, const std::function<double()>& measure)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i)
        fastest = std::min(fastest, measure());
    return fastest;
}

// Writes one line of `size` bytes without a line end to `fd`.
void writeLongLine(int fd, std::size_t size)
{
    const std::string chunk(std::size_t(1) << 20, '7');
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        if (::write(fd, chunk.data(), std::min(chunk.size(), size - written)) < 0)
            return;
    }
}

// Valid numbers, `count` of them, all different.
std::vector<std::string> validNumbers(int count)
{
    std::vector<std::string> numbers;
    for (int prefix = 10'000'000; int(numbers.size()) < count; ++prefix) {
        std::string number = std::to_string(prefix);
        int sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += (9 - i) * (number[std::size_t(i)] - '0');
        const int check = 11 - sum % 11;
        numbers.push_back(number + char('0' + (check >= 10 ? 0 : check)));
    }
    return numbers;
}

// The median of `runs` start-to-exit times of `arguments`, in milliseconds, each after
// `prepare`.
double medianMs(const std::string& program, const std::vector<std::string>& arguments, int runs,
                const std::function<void()>& prepare)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        times.push_back(run(program, arguments).seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[std::size_t(runs / 2)];
}

void benchmarkLookupStore(const std::string& program, const std::filesystem::path& folder)
{
    const std::filesystem::path state = folder / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("NIFCHECK_ACCESS_KEY", "0123456789abcdef0123456789abcdef", 1);

    // 100,000 typical answers in the store of a host that cannot be reached: every number
    // must come from the store.
    constexpr int StoredCount = 100'000;
    const std::string unreachable = "127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    ::setenv("NIFCHECK_LOOKUP_HOST", unreachable.c_str(), 1);
    const std::vector<std::string> numbers = validNumbers(StoredCount);
    std::printf("\nfilling the answer store with %d answers...\n", StoredCount);
    {
        SqliteAnswerStore store(
            QString::fromStdString((state / "nifcheck/lookups.sqlite3").string()));
        const QString service = ServiceAddress(QString::fromStdString(unreachable));
        const StoredAnswer answer{QDateTime::currentDateTimeUtc(),
                                  QStringLiteral("application/json; charset=utf-8"),
                                  twoKilobytesOfRecords()};
        for (const std::string& number : numbers)
            store.keep(service, QString::fromStdString(number), answer);
    }
    const std::filesystem::path storedList = folder / "stored.txt";
    {
        std::ofstream file(storedList, std::ios::binary);
        for (const std::string& number : numbers)
            file << number << '\n';
    }
    // As printed by default, with the record's fields as columns, and as JSON with the record.
    const std::vector<std::string> variants[] = {
        {"lookup"},
        {"lookup", "--field", "pc4", "--field", "contacts.fax"},
        {"lookup", "--json", "--field", "pc4", "--field", "contacts.fax"},
    };
    const int input = ::open(storedList.c_str(), O_RDONLY | O_CLOEXEC);
    for (const std::vector<std::string>& arguments : variants) {
        RunResult fastest{1e9, 0, 0};
        for (int i = 0; i < 3; ++i) {
            ::lseek(input, 0, SEEK_SET);
            const RunResult result = run(program, arguments, input);
            if (result.seconds < fastest.seconds)
                fastest = result;
        }
        std::string command;
        for (const std::string& argument : arguments)
            command += (command.empty() ? "" : " ") + argument;
        std::printf("%s, %d numbers from the store: %.0f numbers/s (%.3f s; %.0f numbers per "
                    "CPU second), peak %.1f MiB\n",
                    command.c_str(), StoredCount, StoredCount / fastest.seconds, fastest.seconds,
                    StoredCount / fastest.cpuSeconds, fastest.peakRssKiB / 1024.0);
    }
    ::close(input);

    // One number asked of a loopback service, --refresh so that it is asked every time.
    const LoopbackServer server(
        {{LoopbackServer::response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                   twoKilobytesOfRecords())}},
        LoopbackServer::WhenDone::RepeatLast);
    ::setenv("NIFCHECK_LOOKUP_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    const std::vector<std::string> one = {"lookup", "--refresh", "--quota", "1000/s,100000/d",
                                          "123456789"};
    constexpr int Runs = 50;
    const double newStore =
        medianMs(program, one, Runs, [&] { std::filesystem::remove_all(state); });
    const double keptStore = medianMs(program, one, Runs, [] {});
    // Without a store nothing is kept, and under a quota nothing would be asked.
    const std::vector<std::string> unmetered = {"lookup", "--refresh", "123456789"};
    const double noStore = medianMs(program, unmetered, Runs, [&] {
        std::filesystem::remove_all(state);
        std::filesystem::create_directories(state);
        std::ofstream(state / "nifcheck"); // a file where the store's folder would be
    });
    std::printf("lookup of one number, start to exit (median of %d runs):\n"
                "  new store file        %6.2f ms\n"
                "  store with its ledger %6.2f ms\n"
                "  no store file         %6.2f ms  (no quota, nothing kept)\n",
                Runs, newStore, keptStore, noStore);
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    const std::string program = argc > 1 ? argv[1] : NIFCHECK_CLI;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nifcheck-cli-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path numbers = folder / "numbers.txt";

    std::printf("generating ten million numbers...\n");
    const double megabytes = double(writeNumbers(numbers)) / 1e6;
    std::printf("file: %.1f MB\n\n", megabytes);

    // Read once so that every run finds the file in the page cache.
    run(program, {"check", "--count", "--file", numbers});
    for (const auto& [name, options] :
         {std::pair{"--count", std::vector<std::string>{"--count"}},
          std::pair{"every verdict", std::vector<std::string>{}},
          std::pair{"--compact --count", std::vector<std::string>{"--compact", "--count"}}}) {
        std::vector<std::string> arguments{"check"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--file", numbers});
        const double seconds = best(5, [&] { return run(program, arguments).seconds; });
        std::printf("%-20s %7.0f MB/s  (%.3f s)\n", name, megabytes / seconds, seconds);
    }
    double countSeconds = 1e9;
    double wcSeconds = 1e9;
    for (int i = 0; i < 9; ++i) {
        wcSeconds = std::min(wcSeconds, run("/usr/bin/wc", {"-l", numbers}).seconds);
        countSeconds =
            std::min(countSeconds, run(program, {"check", "--count", "--file", numbers}).seconds);
    }
    std::printf("%-20s %7.2f times wc -l (%.3f s against %.3f s)\n", "--count",
                countSeconds / wcSeconds, countSeconds, wcSeconds);
    const int input = ::open(numbers.c_str(), O_RDONLY | O_CLOEXEC);
    const double seconds = best(5, [&] {
        ::lseek(input, 0, SEEK_SET);
        return run(program, {"check", "--count"}, input).seconds;
    });
    ::close(input);
    std::printf("%-20s %7.0f MB/s  (%.3f s)\n\n", "--count, stdin", megabytes / seconds, seconds);

    std::printf("peak resident size\n");
    std::printf("  one number:           %6.1f MiB\n",
                run(program, {"check", "123456789"}).peakRssKiB / 1024.0);
    std::printf("  ten million numbers:  %6.1f MiB\n",
                run(program, {"check", "--file", numbers}).peakRssKiB / 1024.0);
    std::printf("  a 256 MiB line, pipe: %6.1f MiB\n\n", run(program, {"check"}, -1,
                                                             [](int fd) {
                                                                 writeLongLine(fd, std::size_t(256)
                                                                                       << 20);
                                                             }).peakRssKiB /
                                                             1024.0);

    constexpr int StartRuns = 200;
    std::vector<double> times;
    std::vector<double> baselineTimes;
    for (int i = 0; i < StartRuns; ++i) {
        baselineTimes.push_back(run(NIFCHECK_BASELINE_CORE, {"123456789"}).seconds * 1000);
        times.push_back(run(program, {"check", "123456789"}).seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    std::sort(baselineTimes.begin(), baselineTimes.end());
    const double medianTime = times[StartRuns / 2];
    const double medianBaseline = baselineTimes[StartRuns / 2];
    std::printf("check 123456789, start to exit (%d runs): median %.2f ms, min %.2f ms, "
                "max %.2f ms\n",
                StartRuns, medianTime, times.front(), times.back());
    std::printf("minimal Qt Core program, start to exit: median %.2f ms; ratio %.2f\n\n",
                medianBaseline, medianTime / medianBaseline);

    std::filesystem::remove(numbers);
    const std::filesystem::path table = folder / "table.csv";
    const double tableMegabytes = double(writeTable(table)) / 1e6;
    std::printf("\nCSV table: %.1f MB, six columns\n", tableMegabytes);
    run(program, {"check", "--csv", "--count", "--file", table});
    for (const auto& [name, options] :
         {std::pair{"check --csv", std::vector<std::string>{}},
          std::pair{"check --csv --count", std::vector<std::string>{"--count"}}}) {
        std::vector<std::string> arguments{"check", "--csv"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--file", table});
        const double seconds = best(5, [&] { return run(program, arguments).seconds; });
        std::printf("%-20s %7.0f MB/s  (%.3f s)\n", name, tableMegabytes / seconds, seconds);
    }
    std::printf("peak resident size, check --csv: %.1f MiB\n",
                run(program, {"check", "--csv", "--file", table}).peakRssKiB / 1024.0);

    benchmarkLookupStore(program, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
