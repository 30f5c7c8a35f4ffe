#include "LookupCommand.h"

#include "AccessKeyStore.h"
#include "CsvCommandOptions.h"
#include "CsvError.h"
#include "CsvLookup.h"
#include "Diagnostics.h"
#include "IoError.h"
#include "LineReader.h"
#include "LookupBatch.h"
#include "OutputBuffer.h"
#include "ProgressLine.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QStringDecoder>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <variant>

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

void lookUpLines(LookupBatch& batch)
{
    LineReader reader(STDIN_FILENO, "standard input", LongestLine, [&batch] { batch.flush(); });
    QString longLine; // the start of a line that comes in pieces
    bool inLongLine = false;
    reader.readLines([&batch](std::string_view line) { batch.add(textOf(line)); },
                     [&](std::string_view piece, bool endsLine) {
                         if (!inLongLine)
                             longLine = startOf(piece);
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
        "with backslash, TAB, LF and CR written \\\\, \\t, \\n and \\r. A number given more\n"
        "than once is looked up once.\n"
        "With --csv it reads a CSV table from standard input instead and prints each row\n"
        "as read with the cells nif_status (ok, invalid or failed), nif_title, nif_address,\n"
        "nif_city, nif_email, nif_phone, nif_website and nif_error added.\n"
        "Exit status: 0 when all were found, 1 when one is invalid, 3 when a lookup failed,\n"
        "2 on an error."));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per line, with the members nif, status (ok, "
                       "invalid or failed), title, address, city, email, phone and website "
                       "when ok, error when failed."));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("Run up to N lookups side by side, N from 1 to %1 (default 1).")
            .arg(MaxJobs),
        QStringLiteral("N"));
    parser.addOptions({help, jsonOption, jobsOption});
    const CsvCommandOptions csvOptions;
    csvOptions.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("NIF"),
        QStringLiteral("Numbers to look up; without any, they are read from standard input."),
        QStringLiteral("[NIF ...]"));

    if (!parser.parse(arguments.texts()))
        return fail(parser.errorText());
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
    if (isCsv && !parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("--csv reads a table from standard input, not numbers as "
                                   "arguments"));

    Settings settings = ReadSettings();
    if (settings.LookupHost.isEmpty()) {
        return fail(QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST"));
    }

    settings.AccessKey = ReadAccessKey(); // the keyring is asked only now that a lookup needs it

    const QStringList numbers = parser.positionalArguments();
    OutputBuffer output(STDOUT_FILENO);
    try {
        std::optional<CsvLookup> table;
        if (isCsv)
            table.emplace(std::get<CsvOptions>(csv));
        ProgressLine progress; // erased before any message below
        LookupBatch batch(settings, *jobs,
                          table ? table->formatter() : formatterOf(parser.isSet(jsonOption)),
                          output, progress);
        // After a read error or a bad row the rows read before are still looked up and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> tableError;
        if (!numbers.isEmpty()) {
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
        batch.finish();
        if (readError)
            return readError->report();
        if (tableError)
            return fail(*tableError);
        if (batch.anyFailed())
            return ExitSomeFailed;
        return batch.anyInvalid() ? ExitSomeInvalid : ExitAllFound;
    } catch (const IoError& error) {
        return error.report();
    } catch (const std::exception& error) {
        // The HTTP layer could not be set up.
        return fail(QString::fromUtf8(error.what()));
    }
}
