/*
 * Runs the lookup subcommand: it checks the options, reads the settings and the access key, then
 * feeds numbers from the arguments, from lines of standard input or from a CSV table into one
 * LookupBatch. Option errors are reported before the keyring is asked or any input is read. The
 * batch works through one MeteredLookup, which rests on the lookup module's service and the answer
 * store, so these are made first and outlive it. An input error is held back until batch.finish()
 * has dealt with the numbers already added. The exit status then follows from that error or from
 * what the batch saw.
 */
#include "LookupCommand.h"

#include "AccessKeyStore.h"
#include "AnswerStore.h"
#include "CsvCommandOptions.h"
#include "CsvError.h"
#include "CsvLookup.h"
#include "Diagnostics.h"
#include "Durations.h"
#include "IoError.h"
#include "LineReader.h"
#include "LookupBatch.h"
#include "LookupModule.h"
#include "LookupOptions.h"
#include "MeteredLookup.h"
#include "OutcomeLines.h"
#include "OutputBuffer.h"
#include "ProgressLine.h"
#include "QuotaSetting.h"
#include "Settings.h"
#include "StoreError.h"
#include "StorePath.h"

#include <QCommandLineParser>
#include <QStringDecoder>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <variant>

namespace {

// The help text states these values, so both change together. Its status 2 has no constant here,
// since errors return through fail() or report().
constexpr int ExitAllFound = 0;
constexpr int ExitSomeInvalid = 1;
constexpr int ExitSomeFailed = 3;
// The upper bound that jobsOf() checks; the help text and the error message of --jobs take it from
// here.
constexpr int MaxJobs = 8;

// A line of standard input longer than this is invalid and stands in the output by its
// first bytes, up to this many.
constexpr std::size_t LongestLine = 4096;

// The text of a line as read: UTF-8, each malformed sequence a replacement character.
QString textOf(std::string_view bytes)
{
    // The size is passed because a string_view has no terminating zero to rely on; a NUL byte
    // inside the line stays part of the text.
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The text of the first LongestLine bytes of a long line; a character cut off at the end
// is left out.
QString startOf(std::string_view piece)
{
    // The decoder keeps an unfinished character for the bytes that would follow.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A piece of 5000 bytes is cut to 4096. When a two-byte character begins at the last of these,
    // the decoder holds that byte back and the text ends with the character before, where
    // fromUtf8() would add a replacement character. The return converts to QString while the
    // decoder still lives.
    return decoder(QByteArrayView(piece.data(), qsizetype(std::min(piece.size(), LongestLine))));
}

// Adds each line of standard input to the batch as one number. A line within LongestLine comes
// whole to the first callback; a longer one comes in pieces to the second, which adds its start
// once the last piece is there, so that it too gets its one line of output in its place.
void lookUpLines(LookupBatch& batch)
{
    LineReader reader(STDIN_FILENO, "standard input", LongestLine, [&batch] { batch.flush(); });
    QString longLine; // the start of a line that comes in pieces
    bool inLongLine = false;
    reader.readLines([&batch](std::string_view line) { batch.add(textOf(line)); },
                     [&](std::string_view piece, bool endsLine) {
                         // Only the first piece is kept, so memory stays bounded however long the
                         // line is. Of three pieces the first sets longLine, the second changes
                         // nothing and the third adds the number.
                         if (!inLongLine)
                             longLine = startOf(piece);
                         // A first piece that also ends its line leaves the flag false, so the
                         // next long line starts afresh instead of being added with the old text.
                         inLongLine = !endsLine;
                         if (endsLine)
                             batch.add(longLine);
                     });
}

LookupBatch::LineFormatter formatterOf(bool json)
{
    if (json)
        return [](const QString& number, const QByteArray&, const LookupOutcome& outcome) {
            return jsonLine(number, outcome);
        };
    return [](const QString& number, const QByteArray&, const LookupOutcome& outcome) {
        return tsvLine(number, outcome);
    };
}

// Nothing when the value is not a whole number from 1 to MaxJobs or the option is repeated: 8
// gives 8, while 0, 9, 'x' or two --jobs options give nothing. Without the option the lookups run
// one at a time.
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
    // value() would silently take the last of several values, so a repeated option is refused
    // instead.
    if (parser.values(option).size() > 1)
        return std::nullopt;
    return parseDuration(parser.value(option));
}

// The store file, or none when it cannot be made (after a warning, with the reason in
// `failure`). Throws StoreError when the file is there but cannot be used.
std::unique_ptr<AnswerStore> openStore(const LookupService& service, QString& failure)
{
    try {
        return service.openAnswerStore(answerStorePath());
    } catch (const StoreError& error) {
        // An unusable file passes on to runLookup(), which ends the command with this error before
        // any number is added. For the other kinds the warning is given here, and the text in
        // `failure` later tells MeteredLookup that it need not warn again.
        if (error.kind() == StoreError::Kind::Unusable)
            throw;
        failure = QString::fromUtf8(error.what());
        warn(QStringLiteral("%1; the answers are not kept").arg(failure));
        return nullptr;
    }
}

// The lookup module's service; nothing when it cannot be loaded, with the reason in
// `failure`.
const LookupService* loadService(QString& failure)
{
    // A module that cannot be loaded does not end the command. The reason goes to MeteredLookup as
    // its stop reason from the start, so the numbers fail with it and still get their lines.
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
    parser.setApplicationDescription(QStringLiteral(
        "Looks up Portuguese taxpayer numbers (NIF) online, with the lookup host and access\n"
        "key of the nifcheck window: those given as arguments, else one per line from\n"
        "standard input. Prints one line per number, in input order:\n"
        "  NIF<TAB>ok<TAB>title<TAB>address<TAB>city<TAB>email<TAB>phone<TAB>website\n"
        "  NIF<TAB>invalid\n"
        "  NIF<TAB>failed<TAB>message\n"
        "with backslash, TAB, LF and CR written \\\\, \\t, \\n and \\r, other control\n"
        "characters \\xHH (\\u00HH in JSON). A number given more than once is looked up\n"
        "once.\n"
        "With --csv it reads a CSV table from standard input instead and prints each row\n"
        "as read with the cells nif_status (ok, invalid or failed), nif_title, nif_address,\n"
        "nif_city, nif_email, nif_phone, nif_website and nif_error added; an added cell\n"
        "that would begin with =, +, -, @, TAB or CR gets a ' in front, so that a\n"
        "spreadsheet takes it for text, not a formula.\n"
        "Every answer is kept in %1;\n"
        "a kept answer younger than --max-age is used without a request. With a quota\n"
        "(--quota, or 'nifcheck-cli config --quota'), no request is sent beyond it: the\n"
        "command waits up to --max-wait for the next allowed request, else stops asking\n"
        "and the numbers not answered fail; run it again later for the rest.\n"
        "DURATION is a whole number and a unit: s, min, h or d (30s, 10min, 12h, 30d), or 0.\n"
        "Exit status: 0 when all were found, 1 when one is invalid, 3 when a lookup failed,\n"
        "2 on an error.").arg(answerStorePath()));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per line, with the members nif, status (ok, "
                       "invalid or failed), title, address, city, email, phone, website, "
                       "source (store or service) and fetched (when the answer arrived, UTC) "
                       "when ok, error when failed."));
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
    parser.addOptions({help, jsonOption, jobsOption, maxAgeOption, refreshOption, offlineOption,
                       quotaOption, maxWaitOption});
    // Adds its options to the parser here and reads them back from it after parse(), so it has to
    // stay in step with the same parser.
    const CsvCommandOptions csvOptions;
    csvOptions.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("NIF"),
        QStringLiteral("Numbers to look up; without any, they are read from standard input."),
        QStringLiteral("[NIF ...]"));

    // parse() only reports an error, where process() would print it and exit by itself; this way
    // errors leave through fail() and help through printHelp().
    if (!parser.parse(arguments.texts()))
        return fail(parser.errorText());
    // Tested before the option values, so that --help works next to a malformed one.
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    const std::optional<int> jobs = jobsOf(parser, jobsOption);
    if (!jobs)
        return fail(QStringLiteral("--jobs takes one number from 1 to %1").arg(MaxJobs));
    // read() runs with or without --csv, and an error text from it ends the command either way.
    // Past this check the variant holds CsvOptions, which the std::get below depends on.
    const std::variant<CsvOptions, QString> csv = csvOptions.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return fail(*error);
    const bool isCsv = csvOptions.isCsv(parser);
    if (isCsv && parser.isSet(jsonOption))
        return fail(QStringLiteral("use only one of --csv and --json"));
    // Numbers as arguments would win over standard input further down, and the table would never
    // be read.
    if (isCsv && !parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("--csv reads a table from standard input, not numbers as "
                                   "arguments"));

    LookupOptions options;
    options.refresh = parser.isSet(refreshOption);
    options.offline = parser.isSet(offlineOption);
    // With both set, MeteredLookup would pass over the store because of refresh and then fail
    // every number because of offline.
    if (options.refresh && options.offline)
        return fail(QStringLiteral("--refresh and --offline exclude each other"));
    const QString maxAgeText =
        parser.isSet(maxAgeOption) ? parser.value(maxAgeOption) : readMaxAgeSetting();
    // values() is empty when the option is not given, so the setting's text is parsed; two or more
    // values give nothing and end in the message below.
    const std::optional<std::chrono::milliseconds> maxAge =
        parser.values(maxAgeOption).size() > 1 ? std::nullopt : parseDuration(maxAgeText);
    if (!maxAge) {
        return fail(notADuration(parser.isSet(maxAgeOption) ? QStringLiteral("--max-age")
                                                            : QStringLiteral("the setting MaxAge"),
                                 maxAgeText));
    }
    // options.maxWait still holds its initial hour here and serves as the default. The help text
    // of --max-wait names the same 1h, so the two change together.
    const std::optional<std::chrono::milliseconds> maxWait =
        durationOf(parser, maxWaitOption, options.maxWait);
    if (!maxWait) {
        return fail(QStringLiteral("--max-wait '%1' is not a duration such as 1h, 10min or 30s")
                        .arg(parser.value(maxWaitOption)));
    }
    options.maxAge = *maxAge;
    options.maxWait = *maxWait;

    Settings settings = ReadSettings();
    // Repeated --quota options add up to one list, joined by commas, unlike --max-age and
    // --max-wait, where a repeat is an error.
    const QString quotaText =
        parser.isSet(quotaOption) ? parser.values(quotaOption).join(u',') : readQuotaSetting();
    // A blank text leaves options.quota empty, which means no pacing, so an empty --quota lifts a
    // configured quota for this run.
    if (!quotaText.trimmed().isEmpty()) {
        const std::optional<QList<RequestLimit>> quota = parseQuota(quotaText);
        if (!quota) {
            return fail(notAQuota(parser.isSet(quotaOption) ? QStringLiteral("--quota")
                                                          : QStringLiteral("the setting Quota"),
                                  quotaText));
        }
        options.quota = *quota;
    }
    // Needed with --offline too, since kept answers are found in the store under the service's
    // address, which is made from the host.
    if (settings.LookupHost.isEmpty()) {
        return fail(QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST"));
    }

    settings.AccessKey = ReadAccessKey(); // the keyring is asked only now that a lookup needs it

    const QStringList numbers = parser.positionalArguments();
    // Made outside the try block so that it outlives the batch, which holds a reference to it.
    OutputBuffer output(STDOUT_FILENO);
    try {
        std::optional<CsvLookup> table;
        // From here on the presence of `table` stands for CSV mode: it picks both the formatter
        // and the way the input is read.
        if (isCsv)
            table.emplace(std::get<CsvOptions>(csv));
        QString unavailable;
        const LookupService* const service = loadService(unavailable);
        QString storeFailure;
        const std::unique_ptr<AnswerStore> store =
            service ? openStore(*service, storeFailure) : nullptr;
        ProgressLine progress; // erased before any message below
        // A non-empty storeFailure means that openStore() has already warned, so the same warning
        // is not given a second time.
        MeteredLookup metered(store.get(), settings, options, !storeFailure.isEmpty(),
                              storeFailure, unavailable);
        // Made last and so destroyed first: its destructor waits for the lookups under way, which
        // still use metered, the store and the service. Moving it above any of them would leave
        // running threads with destroyed objects.
        LookupBatch batch(settings, metered, *jobs,
                          table ? table->formatter() : formatterOf(parser.isSet(jsonOption)),
                          output, progress);
        // After a read error or a bad row the rows read before are still looked up and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> tableError;
        if (!numbers.isEmpty()) {
            // The arguments are decoded from their bytes by textOf(), just like lines of standard
            // input, so a number gives the same text from either source.
            for (const std::string_view number : arguments.bytesOf(numbers))
                batch.add(textOf(number));
        } else {
            try {
                if (table)
                    table->lookUpRows(batch, output);
                else
                    lookUpLines(batch);
            } catch (const IoError& error) {
                readError = error;
            } catch (const CsvError& error) {
                tableError = QString::fromUtf8(error.what());
            }
        }
        // Has to come before the checks below: only when every lookup is done are anyFailed() and
        // anyInvalid() final.
        batch.finish();
        if (readError)
            return readError->report();
        if (tableError)
            return fail(*tableError);
        // An input error outranks the results, and a failure outranks an invalid number: one
        // invalid and one failed among seven numbers give 3, not 1.
        if (batch.anyFailed())
            return ExitSomeFailed;
        return batch.anyInvalid() ? ExitSomeInvalid : ExitAllFound;
    } catch (const IoError& error) {
        return error.report();
    } catch (const StoreError& error) {
        return fail(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        // The HTTP layer could not be set up.
        return fail(QString::fromUtf8(error.what()));
    }
}
