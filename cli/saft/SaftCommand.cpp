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
#include "cli/saft/SaftError.h"
#include "cli/saft/SaftReader.h"
#include "lookup/api/StoreError.h"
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

} // namespace

int runSaft(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks every customer and supplier of a SAF-T (PT) file against the register: the\n"
        "NIF by the local rule, then the name, address, postal code and locality of the file\n"
        "against the record that the lookup service holds for the NIF, looked up with the\n"
        "window's settings as 'nifcheck-cli lookup' does (kept answers, quota). The file is\n"
        "read up to the end of its master data (MasterFiles), in UTF-8 or Windows-1252.\n"
        "Prints one line per party, in the file's order:\n"
        "  kind<TAB>ID<TAB>NIF<TAB>agrees\n"
        "  kind<TAB>ID<TAB>NIF<TAB>differs<TAB>field: file \u2192 register[<TAB>...]\n"
        "  kind<TAB>ID<TAB>NIF<TAB>invalid\n"
        "  kind<TAB>ID<TAB>NIF<TAB>skipped<TAB>reason\n"
        "  kind<TAB>ID<TAB>NIF<TAB>failed<TAB>message\n"
        "where kind is customer or supplier and field name, address, postal_code or city;\n"
        "backslash, TAB, LF and CR are written \\\\, \\t, \\n and \\r, other control\n"
        "characters \\xHH. Names and addresses are compared without case, accents,\n"
        "punctuation or repeated blanks, with the spellings of the legal forms as one\n"
        "(Lda, Limitada; S.A., Sociedade Anonima; Unipessoal, Unip.). The final consumer\n"
        "999999990, a party abroad (Country other than PT) and a NIF or country that the\n"
        "file does not know (Desconhecido) are skipped. A NIF that several parties carry is\n"
        "looked up once.\n"
        "DURATION is a whole number and a unit: s, min, h or d (30s, 10min, 12h, 30d), or 0.\n"
        "Exit status: 0 when all agree, 1 when one differs or is invalid, 3 when a lookup\n"
        "failed or was not asked, 2 on an error, such as a file that is not a SAF-T (PT)\n"
        "file (said with its line and column, after the lines of the parties before)."));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption customersOption(
        QStringLiteral("customers"), QStringLiteral("Check only the customers (Customer)."));
    const QCommandLineOption suppliersOption(
        QStringLiteral("suppliers"), QStringLiteral("Check only the suppliers (Supplier)."));
    const QCommandLineOption csvOption(
        QStringLiteral("csv"),
        QStringLiteral("Print a CSV table instead: a header, then one row per party with the "
                       "cells kind, id, nif, status, name, register_name, address, "
                       "register_address, postal_code, register_postal_code, city, "
                       "register_city, differences (the fields that differ) and message; a "
                       "cell that would begin with =, +, -, @, TAB or CR gets a ' in front."));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per party instead, with the members kind, id, "
                       "nif, status, party (as read), and when looked up source, fetched, "
                       "record (as the service sent it) and differences (field, file, "
                       "register); reason when skipped, error when failed."));
    const QCommandLineOption summaryOption(
        QStringLiteral("summary"),
        QStringLiteral("Say at the end, on standard error, how many customers and suppliers "
                       "agree, differ, are invalid or skipped, failed or were not asked, and "
                       "when to run again for the rest; said anyway where standard error is a "
                       "terminal."));
    parser.addOptions(
        {help, customersOption, suppliersOption, csvOption, jsonOption, summaryOption});
    const MeteredRunOptions runOptions;
    runOptions.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The SAF-T (PT) file, - for standard input."));

    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return fail(QStringLiteral("saft takes one SAF-T file, or - for standard input"));
    if (parser.isSet(csvOption) && parser.isSet(jsonOption))
        return fail(QStringLiteral("use only one of --csv and --json"));
    const bool onlyOneKind = parser.isSet(customersOption) != parser.isSet(suppliersOption);
    const bool customers = !onlyOneKind || parser.isSet(customersOption);
    const bool suppliers = !onlyOneKind || parser.isSet(suppliersOption);
    // The records are kept for the postal code, which is not one of the details.
    const std::variant<MeteredRunSettings, QString> read = runOptions.read(parser, true);
    if (const QString* error = std::get_if<QString>(&read))
        return fail(*error);
    const MeteredRunSettings& run = std::get<MeteredRunSettings>(read);

    PartyLines lines(parser.isSet(csvOption)    ? PartyLines::Format::Csv
                     : parser.isSet(jsonOption) ? PartyLines::Format::Json
                                                : PartyLines::Format::Tsv);
    OutputBuffer output(STDOUT_FILENO);
    try {
        // Opened first: a file that cannot be read ends the run before anything is asked.
        std::optional<InputFile> inputFile;
        if (files.first() != u"-")
            inputFile.emplace(files.first());
        const int inputFd = inputFile ? inputFile->fd() : STDIN_FILENO;
        const QString inputName = inputFile ? QString::fromStdString(inputFile->name())
                                            : QStringLiteral("standard input");
        MeteredRun meteredRun(run);
        ProgressLine progress; // erased before any message below
        LookupBatch batch(run.settings, meteredRun.metered(), run.jobs, lines.formatter(), output,
                          progress);
        const QByteArray header = lines.header();
        output.append(std::string_view(header.constData(), std::size_t(header.size())));
        SaftReader reader(inputFd, inputName, [&batch] { batch.flush(); });
        // After a read error or a bad file the parties read before are still checked and
        // printed.
        std::optional<IoError> readError;
        std::optional<QString> fileError;
        try {
            checkParties(reader, batch, customers, suppliers);
        } catch (const IoError& error) {
            readError = error;
        } catch (const SaftError& error) {
            fileError = error.message();
        }
        batch.finish();
        if (progress.onTerminal() || parser.isSet(summaryOption))
            tell(summaryOf(lines.counts(), meteredRun.metered()));
        if (readError)
            return fail(*readError);
        if (fileError)
            return fail(*fileError);
        return exitStatusOf(lines.counts());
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
