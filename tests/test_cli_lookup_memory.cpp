// nifcheck-cli lookup with answers at the size bound (16 MiB, nearly all of it a title), on
// time and with the first one held back so that the others' details wait to be printed. A
// program of its own: a child's peak resident size counts the test process's own size when
// it was started, which the other lookup tests make larger.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

constexpr int AllFound = 0;
const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";
// Numbers with a correct check digit.
const std::vector<std::string> Numbers = {"100000010", "100000029", "100000037",
                                          "100000045", "100000053", "100000061"};

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's shadow memory and redzones come on top of what the command holds.
constexpr long SanitizerFactor = 2;
#else
constexpr long SanitizerFactor = 1;
#endif

// The bound on a run's peak resident size by the number of jobs, in both output forms (--json
// also carries each record whole).
struct MemoryCase {
    int jobs;
    std::vector<std::string> form;
    long boundMiB;
};
const MemoryCase MemoryCases[] = {
    {1, {}, 128}, {1, {"--json"}, 128}, {8, {}, 512}, {8, {"--json"}, 512}};

TEST(LookupMemoryTest, AnswersAtTheSizeBoundAreReadInBoundedMemory)
{
    constexpr qsizetype AnswerBound = qsizetype(16) << 20;
    const QByteArray head = R"({"records":{"a":{"title":")";
    const QByteArray tail = R"("}}})";
    // One body for every number: the test process holds it once.
    const QByteArray answer =
        JsonAnswer(head + QByteArray(AnswerBound - head.size() - tail.size() - 64, 't') + tail)
            .bytes;
    const ScratchConfigHome configHome;
    setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
    // Under AddressSanitizer freed answers wait in its quarantine (256 MiB unless told) and
    // would count as held.
    const char* const asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string savedAsanOptions = asanOptions ? asanOptions : "";
    setenv("ASAN_OPTIONS", "quarantine_size_mb=16", 1);

    for (const MemoryCase& memoryCase : MemoryCases) {
        for (const std::chrono::milliseconds firstDelay : {0ms, 4000ms}) {
            std::vector<std::string> arguments = {"lookup", "--jobs",
                                                  std::to_string(memoryCase.jobs), "--refresh"};
            arguments.insert(arguments.end(), memoryCase.form.begin(), memoryCase.form.end());
            std::string run;
            for (const std::string& argument : arguments)
                run += argument + ' ';
            SCOPED_TRACE(run + "with the first answer after " + std::to_string(firstDelay.count()) +
                         " ms");
            arguments.insert(arguments.end(), Numbers.begin(), Numbers.end());
            QHash<QByteArray, Route> routes;
            for (const std::string& number : Numbers)
                routes.insert(QByteArray::fromStdString(number), Route{answer});
            routes[QByteArray::fromStdString(Numbers[0])].delay = firstDelay;
            const RoutedLookupServer server(routes);
            setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
            std::size_t lines = 0;
            const CliOutcome outcome = runCli(CliRun{
                .arguments = arguments,
                .output =
                    [&](std::string_view bytes) {
                        lines += std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
                    },
                .deadline = std::chrono::seconds(300),
            });
            EXPECT_EQ(outcome.status, AllFound) << outcome.err;
            EXPECT_EQ(lines, Numbers.size());
            EXPECT_LT(outcome.peakRssKiB, memoryCase.boundMiB * 1024 * SanitizerFactor);
        }
    }
    if (asanOptions)
        setenv("ASAN_OPTIONS", savedAsanOptions.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

} // namespace

} // namespace nifcheck
