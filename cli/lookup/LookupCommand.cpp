#include "cli/lookup/LookupCommand.h"

#include "check/CompactNif.h"
#include "cli/csv/CsvCommandOptions.h"
#include "cli/csv/CsvError.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/LineReader.h"
#include "cli/io/ListOptions.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/CsvLookup.h"
#include "cli/lookup/LookupBatch.h"
#include "cli/lookup/OutcomeLines.h"
#include "cli/lookup/ProgressLine.h"
#include "cli/lookup/RecordFields.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/StoreError.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/metered/LookupOptions.h"
#include "lookup/metered/MeteredLookup.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/LookupSetup.h"
#include "lookup/settings/StorePath.h"

#include <QCommandLineParser>
#include <QStringDecoder>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <variant>

namespace nifcheck {

namespace {

constexpr int ExitAllFound = 0;
constexpr int ExitSomeInvalid = 1;
constexpr int ExitSomeFailed = 3;
constexpr int MaxJobs = 8;

// A line of standard input longer than this is invalid and stands in the output by its
// first bytes, up to this many.
constexpr std::size_t LongestLine = 4096;

// The text of a line as read: UTF-8, each malformed sequence a replacement character.
QString textOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The text of the first LongestLine bytes of a long line; a character cut off at the end
// is left out.
QString startOf(std::string_view piece)
{
    // The decoder keeps an unfinished character for the bytes that would follow.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(QByteArrayView(piece.data(), qsizetype(std::min(piece.size(), LongestLine))));
}

// Adds a number as written; with `compact`, the number looked up is its compact form.
void addNumber(LookupBatch& batch, std::string_view bytes, bool compact)
{
    const QString written = textOf(bytes);
    if (!compact) {
        batch.add(written, written);
        return;
    }
    const CompactNif<9, char> form(bytes);
    batch.add(form.cut() ? written : textOf(form.form()), written);
}

void lookUpLines(int fd, const std::string& name, LookupBatch& batch, bool compact)
{
    LineReader reader(fd, name, LongestLine, [&batch] { batch.flush(); });
    QString longLine; // the start of a line that comes in pieces
    bool inLongLine = false;
    reader.readLines([&](std::string_view line) { addNumber(batch, line, compact); },
                     [&](std::string_view piece, bool endsLine) {
                         if (!inLongLine)
                             longLine = startOf(piece);
                         inLongLine = !endsLine;
                         if (endsLine)
                             batch.add(longLine, longLine);
                     });
}

LookupBatch::LineFormatter formatterOf(bool json, RecordFields fields)
{
    if (json) {
        return [fields](OutputBuffer& output, const QString& number, const QString& written,
                        const QByteArray&, const LookupOutcome& outcome) {
            writeJsonLine(output, written, number, outcome, fields);
        };
    }
    return [fields](OutputBuffer& output, const QString& number, const QString& written,
                    const QByteArray&, const LookupOutcome& outcome) {
        writeTsvLine(output, written, number, outcome, fields);
    };
}

std::optional<int> jobsOf(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return 1;
    bool isNumber = false;
    const int jobs = parser.value(option).toInt(&isNumber);
    if (!isNumber || jobs < 1 || jobs > MaxJobs || parser.values(option).size() > 1)
        return std::nullopt;
    return jobs;
}

// The value of a duration option, or of its default; nothing when malformed.
std::optional<std::chrono::milliseconds> durationOf(const QCommandLineParser& parser,
                                                    const QCommandLineOption& option,
                                                    std::chrono::milliseconds defaultValue)
{
    if (!parser.isSet(option))
        return defaultValue;
    if (parser.values(option).size() > 1)
        return std::nullopt;
    return parseDuration(parser.value(option));
}

// The closing summary: how the numbers went, and when the ones not asked can be.
QString summaryOf(const LookupBatch::Counts& counts, MeteredLookup& metered)
{
    const QString stopReason = metered.stopReason();
    const qsizetype notAsked = stopReason.isEmpty() ? 0 : counts.failures.value(stopReason);
    QString text = counts.numbers == 1 ? QStringLiteral("1 number")
                                       : QStringLiteral("%1 numbers").arg(counts.numbers);
    text += QStringLiteral(": %1 ok (%2 from the store), %3 invalid, %4 failed, %5 not asked")
                .arg(counts.found)
                .arg(counts.fromStore)
                .arg(counts.invalid)
                .arg(counts.failed - notAsked)
                .arg(notAsked);
    const QDateTime askAgainAt = metered.askAgainAt();
    if (notAsked > 0 && askAgainAt.isValid()) {
        text += QStringLiteral("; run again after %1 for the rest").arg(UtcTimeText(askAgainAt));
    }
    return text;
}

// The answer store at `location`, or none when it cannot be made (after a warning, with the
// reason in `failure`) or its server cannot be reached (the reason in `unreachable`: nothing
// is asked then, which the other desks would not count). Throws StoreError when the store is
// there but cannot be used.
std::unique_ptr<AnswerStore> openStore(const LookupService& service, const QString& location,
                                       QString& failure, QString& unreachable)
{
    try {
        return service.openAnswerStore(location);
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::Unusable)
            throw;
        if (error.kind() == StoreError::Kind::Unreachable) {
            unreachable = QStringLiteral("not asked: %1").arg(QString::fromUtf8(error.what()));
            return nullptr;
        }
        failure = QString::fromUtf8(error.what());
        warn(QStringLiteral("%1; the answers are not kept").arg(failure));
        return nullptr;
    }
}

// The lookup module's service; nothing when it cannot be loaded, with the reason in
// `failure`.
const LookupService* loadService(QString& failure)
{
    try {
        return &LoadLookupService();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        return nullptr;
    }
}

} // namespace

