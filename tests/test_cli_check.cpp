// nifcheck-cli check, run as a real process: arguments, standard input and --file, every
// option, exit statuses, bad input, failed output and streams larger than its memory.
#include "tests/support/CliProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace nifcheck {

namespace {

using namespace std::string_literals;

constexpr int AllValid = 0;
constexpr int SomeInvalid = 1;
constexpr int Failure = 2;

// With --compact, lines longer than this are invalid whatever they hold.
constexpr std::size_t LongestCompactLine = std::size_t(1) << 20;

void expectOneLineError(const CliOutcome& outcome, const std::string& fragment)
{
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, Failure);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex("nifcheck-cli: [^\n]+\n"))) << outcome.err;
    EXPECT_NE(outcome.err.find(fragment), std::string::npos) << outcome.err;
}

// A scratch folder, removed with its files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nifcheck-cli-XXXXXX");
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }

    std::string file(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::string path() const { return path_; }

private:
    std::filesystem::path path_;
};

// --- Verdicts: one table of inputs on standard input ---

struct StreamCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
    int status;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(CheckStreamTest, PrintsVerdicts)
{
    const StreamCase& c = GetParam();
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliOutcome outcome = runCli(arguments, c.input);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out, c.output);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, "");
}

const std::string Mixed = "123456789\n123456780\n500000000\nNIF\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckStreamTest,
    testing::Values(
        StreamCase{"Mixed",
                   {},
                   Mixed,
                   "123456789\tvalid\n123456780\tinvalid\n500000000\tvalid\nNIF\tinvalid\n",
                   SomeInvalid},
        StreamCase{"AllValid",
                   {},
                   "123456789\n300000006\n450000001\n999999990\n",
                   "123456789\tvalid\n300000006\tvalid\n450000001\tvalid\n999999990\tvalid\n",
                   AllValid},
        StreamCase{"EmptyInput", {}, "", "", AllValid},
        StreamCase{"CrLf",
                   {},
                   "123456789\r\n500000000\r\n",
                   "123456789\tvalid\n500000000\tvalid\n",
                   AllValid},
        StreamCase{"SecondCrIsPartOfTheLine",
                   {},
                   "123456789\r\r\n",
                   "123456789\r\tinvalid\n",
                   SomeInvalid},
        StreamCase{"LastLineWithoutLineEnd",
                   {},
                   "123456789\n500000000",
                   "123456789\tvalid\n500000000\tvalid\n",
                   AllValid},
        StreamCase{"LoneCrAtTheEndIsPartOfTheLine",
                   {},
                   "500000000\r",
                   "500000000\r\tinvalid\n",
                   SomeInvalid},
        StreamCase{"EmptyLines", {}, "\n\r\n", "\tinvalid\n\tinvalid\n", SomeInvalid},
        StreamCase{"NotUtf8",
                   {},
                   "\xff\xfe\n12345678\xb9\n",
                   "\xff\xfe\tinvalid\n12345678\xb9\tinvalid\n",
                   SomeInvalid},
        StreamCase{"NulBytes",
                   {},
                   "1234\0"
                   "5678\n\0\n"s,
                   "1234\0"
                   "5678\tinvalid\n\0\tinvalid\n"s,
                   SomeInvalid},
        StreamCase{"FullWidthDigits",
                   {},
                   "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\n",
                   "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\tinvalid\n",
                   SomeInvalid},
        StreamCase{"WrittenFormsNeedCompact",
                   {},
                   "PT 500.000.000\n 123456789\n",
                   "PT 500.000.000\tinvalid\n 123456789\tinvalid\n",
                   SomeInvalid},
        StreamCase{"Compact",
                   {"--compact"},
                   "PT 500.000.000\npt-123 456 789\r\nPt123456789\n \t12345678-9\t \n"
                   "\v500000000\f\r\n\r 500000000\r\rX\nP T 500000000\n",
                   "PT 500.000.000\tvalid\npt-123 456 789\tvalid\nPt123456789\tvalid\n"
                   " \t12345678-9\t \tvalid\n\v500000000\f\tvalid\n\r 500000000\r\rX\tinvalid\n"
                   "P T 500000000\tvalid\n",
                   SomeInvalid},
        StreamCase{"CompactRejects",
                   {"--compact"},
                   "PT\r500000000\nPTPT500000000\n500000000PT\nPT\n\n123456789\xc2\xa0\n"
                   "1234_56789\n",
                   "PT\r500000000\tinvalid\nPTPT500000000\tinvalid\n500000000PT\tinvalid\n"
                   "PT\tinvalid\n\tinvalid\n123456789\xc2\xa0\tinvalid\n1234_56789\tinvalid\n",
                   SomeInvalid},
        StreamCase{"OnlyValid",
                   {"--only-valid"},
                   Mixed,
                   "123456789\tvalid\n500000000\tvalid\n",
                   SomeInvalid},
        StreamCase{"OnlyInvalid",
                   {"--only-invalid"},
                   Mixed,
                   "123456780\tinvalid\nNIF\tinvalid\n",
                   SomeInvalid},
        StreamCase{"OnlyInvalidWhenAllAreValid", {"--only-invalid"}, "123456789\n", "", AllValid},
        StreamCase{"Count", {"--count"}, Mixed, "valid\t2\ninvalid\t2\n", SomeInvalid},
        StreamCase{"CountOfNothing", {"--count"}, "", "valid\t0\ninvalid\t0\n", AllValid},
        StreamCase{"CompactCount",
                   {"--count", "--compact"},
                   "PT 500.000.000\nPT\n",
                   "valid\t1\ninvalid\t1\n",
                   SomeInvalid}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Long runs of lines go through a fast path for lines of nine bytes, 64 bytes at a time:
// every kind of line, at every offset, still gets the verdict a short input gets.
TEST(CheckStreamTest, LongRunsOfLinesGetTheVerdictsOfShortOnes)
{
    const struct {
        std::string line;
        std::string printed;
    } kinds[] = {
        {"123456789\n", "123456789\tvalid\n"},         {"123456780\n", "123456780\tinvalid\n"},
        {"500000000\r\n", "500000000\tvalid\n"},       {"450000001\n", "450000001\tvalid\n"},
        {"400000002\n", "400000002\tinvalid\n"},       {"12345678a\n", "12345678a\tinvalid\n"},
        {"/23456789\n", "/23456789\tinvalid\n"},       {":23456789\n", ":23456789\tinvalid\n"},
        {"1234567890\n", "1234567890\tinvalid\n"},     {"12345678\n", "12345678\tinvalid\n"},
        {"12345678\xb9\n", "12345678\xb9\tinvalid\n"}, {"\n", "\tinvalid\n"},
        {"123456789\r\r\n", "123456789\r\tinvalid\n"}, {"12345678\r\n", "12345678\tinvalid\n"},
    };
    constexpr std::size_t Kinds = std::size(kinds);
    std::string input;
    std::string printed;
    std::size_t valid = 0;
    for (std::size_t i = 0; i < 5000; ++i) {
        const auto& kind = kinds[(i * 5 + i / Kinds) % Kinds]; // every kind after every other
        input += kind.line;
        printed += kind.printed;
        valid += kind.printed.ends_with("\tvalid\n");
    }
    EXPECT_EQ(runCli({"check"}, input).out, printed);
    const std::string counts =
        "valid\t" + std::to_string(valid) + "\ninvalid\t" + std::to_string(5000 - valid) + "\n";
    EXPECT_EQ(runCli({"check", "--count"}, input).out, counts);
}

// --- Numbers as arguments ---

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
    int status;
};

