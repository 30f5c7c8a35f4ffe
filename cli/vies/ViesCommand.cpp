/*
 * Turns the command line of the subcommand into a checked run and then carries it out. runVies
 * parses the arguments, resolve makes of them either a ViesRun or an error text, and askVies gets
 * the run only when every option and setting was accepted. askVies stacks up the store, the
 * lookup, the line writer and the batch, each built on the ones before it, and feeds the batch
 * from arguments, a table or plain lines. The writers and the batch share one OutputBuffer on
 * standard output. The batch must be finished before its counts decide the exit status.
 */
#include "cli/vies/ViesCommand.h"

#include "check/CompactNif.h"
#include "cli/csv/CsvCommandOptions.h"
#include "cli/csv/CsvError.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/LineReader.h"
#include "cli/io/ListOptions.h"
#include "cli/io/LookupSettingOptions.h"
#include "cli/io/OutputBuffer.h"
#include "cli/vies/CsvVies.h"
#include "cli/vies/ViesBatch.h"
#include "cli/vies/ViesLines.h"
#include "lookup/api/LookupService.h"
#include "lookup/api/StoreError.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/LookupSetup.h"
#include "lookup/settings/ViesSettings.h"
#include "lookup/vies/ViesAvailability.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <optional>

namespace nifcheck {

namespace {

// The gap at 2 belongs to errors that end the run, as the help text says, so these values must not
// take it.
constexpr int ExitAllRegistered = 0;
constexpr int ExitSomeNotRegistered = 1;
constexpr int ExitSomeFailed = 3;
// More numbers as arguments than this make a long list: VIES's status is asked first.
constexpr qsizetype LongList = 10;
constexpr std::size_t LongestLine = 4096;

// Built once in runVies: the same objects are registered with the parser and queried in resolve. A
// new option must also join the addOptions list there, or the parser refuses it as unknown.
struct ViesOptions {
    QCommandLineOption help = helpOption();
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print one JSON object per number, with VIES's answer "
                                           "as sent.")};
    QCommandLineOption compact = compactOption();
    QCommandLineOption file = fileOption();
    QCommandLineOption summary{QStringLiteral("summary"),
                               QStringLiteral("Print the closing summary on standard error even "
                                              "when it is not a terminal.")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Ask up to N numbers side by side, N 1 or 2 "
                                           "(default 1)."),
                            QStringLiteral("N")};
    QCommandLineOption maxAge = maxAgeOptionFor(SettingUse::ForOneRun);
    QCommandLineOption refresh{QStringLiteral("refresh"),
                               QStringLiteral("Ask VIES for every number and replace the kept "
                                              "answers.")};
    QCommandLineOption offline{QStringLiteral("offline"),
                               QStringLiteral("Send no request: a number without a kept answer "
                                              "fails.")};
    QCommandLineOption maxWait{QStringLiteral("max-wait"),
                               QStringLiteral("Ask a busy register again after 1 s, 2 s, 4 s... "
                                              "for up to DURATION per number (default 2min)."),
                               QStringLiteral("DURATION")};
    CsvCommandOptions csv;
};

// Everything askVies needs, already checked. With no numbers, no file and no csv, plain lines are
// read from standard input.
struct ViesRun {
    QStringList numbers;
    std::optional<QString> file;
    bool compact = false;
    bool json = false;
    bool summary = false;
    std::optional<CsvOptions> csv; // a table is read in place of lines
    int jobs = 1;
    // A field whose option is not given keeps the default of its type, as maxWait does without
    // --max-wait.
    ViesLookup::Options lookup;
    ViesSettings vies;
    QString storeLocation;
};