int runLookup(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Looks up Portuguese taxpayer numbers (NIF) online, with the lookup host and access\n"
            "key of the nifcheck window: those given as arguments, else one per line from\n"
            "standard input or --file. Prints one line per number, in input order:\n"
            "  NIF<TAB>ok<TAB>title<TAB>address<TAB>city<TAB>email<TAB>phone<TAB>website\n"
            "  NIF<TAB>invalid\n"
            "  NIF<TAB>failed<TAB>message\n"
            "with backslash, TAB, LF and CR written \\\\, \\t, \\n and \\r, other control\n"
            "characters \\xHH (\\u00HH in JSON); each --field adds a column to the ok lines.\n"
            "A number given more than once is looked up once.\n"
            "With --csv it reads a CSV table instead and prints each row as read with the\n"
            "cells nif_status (ok, invalid or failed), nif_title, nif_address, nif_city,\n"
            "nif_email, nif_phone, nif_website, nif_error and nif_PATH for each --field added;\n"
            "an added cell that would begin with =, +, -, @, TAB or CR gets a ' in front, so\n"
            "that a spreadsheet takes it for text, not a formula.\n"
            "Every answer is kept in %1\n"
            "(or on the PostgreSQL server that the setting Store names);\n"
            "a kept answer younger than --max-age is used without a request. With a quota\n"
            "(--quota, or 'nifcheck-cli config --quota'), no request is sent beyond it: the\n"
            "command waits up to --max-wait for the next allowed request, else stops asking\n"
            "and the numbers not answered fail; run it again later for the rest.\n"
            "DURATION is a whole number and a unit: s, min, h or d (30s, 10min, 12h, 30d), or 0.\n"
            "Exit status: 0 when all were found, 1 when one is invalid, 3 when a lookup failed,\n"
            "2 on an error.")
            .arg(answerStorePath()));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per line, with the members nif, status (ok, "
                       "invalid or failed), title, address, city, email, phone, website, "
                       "source (store or service), fetched (when the answer arrived, UTC), "
                       "record (the number's record as the service sent it) and with --field "
                       "fields (each PATH with its value, null when missing) when ok, error "
                       "when failed."));
    const QCommandLineOption fieldOption(
        QStringLiteral("field"),
        QStringLiteral("Add the member at PATH of the number's record, member names joined "
                       "with '.' (pc4, status, contacts.fax, geo.county); may be given again. "
                       "A string shows as it is, an object or array as JSON, null or a "
                       "missing member empty."),
        QStringLiteral("PATH"));
    const QCommandLineOption compact = compactOption();
    const QCommandLineOption file = fileOption();
    const QCommandLineOption summaryOption(
        QStringLiteral("summary"),
        QStringLiteral("Say at the end, on standard error, how many numbers were found (and of "
                       "them from the store), invalid, failed and not asked, and when to run "
                       "again for the rest; said anyway where standard error is a terminal."));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("Run up to N lookups side by side, N from 1 to %1 (default 1).")
            .arg(MaxJobs),
        QStringLiteral("N"));
    const QCommandLineOption maxAgeOption(
        QStringLiteral("max-age"),
        QStringLiteral("Use a kept answer younger than DURATION without a request, 0 for "
                       "none (default: the setting MaxAge, else 30d)."),
        QStringLiteral("DURATION"));
    const QCommandLineOption refreshOption(
        QStringLiteral("refresh"),
        QStringLiteral("Ask the service for every number and replace the kept answers."));
    const QCommandLineOption offlineOption(
        QStringLiteral("offline"),
        QStringLiteral("Send no request: a number without a kept answer fails with "
                       "'not in the local store'."));
    const QCommandLineOption quotaOption(
        QStringLiteral("quota"),
        QStringLiteral("The access key's quota, in place of the configured one: %1.")
            .arg(QuotaSyntax),
        QStringLiteral("LIST"));
    const QCommandLineOption maxWaitOption(
        QStringLiteral("max-wait"),
        QStringLiteral("Wait up to DURATION for the quota or a service that asks to retry "
                       "later (default 1h); a longer wait stops the asking."),
        QStringLiteral("DURATION"));
    parser.addOptions({help, jsonOption, fieldOption, compact, file, summaryOption, jobsOption,
                       maxAgeOption, refreshOption, offlineOption, quotaOption, maxWaitOption});
    const CsvCommandOptions csvOptions;
    csvOptions.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("NIF"),
        QStringLiteral("Numbers to look up; without any, they are read from standard input."),
        QStringLiteral("[NIF ...]"));

    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    const std::optional<int> jobs = jobsOf(parser, jobsOption);
    if (!jobs)
        return fail(QStringLiteral("--jobs takes one number from 1 to %1").arg(MaxJobs));
    const std::variant<CsvOptions, QString> csv = csvOptions.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return fail(*error);
    const bool isCsv = csvOptions.isCsv(parser);
    if (isCsv && parser.isSet(jsonOption))
        return fail(QStringLiteral("use only one of --csv and --json"));
    const QStringList numbers = parser.positionalArguments();
    if (isCsv && !numbers.isEmpty())
        return fail(QStringLiteral("--csv reads a table from standard input or --file, not "
                                   "numbers as arguments"));
    if (const std::optional<QString> error = fileOptionError(parser, file, numbers))
        return fail(*error);
    const std::optional<RecordFields> fields = RecordFields::fromPaths(parser.values(fieldOption));
    if (!fields) {
        return fail(QStringLiteral("--field takes member names joined with '.', such as pc4 or "
                                   "contacts.fax"));
    }

    LookupOptions options;
    options.refresh = parser.isSet(refreshOption);
    options.offline = parser.isSet(offlineOption);
    options.keepRecord = parser.isSet(jsonOption) || fields->anyAsked();
    if (options.refresh && options.offline)
        return fail(QStringLiteral("--refresh and --offline exclude each other"));
    if (parser.values(maxAgeOption).size() > 1)
        return fail(notADuration(QStringLiteral("--max-age"), parser.value(maxAgeOption)));
    LookupSetup::Overrides overrides;
    if (parser.isSet(maxAgeOption))
        overrides.maxAge = {QStringLiteral("--max-age"), parser.value(maxAgeOption)};
    if (parser.isSet(quotaOption))
        overrides.quota = {QStringLiteral("--quota"), parser.values(quotaOption).join(u',')};
    LookupSetup setup = LookupSetup::read(overrides);
    if (!setup.maxAge().value)
        return fail(setup.maxAge().fault);
    const std::optional<std::chrono::milliseconds> maxWait =
        durationOf(parser, maxWaitOption, options.maxWait);
    if (!maxWait) {
        return fail(QStringLiteral("--max-wait '%1' is not a duration such as 1h, 10min or 30s")
                        .arg(parser.value(maxWaitOption)));
    }
    options.maxAge = *setup.maxAge().value;
    options.maxWait = *maxWait;
    if (!setup.quota().value)
        return fail(setup.quota().fault);
    options.quota = *setup.quota().value;
    if (setup.host().isEmpty()) {
        return fail(QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST"));
    }

    // The keyring is asked only now that a lookup needs it. A key that breaks the settings'
    // rule is not sent: the numbers that the store cannot answer fail with the reason.
    const SettingInForce<QString>& accessKey = setup.accessKey();
    const QString keyToSend = accessKey.value.value_or(QString());

    const bool isCompact = parser.isSet(compact);
    OutputBuffer output(STDOUT_FILENO);
    try {
        // Opened first: a file that cannot be read ends the run before anything is asked.
        std::optional<InputFile> inputFile;
        if (parser.isSet(file))
            inputFile.emplace(parser.value(file));
        const int inputFd = inputFile ? inputFile->fd() : STDIN_FILENO;
        const std::string inputName = inputFile ? inputFile->name() : "standard input";
        std::optional<CsvLookup> table;
        if (isCsv)
            table.emplace(inputFd, inputName, std::get<CsvOptions>(csv), *fields, isCompact);
        QString unavailable;
        const LookupService* const service = loadService(unavailable);
        if (service && !setup.storeLocation().value)
            return fail(setup.storeLocation().fault);
        QString storeFailure;
        const std::unique_ptr<AnswerStore> store =
            service ? openStore(*service, *setup.storeLocation().value, storeFailure, unavailable)
                    : nullptr;
        ProgressLine progress; // erased before any message below
        MeteredLookup metered(
            {.host = setup.host(),
             .accessKey = keyToSend,
             .store = store.get(),
             .storeFailure = storeFailure,
             .noRequestReason = unavailable.isEmpty() ? accessKey.fault : unavailable},
            options);
        LookupBatch batch(setup.host(), keyToSend, metered, *jobs,
                          table ? table->formatter()
                                : formatterOf(parser.isSet(jsonOption), *fields),
                          output, progress);
        // After a read error or a bad row the rows read before are still looked up and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> tableError;
        if (!numbers.isEmpty()) {
            for (const std::string_view number : arguments.bytesOf(numbers))
                addNumber(batch, number, isCompact);
        } else {
            try {
                if (table)
                    table->lookUpRows(batch, output);
                else
                    lookUpLines(inputFd, inputName, batch, isCompact);
            } catch (const IoError& error) {
                readError = error;
            } catch (const CsvError& error) {
                tableError = QString::fromUtf8(error.what());
            }
        }
        batch.finish();
        if (progress.onTerminal() || parser.isSet(summaryOption))
            tell(summaryOf(batch.counts(), metered));
        if (readError)
            return fail(*readError);
        if (tableError)
            return fail(*tableError);
        if (batch.anyFailed())
            return ExitSomeFailed;
        return batch.anyInvalid() ? ExitSomeInvalid : ExitAllFound;
    } catch (const IoError& error) {
        return fail(error);
    } catch (const StoreError& error) {
        return fail(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        // The HTTP layer could not be set up.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace nifcheck