void PrintTo(const ArgumentCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckArgumentsTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CheckArgumentsTest, PrintsVerdicts)
{
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // Standard input is not read when numbers are given.
    const CliOutcome outcome = runCli(arguments, "123456780\n");
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out, GetParam().output);
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckArgumentsTest,
    testing::Values(
        ArgumentCase{
            "Valid", {"123456789", "500000000"}, "123456789\tvalid\n500000000\tvalid\n", AllValid},
        ArgumentCase{
            "OneInvalid", {"123456789", "x"}, "123456789\tvalid\nx\tinvalid\n", SomeInvalid},
        ArgumentCase{"BytesEchoedAsGiven",
                     {"\xff\xfe", "caf\xc3\xa9"},
                     "\xff\xfe\tinvalid\ncaf\xc3\xa9\tinvalid\n",
                     SomeInvalid},
        ArgumentCase{"AfterDoubleDash",
                     {"--", "-123456789", "--count"},
                     "-123456789\tinvalid\n--count\tinvalid\n",
                     SomeInvalid},
        ArgumentCase{"OptionsAmongNumbers",
                     {"PT 500.000.000", "--compact", "--only-valid", "x"},
                     "PT 500.000.000\tvalid\n",
                     SomeInvalid},
        ArgumentCase{
            "LineEndInsideAnArgument", {"123456789\n"}, "123456789\n\tinvalid\n", SomeInvalid},
        ArgumentCase{
            "CompactTrimsALineEnd", {"--compact", "123456789\n"}, "123456789\n\tvalid\n", AllValid},
        ArgumentCase{
            "Count", {"--count", "123456789", "1"}, "valid\t1\ninvalid\t1\n", SomeInvalid}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// --- Files ---

TEST(CheckFileTest, ReadsTheFileInsteadOfStandardInput)
{
    const ScratchFolder folder;
    const std::string path = folder.file("numbers.txt", "123456789\r\n123456780");
    const CliOutcome outcome = runCli({"check", "--file", path}, "500000000\n");
    EXPECT_EQ(outcome.out, "123456789\tvalid\n123456780\tinvalid\n");
    EXPECT_EQ(outcome.status, SomeInvalid);
    EXPECT_EQ(outcome.err, "");
}

TEST(CheckFileTest, EmptyFileHasNoNumbers)
{
    const ScratchFolder folder;
    const CliOutcome outcome = runCli({"check", "--file=" + folder.file("empty.txt", "")});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, AllValid);
}

