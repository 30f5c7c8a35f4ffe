#include "cli/store/StoreCommand.h"

#include "cli/io/Diagnostics.h"
#include "cli/store/StoreMode.h"
#include "lookup/settings/StorePath.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

// `nifcheck-cli store --help` lists their options in this order.
constexpr const StoreMode* Modes[] = {&StoreStatsMode, &StoreShowMode, &StoreForgetMode,
                                      &StoreClearMode, &StoreCopyMode};

const StoreMode* findMode(const QString& name)
{
    for (const StoreMode* mode : Modes) {
        if (name == QLatin1StringView(mode->name))
            return mode;
    }
    return nullptr;
}

// The mode that takes the option named `name`; none when no mode does.
const StoreMode* modeTaking(const QString& name)
{
    for (const StoreMode* mode : Modes) {
        for (const QCommandLineOption& option : mode->options()) {
            if (option.names().contains(name))
                return mode;
        }
    }
    return nullptr;
}

// Runs `mode` with its own options, from the whole command line: an option of the mode may
// stand before its name too.
int runMode(const StoreMode& mode, const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    parser.addOptions(mode.options());
    mode.describe(parser);
    if (!parser.parse(arguments.texts())) {
        // The options of every mode were taken already, so this one belongs to another mode.
        const QString option = parser.unknownOptionNames().value(0);
        if (const StoreMode* other = modeTaking(option))
            return fail(
                QStringLiteral("--%1 goes with %2").arg(option, QLatin1StringView(other->name)));
        return failToParse(parser, arguments.texts());
    }
    if (parser.isSet(help))
        return printHelp(parser, arguments.name() + u' ' + QLatin1StringView(mode.name));
    // The first argument is the mode's name.
    return mode.run(parser, parser.positionalArguments().mid(1));
}

} // namespace

int runStore(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Shows or trims the answer store that nifcheck, 'nifcheck-cli lookup' and 'vies' keep "
            "in\n"
            "%1, or on the PostgreSQL server that the setting Store\n"
            "names ('nifcheck-cli config --store URI').\n"
            "  stats          the store it reads, the answers kept, the oldest and newest, the\n"
            "                 file's size, and per service the requests of the last minute,\n"
            "                 hour, day and month (30 days), with the next time the configured\n"
            "                 quota allows one\n"
            "  show NIF       what is kept for the number from each service: when it was\n"
            "                 fetched, the answer as received, its SHA-256 and, for VIES,\n"
            "                 the consultation number\n"
            "  forget NIF...  removes every kept answer for these numbers\n"
            "  clear          removes every kept answer (and the request ledger with --ledger)\n"
            "  copy --to URI  copies the answers and the ledger of the local file into the\n"
            "                 server store at URI; an answer there as new or newer stays,\n"
            "                 and nothing is copied twice\n"
            "Exit status: 0 when done, 2 on an error.")
            .arg(answerStorePath()));
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    // Every mode's options, so that the mode is found wherever its options stand.
    for (const StoreMode* mode : Modes)
        parser.addOptions(mode->options());
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("stats, show, forget, clear or copy."),
                                 QStringLiteral("stats|show NIF|forget NIF...|clear|copy"));

    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (const StoreMode* mode = findMode(parser.positionalArguments().value(0)))
        return runMode(*mode, arguments);
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    return fail(QStringLiteral("give stats, show NIF, forget NIF..., clear or copy --to URI"));
}

} // namespace nifcheck
