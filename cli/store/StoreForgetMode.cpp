// `nifcheck-cli store forget NIF...`: removes every kept answer for these numbers.
#include "check/ValidarNIF.h"
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreInForce.h"
#include "cli/store/StoreMode.h"
#include "lookup/api/AnswerStore.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

QList<QCommandLineOption> options()
{
    return {};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Removes every answer kept for these numbers from the answer store that nifcheck and\n"
        "'nifcheck-cli lookup' keep; nothing is removed when one of them is not a valid NIF.\n"
        "Exit status: 0 when done, 2 on an error."));
    parser.addPositionalArgument(QStringLiteral("NIF"),
                                 QStringLiteral("The numbers whose answers to remove."),
                                 QStringLiteral("NIF..."));
}

int run(const QCommandLineParser&, const QStringList& numbers)
{
    if (numbers.isEmpty())
        return fail(QStringLiteral("forget needs the numbers whose answers to remove"));
    // Every number is checked before the store is opened, so a bad one anywhere in the list stops
    // the whole command: with a valid first number and an invalid second, the answers for the
    // first stay too.
    for (const QString& number : numbers) {
        if (!ValidarNIF(number.toStdString()))
            return fail(QStringLiteral("'%1' is not a valid NIF; nothing removed").arg(number));
    }
    // Capturing the list by reference is enough, because withStoreInForce() runs the lambda before
    // it returns.
    return withStoreInForce([&numbers](AnswerStore& store, LookupSetup&) {
        // The count is of answers, not of numbers: a number can have answers from several
        // services, so forgetting two numbers may report 3, and numbers with nothing kept add 0.
        const qint64 removed = store.forget(numbers);
        return printText(removed == 1 ? QStringLiteral("1 answer removed\n")
                                      : QStringLiteral("%1 answers removed\n").arg(removed));
    });
}

} // namespace

const StoreMode StoreForgetMode = {"forget", options, describe, run};

} // namespace nifcheck
