// `nifcheck-cli store clear [--ledger]`: removes every kept answer, and with --ledger the
// request ledger.
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreInForce.h"
#include "cli/store/StoreMode.h"
#include "lookup/address/StoreLocation.h"
#include "lookup/api/AnswerStore.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

// Built anew on each call; the parser finds an option by its names, so run() can ask with a fresh
// object.
QCommandLineOption ledgerOption()
{
    return QCommandLineOption(
        QStringLiteral("ledger"),
        QStringLiteral("With clear: remove the ledger of requests sent as well."));
}

QCommandLineOption yesOption()
{
    return QCommandLineOption(
        QStringLiteral("yes"),
        QStringLiteral("With --ledger on a store server: clear the office's ledger, which every "
                       "desk's quota counts."));
}

// The store command also declares these on its own parser and searches them to say which mode an
// option belongs to.
QList<QCommandLineOption> options()
{
    return {ledgerOption(), yesOption()};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Removes every answer that nifcheck and 'nifcheck-cli lookup' keep, and with --ledger\n"
        "the request ledger as well: the requests sent, which the quota counts, and what the\n"
        "service said the key had left. On a store server, which every desk counts on,\n"
        "--ledger needs --yes.\n"
        "Exit status: 0 when done, 2 on an error."));
}

int run(const QCommandLineParser& parser, const QStringList& arguments)
{
    // The arguments come without the mode's name, so anything left is one too many.
    if (!arguments.isEmpty())
        return fail(QStringLiteral("only forget takes numbers"));
    const bool withLedger = parser.isSet(ledgerOption());
    const bool confirmed = parser.isSet(yesOption());
    return withStoreInForce([withLedger, confirmed](AnswerStore& store, LookupSetup&) {
        // The test comes before anything is removed, so a refusal leaves the answers in place too.
        // Only --ledger on a server store needs --yes: plain clear on a server, or --ledger on a
        // local file, goes ahead without it.
        if (withLedger && !confirmed && isServerStore(store.path())) {
            return fail(QStringLiteral("%1 holds the request ledger of every desk: clearing it "
                                       "resets the office's count of the quota; run "
                                       "'nifcheck-cli store clear --ledger --yes' to clear it")
                            .arg(store.path()));
        }
        // The answers go in either case; the flag decides only about the ledger.
        store.clear(withLedger);
        return printText(withLedger
                             ? QStringLiteral("Every answer and the request ledger removed\n")
                             : QStringLiteral("Every answer removed\n"));
    });
}

} // namespace

// The store command reaches this mode through its table: it matches the name, adds the options,
// lets describe set the help text and then calls run.
const StoreMode StoreClearMode = {"clear", options, describe, run};

} // namespace nifcheck
