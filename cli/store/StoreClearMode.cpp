// `nifcheck-cli store clear [--ledger]`: removes every kept answer, and with --ledger the
// request ledger.
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreInForce.h"
#include "cli/store/StoreMode.h"
#include "lookup/api/AnswerStore.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

QCommandLineOption ledgerOption()
{
    return QCommandLineOption(
        QStringLiteral("ledger"),
        QStringLiteral("With clear: remove the ledger of requests sent as well."));
}

QList<QCommandLineOption> options()
{
    return {ledgerOption()};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Removes every answer that nifcheck and 'nifcheck-cli lookup' keep, and with --ledger\n"
        "the request ledger as well: the requests sent, which the quota counts.\n"
        "Exit status: 0 when done, 2 on an error."));
}

int run(const QCommandLineParser& parser, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return fail(QStringLiteral("only forget takes numbers"));
    const bool withLedger = parser.isSet(ledgerOption());
    return withStoreInForce([withLedger](AnswerStore& store, LookupSetup&) {
        store.clear(withLedger);
        return printText(withLedger
                             ? QStringLiteral("Every answer and the request ledger removed\n")
                             : QStringLiteral("Every answer removed\n"));
    });
}

} // namespace

const StoreMode StoreClearMode = {"clear", options, describe, run};

} // namespace nifcheck
