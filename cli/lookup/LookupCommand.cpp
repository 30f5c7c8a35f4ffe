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
#include "cli/lookup/MeteredRun.h"
#include "cli/lookup/OutcomeLines.h"
#include "cli/lookup/ProgressLine.h"
#include "cli/lookup/RecordFields.h"
#include "lookup/api/StoreError.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/metered/MeteredLookup.h"
#include "lookup/metered/StorePath.h"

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
        return [fields](const QString& number, const QString& written, const QByteArray&,
                        const LookupOutcome& outcome) {
            return jsonLine(written, number, outcome, fields);
        };
    }
    return [fields](const QString& number, const QString& written, const QByteArray&,
                    const LookupOutcome& outcome) {
        return tsvLine(written, number, outcome, fields);
    };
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
    parser.addOptions({help, jsonOption, fieldOption, compact, file, summaryOption});
    const MeteredRunOptions runOptions;
    runOptions.addTo(parser);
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

    const std::variant<MeteredRunSettings, QString> read =
        runOptions.read(parser, parser.isSet(jsonOption) || fields->anyAsked());
    if (const QString* error = std::get_if<QString>(&read))
        return fail(*error);
    const MeteredRunSettings& run = std::get<MeteredRunSettings>(read);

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
        MeteredRun meteredRun(run);
        ProgressLine progress; // erased before any message below
        MeteredLookup& metered = meteredRun.metered();
        LookupBatch batch(run.settings, metered, run.jobs,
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
