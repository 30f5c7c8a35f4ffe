/*
 * Turns the command line of `check` into one run over numbers given as arguments, a file or
 * standard input. The options are parsed and contradictions refused before any input is opened; a
 * CSV table then goes to runCsvCheck, and plain lines go to a LineChecker. That checker appends
 * its verdicts to an OutputBuffer made here, which is flushed while waiting for input and again at
 * the end. The exit status comes from the checker's counts, unless an IoError cuts the run short.
 */
#include "cli/check/CheckCommand.h"

#include "cli/check/CsvCheckCommand.h"
#include "cli/check/LineChecker.h"
#include "cli/csv/CsvCommandOptions.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/LineReader.h"
#include "cli/io/ListOptions.h"
#include "cli/io/OutputBuffer.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <variant>

namespace nifcheck {

namespace {

constexpr int ExitAllValid = 0;
constexpr int ExitSomeInvalid = 1;

// The reader's limit is the checker's own LongestCompactLine. A line beyond it reaches the checker
// in pieces and counts as invalid, so its full length need not be held in memory.
void checkStream(int fd, const std::string& name, LineChecker& checker, OutputBuffer& output)
{
    // What is judged so far is written before waiting for more input, so that a terminal or
    // a co-process sees each verdict as soon as its line is complete.
    LineReader reader(fd, name, LineChecker::LongestCompactLine, [&output] { output.flush(); });
    checker.checkLines(reader);
}

void checkFile(const QString& path, LineChecker& checker, OutputBuffer& output)
{
    // Must outlive the call below, which reads from its descriptor.
    const InputFile file(path);
    checkStream(file.fd(), file.name(), checker, output);
}

} // namespace

int runCheck(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks Portuguese taxpayer numbers (NIF): those given as arguments,\n"
                       "else one per line from standard input or --file. Prints each input as\n"
                       "read, a TAB and \"valid\" or \"invalid\".\n"
                       "With --csv it reads a CSV table instead and prints each row as read\n"
                       "with the cell nif_status (valid or invalid) added.\n"
                       "Exit status: 0 when all are valid, 1 when one is not, 2 on an error."));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption compact = compactOption();
    const QCommandLineOption onlyValidOption(QStringLiteral("only-valid"),
                                             QStringLiteral("Print only the valid lines."));
    const QCommandLineOption onlyInvalidOption(QStringLiteral("only-invalid"),
                                               QStringLiteral("Print only the invalid lines."));
    const QCommandLineOption countOption(
        QStringLiteral("count"),
        QStringLiteral("Print only the counts: \"valid<TAB>N\" and \"invalid<TAB>M\"."));
    const QCommandLineOption file = fileOption();
    parser.addOptions({help, compact, onlyValidOption, onlyInvalidOption, countOption, file});
    const CsvCommandOptions csvOptions;
    csvOptions.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("NIF"),
        QStringLiteral("Numbers to check; without any, they are read from standard input."),
        QStringLiteral("[NIF ...]"));

    // parse() reports a bad option by returning false, where QCommandLineParser::process() would
    // print and exit by itself.
    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    // Tested before the combinations below, so that --help works even beside options that
    // contradict each other.
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    const QStringList numbers = parser.positionalArguments();
    // isSet() gives 0 or 1 however often an option is repeated: --count twice makes 1 and passes,
    // --only-valid with --count makes 2 and is refused.
    const int reports = int(parser.isSet(onlyValidOption)) + int(parser.isSet(onlyInvalidOption)) +
                        int(parser.isSet(countOption));
    if (reports > 1)
        return fail(QStringLiteral("use only one of --only-valid, --only-invalid and --count"));
    if (const std::optional<QString> error = fileOptionError(parser, file, numbers))
        return fail(*error);
    // Holds either the options or an error message. The message returns at once, so the std::get
    // further down cannot throw.
    const std::variant<CsvOptions, QString> csv = csvOptions.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return fail(*error);
    if (csvOptions.isCsv(parser) && !numbers.isEmpty())
        return fail(QStringLiteral("--csv reads a table from standard input or --file, not "
                                   "numbers as arguments"));

    CheckOptions options;
    options.compact = parser.isSet(compact);
    if (parser.isSet(onlyValidOption))
        options.report = CheckOptions::Report::OnlyValid;
    else if (parser.isSet(onlyInvalidOption))
        options.report = CheckOptions::Report::OnlyInvalid;
    else if (parser.isSet(countOption))
        options.report = CheckOptions::Report::Counts;
    // An empty path means standard input to runCsvCheck, so --file needs no test of its own here.
    if (csvOptions.isCsv(parser))
        return runCsvCheck(std::get<CsvOptions>(csv), options, parser.value(file));

    OutputBuffer output(STDOUT_FILENO);
    LineChecker checker(options, output);
    try {
        if (!numbers.isEmpty()) {
            for (const std::string_view number : arguments.bytesOf(numbers))
                checker.checkLine(number);
        } else if (parser.isSet(file)) {
            checkFile(parser.value(file), checker, output);
        } else {
            checkStream(STDIN_FILENO, "standard input", checker, output);
        }
        // The counts must be appended after the last line is judged and before the flush. The
        // flush stays inside the try so that a failed last write ends in an error instead of a
        // normal exit status.
        checker.finish();
        output.flush();
    } catch (const IoError& error) {
        // After a read error the verdicts of the lines read so far are still written; after
        // a write error nothing is left to write.
        try {
            // A second failure is dropped, so that the first one is what the user is told.
            output.flush();
        } catch (const IoError&) {
        }
        return fail(error);
    }
    // Every line is counted, printed or not: --only-valid on a list with one invalid number still
    // returns 1. Empty input leaves the invalid count at 0 and returns 0.
    return checker.allValid() ? ExitAllValid : ExitSomeInvalid;
}

} // namespace nifcheck