TEST(CheckFileTest, UnreadableFilesAreErrors)
{
    const ScratchFolder folder;
    expectOneLineError(runCli({"check", "--file", folder.path() + "/missing.txt"}),
                       "cannot open " + folder.path() + "/missing.txt: No such file");
    expectOneLineError(runCli({"check", "--count", "--file", folder.path()}),
                       "cannot read " + folder.path() + ": Is a directory");
}

// --- Usage ---

struct UsageErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const UsageErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class UsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(UsageErrorTest, OneLineOnStandardErrorAndStatusTwo)
{
    expectOneLineError(runCli(GetParam().arguments, "123456789\n"), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    testing::Values(
        UsageErrorCase{"NoSubcommand", {}, "no subcommand"},
        UsageErrorCase{"UnknownSubcommand", {"verify", "123456789"}, "unknown subcommand 'verify'"},
        UsageErrorCase{"OptionBeforeSubcommand", {"--count", "check"}, "unknown option 'count'"},
        UsageErrorCase{"UnknownOption", {"check", "--fast"}, "unknown option 'fast'"},
        UsageErrorCase{"OptionNameWithLineEnd", {"check", "--a\nb"}, "unknown option 'a?b'"},
        UsageErrorCase{"NegativeNumber",
                       {"check", "-123456789"},
                       "'-123456789' is not an option; put '--' before"},
        UsageErrorCase{"BothFilters", {"check", "--only-valid", "--only-invalid"}, "only one"},
        UsageErrorCase{"CountAndFilter", {"check", "--count", "--only-invalid"}, "only one"},
        UsageErrorCase{"FileWithoutPath", {"check", "--file"}, "missing value after '--file'"},
        UsageErrorCase{"FileTwice", {"check", "--file", "a", "--file", "b"}, "more than once"},
        UsageErrorCase{"FileAndNumbers", {"check", "--file", "a", "123456789"}, "not both"},
        UsageErrorCase{"HelpOfUnknownSubcommand", {"help", "verify"}, "unknown subcommand"},
        UsageErrorCase{"HelpOfTwoSubcommands", {"help", "check", "check"}, "at most one"}),
    [](const testing::TestParamInfo<UsageErrorCase>& info) { return info.param.name; });

struct HelpCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string firstLine;
    std::vector<std::string> mentions;
};

