// `nifcheck-cli store copy --to URI`: copies the local store into a server store
// (StoreCopy.h).
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreCopy.h"
#include "cli/store/StoreMode.h"
#include "lookup/address/StoreLocation.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/settings/StorePath.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

// The parser registers this option through options() and run() looks it up again, so building it
// in one place keeps the two names the same.
QCommandLineOption toOption()
{
    return QCommandLineOption(
        QStringLiteral("to"),
        QStringLiteral("With copy: the server store to copy into, a postgresql:// URI."),
        QStringLiteral("URI"));
}

QList<QCommandLineOption> options()
{
    return {toOption()};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral(
            "Copies the answers and the request ledger of the local file\n"
            "%1\n"
            "into the server store at URI, which the desks of an office share, so that the office\n"
            "starts from what its desks have asked. An answer there as new or newer stays, and\n"
            "nothing is copied twice.\n"
            "Exit status: 0 when done, 2 on an error.")
            .arg(answerStorePath()));
}

int run(const QCommandLineParser& parser, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return fail(QStringLiteral("only forget takes numbers"));
    if (!parser.isSet(toOption()))
        return fail(QStringLiteral("copy needs --to URI"));
    // Blanks around the URI go first, so both checks and the copy work on the same text.
    const QString target = parser.value(toOption()).trimmed();
    // copyLocalStore() opens its target with the same call as the local file, so a file path has
    // to be turned away here.
    if (!isServerStore(target))
        return fail(QStringLiteral("--to takes a PostgreSQL address such as "
                                   "postgresql://user@host/dbname"));
    if (const std::optional<QString> fault = storeLocationFault(target))
        return fail(*fault);
    // An error partway can leave earlier batches on the server; a repeated copy goes through all
    // the answers again from the start.
    try {
        return printText(copyLocalStore(LoadLookupService(), target));
    } catch (const std::exception& error) {
        // A StoreError, or the lookup module that holds the store cannot be loaded.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

// The extern declaration in StoreMode.h gives this const external linkage; without it, a const at
// namespace scope would be local to this file.
const StoreMode StoreCopyMode = {"copy", options, describe, run};

} // namespace nifcheck