// Gives the run, or the text of the first fault found; the order of the checks therefore decides
// which of several faults the user sees. Options are checked against each other before the
// settings are read.
std::variant<ViesRun, QString> resolve(const QCommandLineParser& parser, const ViesOptions& o)
{
    ViesRun run;
    run.numbers = parser.positionalArguments();
    // Read without --csv too, so that a fault found in the table options ends the run in either
    // case.
    const std::variant<CsvOptions, QString> csv = o.csv.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return *error;
    if (o.csv.isCsv(parser)) {
        if (parser.isSet(o.json))
            return QStringLiteral("use only one of --csv and --json");
        if (!run.numbers.isEmpty())
            return QStringLiteral("--csv reads a table from standard input or --file, not "
                                  "numbers as arguments");
        run.csv = std::get<CsvOptions>(csv);
    }
    if (const std::optional<QString> error = fileOptionError(parser, o.file, run.numbers))
        return *error;
    if (parser.isSet(o.file))
        run.file = parser.value(o.file);
    run.compact = parser.isSet(o.compact);
    run.json = parser.isSet(o.json);
    run.summary = parser.isSet(o.summary);
    if (parser.isSet(o.jobs)) {
        bool isNumber = false;
        run.jobs = parser.value(o.jobs).toInt(&isNumber);
        // The count of values catches a repeated option: value() returns the last one, so '--jobs
        // 1 --jobs 2' would otherwise pass as 2. Text that is no number leaves isNumber false.
        if (!isNumber || run.jobs < 1 || run.jobs > ViesBatch::MaxJobs ||
            parser.values(o.jobs).size() > 1)
            return QStringLiteral("--jobs takes 1 or 2: VIES answers few requests at a time");
    }
    run.lookup.refresh = parser.isSet(o.refresh);
    run.lookup.offline = parser.isSet(o.offline);
    if (run.lookup.refresh && run.lookup.offline)
        return QStringLiteral("--refresh and --offline exclude each other");
    if (parser.isSet(o.maxWait)) {
        const std::optional<std::chrono::milliseconds> maxWait =
            parseDuration(parser.value(o.maxWait));
        if (!maxWait || parser.values(o.maxWait).size() > 1)
            return QStringLiteral("--max-wait '%1' is not a duration such as 10min or 30s")
                .arg(parser.value(o.maxWait));
        run.lookup.maxWait = *maxWait;
    }
    LookupSetup::Overrides overrides;
    // All values given are handed on as one text: '--max-age 1d --max-age 2d' becomes '1d 2d',
    // where value() would have dropped the first without a word.
    if (parser.isSet(o.maxAge))
        overrides.maxAge = {QStringLiteral("--max-age"), parser.values(o.maxAge).join(u' ')};
    const LookupSetup setup = LookupSetup::read(overrides);
    // An unset value comes with its fault text, and the dereference below relies on this return.
    // The same goes for the store location.
    if (!setup.maxAge().value)
        return setup.maxAge().fault;
    run.lookup.maxAge = *setup.maxAge().value;
    if (!setup.storeLocation().value)
        return setup.storeLocation().fault;
    run.storeLocation = *setup.storeLocation().value;
    const ViesSettingsInForce vies = readViesSettings();
    if (vies.fault)
        return *vies.fault;
    // Required with --offline as well, since the lookup is built with the service even when it
    // sends no request.
    if (vies.settings.service.isEmpty())
        return QStringLiteral("VIES is not set; set it with 'nifcheck-cli config --vies-service "
                              "default' or the environment variable NIFCHECK_VIES_SERVICE");
    run.vies = vies.settings;
    return run;
}

