// nifcheck-cli lookup with answers at the size bound (16 MiB): nearly all of it a title, or a
// record of many tiny values whose parsed form costs more than its text; on time and with the
// first one held back so that the others' outcomes wait to be printed. A program of its own:
// a child's peak resident size counts the test process's own size when it was started, which
// the other lookup tests make larger.
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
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

constexpr qsizetype AnswerBound = qsizetype(16) << 20;

// The answer of every number, its record's bulk one of the shapes below.
QByteArray answerAround(const QByteArray& head, const std::function<QByteArray(qsizetype)>& bulk,
                        const QByteArray& tail)
{
    const QByteArray body = head + bulk(AnswerBound - head.size() - tail.size() - 64) + tail;
    return JsonAnswer(body).bytes;
}

// Runs `lookup --refresh` of all Numbers, each answered with `answer`, with `options` and the
// first answer after `firstDelay`, and checks that every line is printed under `boundMiB`.
void expectBoundedRun(const QByteArray& answer, int jobs, const std::vector<std::string>& options,
                      std::chrono::milliseconds firstDelay, long boundMiB)
{
    std::vector<std::string> arguments = {"lookup", "--jobs", std::to_string(jobs), "--refresh"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string run;
    for (const std::string& argument : arguments)
        run += argument + ' ';
    SCOPED_TRACE(run + "with the first answer after " + std::to_string(firstDelay.count()) + " ms");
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
    EXPECT_LT(outcome.peakRssKiB, boundMiB * 1024 * SanitizerFactor);
}

class LookupMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
        // Under AddressSanitizer freed answers wait in its quarantine (256 MiB unless told)
        // and would count as held.
        if (const char* const asanOptions = std::getenv("ASAN_OPTIONS"))
            savedAsanOptions_ = asanOptions;
        setenv("ASAN_OPTIONS", "quarantine_size_mb=16", 1);
    }
    void TearDown() override
    {
        if (savedAsanOptions_)
            setenv("ASAN_OPTIONS", savedAsanOptions_->c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }

private:
    const ScratchConfigHome configHome_;
    std::optional<std::string> savedAsanOptions_;
};

TEST_F(LookupMemoryTest, AnswersAtTheSizeBoundAreReadInBoundedMemory)
{
    // One body for every number: the test process holds it once.
    const QByteArray answer =
        answerAround(R"({"records":{"a":{"title":")",
                     [](qsizetype size) { return QByteArray(size, 't'); }, R"("}}})");
    for (const MemoryCase& memoryCase : MemoryCases) {
        for (const std::chrono::milliseconds firstDelay : {0ms, 4000ms})
            expectBoundedRun(answer, memoryCase.jobs, memoryCase.form, firstDelay,
                             memoryCase.boundMiB);
    }
}

// A record's bulk of about `size` bytes in a shape whose parsed value holds a node for every
// few bytes of text.
struct RecordShape {
    std::string name;
    std::function<QByteArray(qsizetype size)> bulk;
};

QByteArray repeated(const QByteArray& open, const QByteArray& item, const QByteArray& close,
                    qsizetype size)
{
    const qsizetype count = (size - open.size() - close.size()) / (item.size() + 1);
    QByteArray bulk = open;
    bulk.reserve(size);
    for (qsizetype at = 0; at < count; ++at) {
        if (at > 0)
            bulk += ',';
        bulk += item;
    }
    return bulk + close;
}

const RecordShape RecordShapes[] = {
    {"tiny values in an array", [](qsizetype size) { return repeated("[", "0", "]", size); }},
    {"many small members in an object",
     [](qsizetype size) { return repeated("{", R"("a":0)", "}", size); }},
    // Arrays nested about as deep as the reader takes, many of them, below objects that the
    // paths name one inside the other.
    {"deep nesting",
     [](qsizetype size) {
         constexpr int Depth = 500;
         const QByteArray nested = QByteArray(Depth, '[') + '0' + QByteArray(Depth, ']');
         return repeated(R"({"a":{"a":[)", nested, "]}}", size);
     }},
};

// Paths that name the bulk, parts of it, the title and nothing.
const std::vector<std::string> SixFields = {"--field", "contacts",     "--field", "contacts.a",
                                            "--field", "contacts.a.a", "--field", "title",
                                            "--field", "address",      "--field", "geo.county"};

TEST_F(LookupMemoryTest, RecordsOfManyTinyValuesAreReadAndPrintedInBoundedMemory)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under AddressSanitizer each of these runs takes about a minute, and a "
                    "forked child's peak counts the test process's own size, which the "
                    "sanitizer makes larger";
#endif
    // Plain, the record and the fields in JSON, the fields as columns.
    std::vector<std::string> jsonWithFields = {"--json"};
    jsonWithFields.insert(jsonWithFields.end(), SixFields.begin(), SixFields.end());
    const std::vector<std::string> forms[] = {{}, jsonWithFields, SixFields};
    for (const RecordShape& shape : RecordShapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray answer =
            answerAround(R"({"records":{"a":{"title":"Empresa Lda","address":"Rua 1","contacts":)",
                         shape.bulk, "}}}");
        for (const std::vector<std::string>& form : forms) {
            expectBoundedRun(answer, 1, form, 0ms, 128);
            // The others' outcomes wait for the first one's line.
            expectBoundedRun(answer, 8, form, 4000ms, 512);
        }
    }
}

} // namespace

} // namespace nifcheck
