// nifcheck-cli, the command-line companion of nifcheck: `nifcheck-cli SUBCOMMAND ...`.
// Parses the options before the subcommand, then hands the rest to the subcommand.
#include "cli/Subcommand.h"
#include "cli/check/CheckCommand.h"
#include "cli/config/ConfigCommand.h"
#include "cli/io/Diagnostics.h"
#include "cli/lookup/LookupCommand.h"
#include "cli/saft/SaftCommand.h"
#include "cli/store/StoreCommand.h"
#include "cli/vies/ViesCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <malloc.h>

#include <csignal>

namespace nifcheck {

namespace {

// `nifcheck-cli help` lists the subcommands in this order.
constexpr Subcommand Subcommands[] = {
    {"check", "Check numbers given as arguments, on standard input or in a file", runCheck},
    {"lookup", "Look numbers up online with the window's settings", runLookup},
    {"saft", "Check the parties of a SAF-T (PT) file against the register", runSaft},
    {"vies", "Ask the EU's VIES whether numbers are registered for intra-EU VAT", runVies},
    {"config", "Write the lookup host, the access key (from standard input) and the quota",
     runConfig},
    {"store", "Show the answers that lookup keeps, or remove some or all", runStore},
};

const QString ProgramName = QStringLiteral("nifcheck-cli");
const QString HelpName = QStringLiteral("help");

const Subcommand* findSubcommand(const QString& name)
{
    for (const Subcommand& subcommand : Subcommands) {
        if (name == QLatin1StringView(subcommand.name))
            return &subcommand;
    }
    return nullptr;
}

QString description()
{
    QString text = QStringLiteral("Checks Portuguese taxpayer numbers (NIF).\n\nSubcommands:");
    const auto addLine = [&text](const QString& name, const QString& summary) {
        text += QStringLiteral("\n  %1  %2").arg(name, -8).arg(summary);
    };
    for (const Subcommand& subcommand : Subcommands)
        addLine(QLatin1StringView(subcommand.name), QLatin1StringView(subcommand.summary));
    addLine(HelpName, QStringLiteral("Show this help, or with a subcommand's name its help"));
    return text;
}

int runSubcommand(const Subcommand& subcommand, QStringList texts,
                  std::vector<std::string_view> bytes)
{
    texts.first() = ProgramName + u' ' + texts.first();
    return subcommand.run(SubcommandArguments(std::move(texts), std::move(bytes)));
}

// `help`, or `help SUBCOMMAND` as `SUBCOMMAND --help`.
int runHelp(const QStringList& arguments, const QCommandLineParser& parser)
{
    if (arguments.isEmpty())
        return printHelp(parser, ProgramName);
    if (arguments.size() > 1)
        return fail(QStringLiteral("help takes at most one subcommand"));
    const Subcommand* subcommand = findSubcommand(arguments.first());
    if (!subcommand)
        return fail(QStringLiteral("unknown subcommand '%1'").arg(arguments.first()));
    return runSubcommand(*subcommand, {arguments.first(), QStringLiteral("--help")},
                         {"", "--help"});
}

int run(const QStringList& texts, const std::vector<std::string_view>& bytes)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version."));
    parser.addOption(versionOption);
    parser.addPositionalArgument(QStringLiteral("subcommand"),
                                 QStringLiteral("What to do; its options follow it."),
                                 QStringLiteral("SUBCOMMAND [options] [arguments]"));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);

    if (!parser.parse(texts))
        return failToParse(parser, texts);
    if (parser.isSet(help))
        return printHelp(parser, ProgramName);
    if (parser.isSet(versionOption))
        return printText(ProgramName + u' ' + QCoreApplication::applicationVersion() + u'\n');
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("no subcommand given; 'nifcheck-cli help' lists them"));
    const QString& name = positional.first();
    if (name == HelpName)
        return runHelp(positional.mid(1), parser);
    const Subcommand* subcommand = findSubcommand(name);
    if (!subcommand) {
        return fail(
            QStringLiteral("unknown subcommand '%1'; 'nifcheck-cli help' lists them").arg(name));
    }
    // Only options that end the program can stand before the subcommand, so the first
    // argument with its name is the subcommand.
    const qsizetype at = texts.indexOf(name, 1);
    return runSubcommand(*subcommand, texts.mid(at), {bytes.begin() + at, bytes.end()});
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    // A reader of the output that goes away makes write(2) fail with EPIPE, which ends the
    // program with exit status 2, instead of killing it with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Large blocks (answers and their texts, up to tens of MiB) get mappings of their own and
    // go back to the system when freed. Left to itself, glibc raises this threshold after the
    // first such block is freed and keeps the later ones in its heaps, which stay resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(ProgramName);
    QCoreApplication::setApplicationVersion(QStringLiteral(NIFCHECK_VERSION));
    const std::vector<std::string_view> bytes(argv, argv + argc);
    return run(QCoreApplication::arguments(), bytes);
}