// The number asked for a line as written: its compact form with --compact.
QString askedNumber(std::string_view bytes, bool compact)
{
    if (compact) {
        // A form that was cut is not used: the text as written is taken instead, so that a
        // shortened form does not stand in for a longer text. The form lives in this local object,
        // so its characters are copied into the returned string.
        const CompactNif<9, char> form(bytes);
        if (!form.cut())
            return QString::fromUtf8(form.form().data(), qsizetype(form.form().size()));
    }
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Adds each line of `fd` as a number.
void askLines(int fd, const std::string& name, ViesBatch& batch, bool compact, OutputBuffer& output)
{
    LineReader reader(fd, name, LongestLine, [&output] { output.flush(); });
    QString longLine; // the start of a line that comes in pieces
    // Carries over from one piece to the next: true from the first piece of a long line until the
    // piece that ends it.
    bool inLongLine = false;
    reader.readLines(
        [&](std::string_view line) {
            // The first argument is the number to ask, the second the text as written, which the
            // output line repeats. They can differ with --compact.
            batch.add(askedNumber(line, compact), QString::fromUtf8(line));
        },
        [&](std::string_view piece, bool endsLine) {
            // A line this long is no number: it is printed invalid, by its start.
            if (!inLongLine)
                longLine = QString::fromUtf8(piece.substr(0, 64));
            // A line that comes in three pieces sets longLine at the first and is added at the
            // third, so it still gives one output line in its place. The empty number makes it
            // fail the local check.
            inLongLine = !endsLine;
            if (endsLine)
                batch.add({}, longLine);
        });
}

// Asks VIES's status once: when Portugal's register is unavailable, nothing is asked.
void checkStatus(ViesClient& client, ViesLookup& lookup)
{
    try {
        // An answer of exactly false stops the asking; any other result lets the questions go
        // ahead.
        if (portugalAvailable(client.askStatus().body) == false) {
            const QString reason = QStringLiteral(
                "Portugal's VAT register is unavailable in VIES (check-status); not asked");
            tell(reason);
            lookup.stopAsking(reason);
        }
    } catch (const std::exception&) {
        // The questions themselves will say what fails.
    }
}

// Gives null when the store cannot be opened: the run then goes on without one, after a warning.
// Exceptions other than StoreError pass through to askVies, which ends the run.
std::unique_ptr<AnswerStore> openStore(const LookupService& service, const QString& location)
{
    try {
        return service.openAnswerStore(location);
    } catch (const StoreError& error) {
        warn(QStringLiteral("%1; the answers are not kept").arg(QString::fromUtf8(error.what())));
        return nullptr;
    }
}

int askVies(const ViesRun& run, const SubcommandArguments& arguments)
{
    // Stands outside the try block so that it outlives the batch and the writers, which capture it
    // by reference.
    OutputBuffer output(STDOUT_FILENO);
    try {
        // Opened ahead of the lookup module and the store, so that a failure here ends the run
        // before any request is sent.
        std::optional<InputFile> inputFile;
        if (run.file)
            inputFile.emplace(*run.file);
        const LookupService& service = LoadLookupService();
        // Must stay declared before the lookup, which gets a bare pointer: locals go in reverse
        // order, so the store outlives its user.
        const std::unique_ptr<AnswerStore> store = openStore(service, run.storeLocation);
        ViesLookup lookup(run.vies.service, store.get(), run.lookup);
        // Each call makes a new client. The status question uses one that is gone after its
        // statement; the batch gets the maker itself.
        const auto makeClient = [&] {
            return service.createViesClient(run.vies.service, run.vies.requester, {});
        };
        // Ten arguments are asked straight away, eleven ask for the status first. Without
        // arguments the length of the input is not known yet, so it counts as long. With --offline
        // even this request is left out.
        if (!run.lookup.offline && (run.numbers.isEmpty() || run.numbers.size() > LongList))
            checkStatus(*makeClient(), lookup);
        const int inputFd = inputFile ? inputFile->fd() : STDIN_FILENO;
        const std::string inputName = inputFile ? inputFile->name() : "standard input";
        // Declared before the batch because the batch writes through the table's own writer, so
        // the table must live longer.
        std::optional<CsvVies> table;
        if (run.csv)
            table.emplace(inputFd, inputName, *run.csv, run.compact, output);
        // The order of the branches leaves no conflict, as resolve refuses --csv together with
        // --json. The outcome handed to a writer is null for an invalid number.
        ViesBatch::LineWriter writeLine;
        if (table) {
            writeLine = table->writer();
        } else if (run.json) {
            writeLine = [&](const QString& written, const QString& number, const QByteArray&,
                            const ViesOutcome* outcome) {
                writeViesJsonLine(output, written, number, outcome);
            };
        } else {
            writeLine = [&](const QString& written, const QString&, const QByteArray&,
                            const ViesOutcome* outcome) {
                writeViesTsvLine(output, written, outcome);
            };
        }
        ViesBatch batch(lookup, makeClient, run.jobs, writeLine, output);
        // After a read error or a bad row the rows read before are still asked and printed.
        std::optional<IoError> readError;
        std::optional<QString> tableError;
        if (!run.numbers.isEmpty()) {
            // Goes back to the bytes of the arguments, so that arguments and input lines pass
            // through the same askedNumber.
            for (const std::string_view number : arguments.bytesOf(run.numbers))
                batch.add(askedNumber(number, run.compact), QString::fromUtf8(number));
        } else {
            try {
                if (table)
                    table->askRows(batch);
                else
                    askLines(inputFd, inputName, batch, run.compact, output);
            } catch (const IoError& error) {
                readError = error;
            } catch (const CsvError& error) {
                tableError = QString::fromUtf8(error.what());
            }
        }
        // Runs after a broken-off input too. The counts below are read after it, so that they
        // cover the numbers added last.
        batch.finish();
        const ViesBatch::Counts& counts = batch.counts();
        if (run.summary || isatty(STDERR_FILENO)) {
            tell(QStringLiteral("%1 numbers: %2 registered, %3 not registered, %4 invalid, %5 "
                                "failed; %6 answers from the store")
                     .arg(counts.numbers)
                     .arg(counts.registered)
                     .arg(counts.notRegistered)
                     .arg(counts.invalid)
                     .arg(counts.failed)
                     .arg(counts.fromStore));
        }
        // The gravest result wins: an error in the input comes before failed numbers, and those
        // before invalid or unregistered ones. One registered, one not registered and one failed
        // number give 3, not 1.
        if (readError)
            return fail(*readError);
        if (tableError)
            return fail(*tableError);
        if (counts.failed > 0)
            return ExitSomeFailed;
        // Input without any number ends here with 0, as both counts are zero.
        return counts.invalid + counts.notRegistered > 0 ? ExitSomeNotRegistered
                                                         : ExitAllRegistered;
    } catch (const IoError& error) {
        return fail(error);
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

int runVies(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Asks VIES, the EU's register of VAT numbers (the setting ViesService), whether each\n"
        "number is registered for intra-EU VAT today. One line per number, in input order:\n"
        "  NIF<TAB>registered<TAB>name<TAB>address<TAB>request date<TAB>consultation number\n"
        "  NIF<TAB>not-registered<TAB>...   (not registered for intra-EU VAT; says nothing\n"
        "                                    about the NIF itself)\n"
        "  NIF<TAB>invalid                  (the local check; nothing asked)\n"
        "  NIF<TAB>failed<TAB>reason        (VIES or the register did not answer)\n"
        "With --csv it reads a CSV table instead and prints each row as read with the\n"
        "cells vies_status (as above), vies_name, vies_address, vies_request_date (UTC),\n"
        "vies_consultation and vies_error added; an added cell that would begin with =, +,\n"
        "-, @, TAB or CR gets a ' in front, so that a spreadsheet takes it for text.\n"
        "A consultation number comes with the setting ViesRequester (your own NIF). Every\n"
        "answer is kept in the answer store; 'nifcheck-cli store show NIF' prints it.\n"
        "Exit status: 0 all registered, 1 one invalid or not registered, 3 one failed,\n"
        "2 on an error."));
    const ViesOptions options;
    parser.addOptions({options.help, options.json, options.compact, options.file, options.summary,
                       options.jobs, options.maxAge, options.refresh, options.offline,
                       options.maxWait});
    options.csv.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("NIF"),
                                 QStringLiteral("Numbers to ask; none: read from standard input."),
                                 QStringLiteral("[NIF...]"));
    // parse() reports a fault by its result, where process() would print it and end the program
    // itself. It skips the first element as the program's name, so texts() has to begin with one.
    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    // Comes before resolve, so that the help can be read while VIES is not set or the options
    // contradict each other.
    if (parser.isSet(options.help))
        return printHelp(parser, arguments.name());
    std::variant<ViesRun, QString> run = resolve(parser, options);
    if (const QString* error = std::get_if<QString>(&run))
        return fail(*error);
    return askVies(std::get<ViesRun>(run), arguments);
}

} // namespace nifcheck
