#include "cli/saft/SaftCommand.h"

#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/LookupBatch.h"
#include "cli/lookup/MeteredRun.h"
#include "cli/lookup/ProgressLine.h"
#include "cli/saft/PartyLines.h"
#include "cli/saft/PartyTriage.h"
#include "cli/saft/SaftArguments.h"
#include "cli/saft/SaftCommandOptions.h"
#include "cli/saft/SaftError.h"
#include "cli/saft/SaftReader.h"
#include "lookup/api/UtcTimeText.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <optional>
#include <variant>

namespace nifcheck {

namespace {

constexpr int ExitAllAgree = 0;
constexpr int ExitSomeDifferOrInvalid = 1;
constexpr int ExitSomeFailed = 3;

QString countOf(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1StringView(count == 1 ? one : many));
}

// The closing summary: how the parties went, and when the ones not asked can be.
QString summaryOf(const PartyLines::Counts& counts, MeteredLookup& metered)
{
    const QString stopReason = metered.stopReason();
    const qsizetype notAsked = stopReason.isEmpty() ? 0 : counts.failures.value(stopReason);
    qsizetype failed = 0;
    for (const qsizetype count : counts.failures)
        failed += count;
    QString text =
        QStringLiteral("%1 and %2: %3 agree, %4 differ, %5 invalid, %6 skipped, %7 failed, "
                       "%8 not asked")
            .arg(countOf(counts.customers, "customer", "customers"),
                 countOf(counts.suppliers, "supplier", "suppliers"))
            .arg(counts.agree)
            .arg(counts.differ)
            .arg(counts.invalid)
            .arg(counts.skipped)
            .arg(failed - notAsked)
            .arg(notAsked);
    const QDateTime askAgainAt = metered.askAgainAt();
    if (notAsked > 0 && askAgainAt.isValid())
        text += QStringLiteral("; run again after %1 for the rest").arg(UtcTimeText(askAgainAt));
    return text;
}

int exitStatusOf(const PartyLines::Counts& counts)
{
    if (!counts.failures.isEmpty())
        return ExitSomeFailed;
    return counts.differ > 0 || counts.invalid > 0 ? ExitSomeDifferOrInvalid : ExitAllAgree;
}

// Reads the parties of the file and adds those of the kinds asked for to `batch`.
void checkParties(SaftReader& reader, LookupBatch& batch, bool customers, bool suppliers)
{
    while (std::optional<SaftParty> party = reader.next()) {
        if (!(party->kind == SaftParty::Kind::Customer ? customers : suppliers))
            continue;
        // A skipped party is added without a number: it keeps its place, and nothing is
        // asked for it.
        const QString number = skipReason(*party) ? QString() : numberOf(*party);
        batch.add(number, party->taxId, party->toBytes());
    }
}

// Checks the parties of the file as `inForce` says and prints their lines; returns the exit
// status.
int checkSaft(SaftArguments& inForce)
{
    PartyLines lines(inForce.format);
    OutputBuffer output(STDOUT_FILENO);
    try {
        // Opened first: a file that cannot be read ends the run before anything is asked.
        std::optional<InputFile> inputFile;
        if (inForce.file)
            inputFile.emplace(*inForce.file);
        const int inputFd = inputFile ? inputFile->fd() : STDIN_FILENO;
        const QString inputName = inputFile ? QString::fromStdString(inputFile->name())
                                            : QStringLiteral("standard input");
        MeteredRun run(inForce.run);
        ProgressLine progress; // erased before any message below
        LookupBatch batch(run.host(), run.accessKey(), run.metered(), inForce.jobs,
                          lines.formatter(), output, progress);
        const QByteArray header = lines.header();
        output.append(std::string_view(header.constData(), std::size_t(header.size())));
        SaftReader reader(inputFd, inputName, [&batch] { batch.flush(); });
        // After a read error or a bad file the parties read before are still checked and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> fileError;
        try {
            checkParties(reader, batch, inForce.customers, inForce.suppliers);
        } catch (const IoError& error) {
            readError = error;
        } catch (const SaftError& error) {
            fileError = error.message();
        }
        batch.finish();
        if (progress.onTerminal() || inForce.summary)
            tell(summaryOf(lines.counts(), run.metered()));
        if (readError)
            return fail(*readError);
        if (fileError)
            return fail(*fileError);
        return exitStatusOf(lines.counts());
    } catch (const IoError& error) {
        return fail(error);
    } catch (const std::exception& error) {
        // The store or the HTTP layer could not be set up.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

int runSaft(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    const SaftCommandOptions options;
    options.declare(parser);
    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (parser.isSet(options.help))
        return printHelp(parser, arguments.name());
    std::variant<SaftArguments, QString> inForce = resolveSaftArguments(parser, options);
    if (const QString* error = std::get_if<QString>(&inForce))
        return fail(*error);
    return checkSaft(std::get<SaftArguments>(inForce));
}

} // namespace nifcheck