void PrintTo(const HelpCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelpTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsOnStandardOutput)
{
    const CliOutcome outcome = runCli(GetParam().arguments);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), GetParam().firstLine);
    for (const std::string& mention : GetParam().mentions)
        EXPECT_NE(outcome.out.find(mention), std::string::npos) << mention;
}

const std::vector<std::string> SubcommandList = {"\n  check  ", "\n  help  "};
const std::vector<std::string> CheckOptionList = {"--compact", "--only-valid", "--only-invalid",
                                                  "--count", "--file <PATH>"};

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpTest,
    testing::Values(HelpCase{"Help",
                             {"help"},
                             "Usage: nifcheck-cli [options] SUBCOMMAND [options] [arguments]",
                             SubcommandList},
                    HelpCase{"HelpOption",
                             {"--help"},
                             "Usage: nifcheck-cli [options] SUBCOMMAND [options] [arguments]",
                             SubcommandList},
                    HelpCase{"HelpOfCheck",
                             {"help", "check"},
                             "Usage: nifcheck-cli check [options] [NIF ...]",
                             CheckOptionList},
                    HelpCase{"CheckHelpOption",
                             {"check", "-h", "123456789"},
                             "Usage: nifcheck-cli check [options] [NIF ...]",
                             CheckOptionList},
                    HelpCase{"Version", {"--version"}, "nifcheck-cli " NIFCHECK_VERSION, {}}),
    [](const testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

TEST(HelpTest, ListsTheSubcommands)
{
    const std::string help = runCli({"help"}).out;
    const std::string list = help.substr(help.find("Subcommands:\n"));
    EXPECT_EQ(
        list.substr(0, list.find("\n\n")),
        "Subcommands:\n"
        "  check     Check numbers given as arguments, on standard input or in a file\n"
        "  lookup    Look numbers up online with the window's settings\n"
        "  saft      Check the parties of a SAF-T (PT) file against the register\n"
        "  vies      Ask the EU's VIES whether numbers are registered for intra-EU VAT\n"
        "  config    Write the lookup host, the access key (from standard input) and the quota\n"
        "  store     Show the answers that lookup keeps, or remove some or all\n"
        "  help      Show this help, or with a subcommand's name its help");
}

// --- Long lines ---

// A line of `length` bytes: blanks, '-' and '.' that --compact removes, then 500000000.
std::string paddedNumber(std::size_t length)
{
    std::string line(length - 9, ' ');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = " -.\t"[i % 4];
    return line + "500000000";
}

struct LongLineCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t length;
    std::string lineEnd;
    bool valid;
};

