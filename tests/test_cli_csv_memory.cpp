// nifcheck-cli lookup --csv holding table rows that wait to be printed. A program of its
// own: a child's peak resident size counts the test process's own size when it was started,
// which the other table tests make larger.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

constexpr int SomeInvalid = 1;
const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";

TEST(CsvLookupMemoryTest, LongRowsWaitingForALookupAreHeldInBoundedMemory)
{
    // Every row waits behind the first one's slow answer: 240 MiB of rows, of which the
    // command holds a bounded part until that answer comes.
    constexpr int Rows = 60;
    constexpr std::size_t RowCell = std::size_t(4) << 20;
    constexpr long MemoryBoundKiB = 160 * 1024;
    const ScratchConfigHome configHome;
    const RoutedLookupServer server({{"123456789", Route{ExampleAnswer().bytes, 1500ms}}});
    setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
    setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);

    const std::string header = "nif;name\n";
    const std::string cell(RowCell, 'x');
    int row = -1; // -1: the header
    std::string piece;
    std::size_t printed = 0;
    // Under AddressSanitizer freed rows wait in its quarantine (256 MiB unless told) and
    // would count as held; a small quarantine leaves what the command itself holds.
    const char* const asanOptions = std::getenv("ASAN_OPTIONS");
    const std::optional<std::string> savedAsanOptions =
        asanOptions ? std::optional<std::string>(asanOptions) : std::nullopt;
    setenv("ASAN_OPTIONS", "quarantine_size_mb=16", 1);
    const CliOutcome outcome = runCli(CliRun{
        .arguments = {"lookup", "--csv"},
        .input = [&]() -> std::string_view {
            if (row == Rows)
                return {};
            piece = row < 0 ? header : (row == 0 ? "123456789;" : "1;") + cell + "\n";
            ++row;
            return piece;
        },
        .output = [&](std::string_view bytes) { printed += bytes.size(); },
    });
    if (savedAsanOptions)
        setenv("ASAN_OPTIONS", savedAsanOptions->c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");

    EXPECT_EQ(outcome.status, SomeInvalid);
    EXPECT_EQ(outcome.err, "");
    EXPECT_GT(printed, Rows * RowCell);
    EXPECT_LT(outcome.peakRssKiB, MemoryBoundKiB);
    EXPECT_EQ(server.requestsFor("123456789"), 1);
}

} // namespace

} // namespace nifcheck
