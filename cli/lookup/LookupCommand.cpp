#include "cli/lookup/LookupCommand.h"

#include "check/CompactNif.h"
#include "cli/csv/CsvError.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/LineReader.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/CsvLookup.h"
#include "cli/lookup/LookupArguments.h"
#include "cli/lookup/LookupBatch.h"
#include "cli/lookup/LookupCommandOptions.h"
#include "cli/lookup/MeteredRun.h"
#include "cli/lookup/OutcomeLines.h"
#include "cli/lookup/ProgressLine.h"
#include "cli/lookup/RecordFields.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/metered/MeteredLookup.h"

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

// Looks the numbers up as `inForce` says and prints their lines; returns the exit status.
int lookUp(LookupArguments& inForce, const SubcommandArguments& arguments)
{
    OutputBuffer output(STDOUT_FILENO);
    try {
        // Opened first: a file that cannot be read ends the run before anything is asked.
        std::optional<InputFile> inputFile;
        if (inForce.file)
            inputFile.emplace(*inForce.file);
        const int inputFd = inputFile ? inputFile->fd() : STDIN_FILENO;
        const std::string inputName = inputFile ? inputFile->name() : "standard input";
        std::optional<CsvLookup> table;
        if (inForce.csv)
            table.emplace(inputFd, inputName, *inForce.csv, inForce.fields, inForce.compact);
        MeteredRun run(inForce.run);
        ProgressLine progress; // erased before any message below
        MeteredLookup& metered = run.metered();
        LookupBatch batch(run.host(), run.accessKey(), metered, inForce.jobs,
                          table ? table->formatter() : formatterOf(inForce.json, inForce.fields),
                          output, progress);
        // After a read error or a bad row the rows read before are still looked up and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> tableError;
        if (!inForce.numbers.isEmpty()) {
            for (const std::string_view number : arguments.bytesOf(inForce.numbers))
                addNumber(batch, number, inForce.compact);
        } else {
            try {
                if (table)
                    table->lookUpRows(batch, output);
                else
                    lookUpLines(inputFd, inputName, batch, inForce.compact);
            } catch (const IoError& error) {
                readError = error;
            } catch (const CsvError& error) {
                tableError = QString::fromUtf8(error.what());
            }
        }
        batch.finish();
        if (progress.onTerminal() || inForce.summary)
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
    } catch (const std::exception& error) {
        // The store or the HTTP layer could not be set up.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

int runLookup(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    const LookupCommandOptions options;
    options.declare(parser);
    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (parser.isSet(options.help))
        return printHelp(parser, arguments.name());
    std::variant<LookupArguments, QString> inForce = resolveLookupArguments(parser, options);
    if (const QString* error = std::get_if<QString>(&inForce))
        return fail(*error);
    return lookUp(std::get<LookupArguments>(inForce), arguments);
}

} // namespace nifcheck