void PrintTo(const LongLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class LongLineTest : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, IsEchoedWholeAndJudged)
{
    const LongLineCase& c = GetParam();
    const std::string line = paddedNumber(c.length);
    // A line after the long one shows that reading goes on in step.
    const std::string next = c.lineEnd.empty() ? "" : "123456789\n";
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliOutcome outcome = runCli(arguments, line + c.lineEnd + next);
    const std::string expected =
        line + (c.valid ? "\tvalid\n" : "\tinvalid\n") + (next.empty() ? "" : "123456789\tvalid\n");
    EXPECT_EQ(outcome.out.size(), expected.size());
    EXPECT_TRUE(outcome.out == expected) << "the output differs from the input and verdicts";
    EXPECT_EQ(outcome.status, c.valid ? AllValid : SomeInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLineTest,
    testing::Values(
        LongLineCase{"CompactAtTheLimit", {"--compact"}, LongestCompactLine, "\n", true},
        LongLineCase{"CompactAtTheLimitCrLf", {"--compact"}, LongestCompactLine, "\r\n", true},
        LongLineCase{"CompactPastTheLimit", {"--compact"}, LongestCompactLine + 1, "\n", false},
        // The CR falls at the end of a full buffer, and the LF comes with the next read.
        LongLineCase{
            "CompactPastTheLimitCrLf", {"--compact"}, LongestCompactLine + 1, "\r\n", false},
        LongLineCase{
            "CompactFarPastTheLimit", {"--compact"}, 3 * LongestCompactLine, "\r\n", false},
        LongLineCase{
            "CompactLastLinePastTheLimit", {"--compact"}, 3 * LongestCompactLine, "", false},
        LongLineCase{"NotCompact", {}, 3 * LongestCompactLine, "\n", false}),
    [](const testing::TestParamInfo<LongLineCase>& info) { return info.param.name; });

TEST(LongLineFilterTest, LongLineIsAnInvalidLine)
{
    const std::string line = paddedNumber(3 * LongestCompactLine);
    const std::string input = "123456789\n" + line + "\n500000000\n";
    EXPECT_EQ(runCli({"check", "--compact", "--only-valid"}, input).out,
              "123456789\tvalid\n500000000\tvalid\n");
    EXPECT_TRUE(runCli({"check", "--compact", "--only-invalid"}, input).out ==
                line + "\tinvalid\n");
    EXPECT_EQ(runCli({"check", "--compact", "--count"}, input).out, "valid\t2\ninvalid\t1\n");
}

// A line of `length` bytes that are not LF (letters, digits, blanks, CR, bytes above ASCII),
// made as it is read, and the check of an output that must echo it.
class Pattern {
public:
    static char at(std::uint64_t index) { return Alphabet[index % (sizeof Alphabet - 1)]; }

    static void fill(char* bytes, std::size_t size, std::uint64_t from)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = at(from + i);
    }

private:
    static constexpr char Alphabet[] = "0123456789 abcXYZ.-\t\r\xc3\xa9\xff\0";
};

class EchoCheck {
public:
    EchoCheck(std::uint64_t lineLength, std::string after)
        : lineLength_(lineLength), after_(std::move(after))
    {
    }

    void take(std::string_view bytes)
    {
        for (const char c : bytes) {
            const char expected = position_ < lineLength_ ? Pattern::at(position_)
                                  : position_ - lineLength_ < after_.size()
                                      ? after_[position_ - lineLength_]
                                      : '?';
            if (c != expected && mismatch_ < 0)
                mismatch_ = std::int64_t(position_);
            ++position_;
        }
    }

    std::uint64_t size() const { return position_; }
    std::int64_t firstMismatch() const { return mismatch_; }

private:
    std::uint64_t lineLength_;
    std::string after_;
    std::uint64_t position_ = 0;
    std::int64_t mismatch_ = -1;
};

TEST(HugeLineTest, StreamsThroughInBoundedMemory)
{
    constexpr std::uint64_t Length = std::uint64_t(256) << 20;
    constexpr long MemoryBoundKiB = 64 * 1024;
    std::vector<char> chunk(std::size_t(1) << 20);
    std::uint64_t given = 0;
    EchoCheck echo(Length, "\tinvalid\n");
    CliRun run{.arguments = {"check"},
               .input =
                   [&] {
                       const std::size_t size =
                           std::size_t(std::min<std::uint64_t>(chunk.size(), Length - given));
                       Pattern::fill(chunk.data(), size, given);
                       given += size;
                       return std::string_view(chunk.data(), size);
                   },
               .output = [&echo](std::string_view bytes) { echo.take(bytes); }};
    const CliOutcome outcome = runCli(run);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, SomeInvalid);
    EXPECT_EQ(given, Length);
    EXPECT_EQ(echo.size(), Length + 9);
    EXPECT_EQ(echo.firstMismatch(), -1);
    EXPECT_LT(outcome.peakRssKiB, MemoryBoundKiB);
    EXPECT_EQ(outcome.err, "");
}

// --- Streams that fail ---

// A file descriptor of the test, closed when this goes away.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

std::function<std::string_view()> repeatedLines(std::size_t count)
{
    auto lines = std::make_shared<std::string>();
    for (int i = 0; i < 100000; ++i)
        *lines += "123456789\n";
    auto left = std::make_shared<std::size_t>(count / 100000);
    return [lines, left] {
        if (*left == 0)
            return std::string_view();
        --*left;
        return std::string_view(*lines);
    };
}

TEST(OutputFailureTest, FullDiskIsAnError)
{
    const Descriptor full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
    ASSERT_GE(full.fd, 0);
    CliRun run{.arguments = {"check"}, .input = repeatedLines(100000), .outputFd = full.fd};
    expectOneLineError(runCli(run), "cannot write the output: No space left on device");
}

TEST(OutputFailureTest, ReaderThatGoesAwayEndsItQuietly)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const Descriptor output{ends[1]};
    CliRun run{.arguments = {"check"}, .input = repeatedLines(10000000), .outputFd = output.fd};
    const CliOutcome outcome = runCli(run);
    EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    EXPECT_EQ(outcome.status, Failure);
    EXPECT_EQ(outcome.err, "");
}

// Standard input is a TCP connection on the loopback, reset by the sending side once the
// first verdicts have come out: the verdicts of the lines read stay, whole.
TEST(InputFailureTest, ReadErrorAfterOutputBegan)
{
    const Descriptor listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t addressSize = sizeof address;
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &addressSize), 0);
    const Descriptor receiving{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    ASSERT_EQ(::connect(receiving.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Descriptor sending{::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC)};
    ASSERT_GE(sending.fd, 0);

    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "123456789\n";
    ASSERT_EQ(::write(sending.fd, lines.data(), lines.size()), ssize_t(lines.size()));

    std::string out;
    CliRun run{.arguments = {"check"},
               .inputFd = receiving.fd,
               .output =
                   [&](std::string_view bytes) {
                       out += bytes;
                       if (sending.fd >= 0) {
                           const linger reset{.l_onoff = 1, .l_linger = 0};
                           ::setsockopt(sending.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                           sending.close();
                       }
                   },
               .deadline = std::chrono::seconds(30)};
    const CliOutcome outcome = runCli(run);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, Failure);
    EXPECT_EQ(outcome.err, "nifcheck-cli: cannot read standard input: Connection reset by peer\n");
    std::string verdicts;
    for (int i = 0; i < 1000; ++i)
        verdicts += "123456789\tvalid\n";
    EXPECT_EQ(out, verdicts);
}

// Each verdict is written before the program waits for more input, so that a co-process
// gets its answer line by line.
TEST(InputWaitTest, VerdictComesBeforeTheInputEnds)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const Descriptor input{ends[0]};
    Descriptor feed{ends[1]};
    ASSERT_EQ(::write(feed.fd, "123456789\n", 10), 10);
    std::string out;
    CliRun run{.arguments = {"check"},
               .inputFd = input.fd,
               .output =
                   [&](std::string_view bytes) {
                       out += bytes;
                       if (out == "123456789\tvalid\n")
                           feed.close();
                   },
               .deadline = std::chrono::seconds(20)};
    const CliOutcome outcome = runCli(run);
    EXPECT_TRUE(outcome.exited) << "still waiting at the deadline";
    EXPECT_EQ(outcome.status, AllValid);
    EXPECT_EQ(out, "123456789\tvalid\n");
}

} // namespace

} // namespace nifcheck
