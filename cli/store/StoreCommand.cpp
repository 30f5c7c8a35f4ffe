#include "cli/store/StoreCommand.h"

#include "check/ValidarNIF.h"
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreCopy.h"
#include "lookup/address/LookupAddress.h"
#include "lookup/address/StoreLocation.h"
#include "lookup/address/UserPart.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/StoreError.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "lookup/settings/LookupSetup.h"
#include "lookup/settings/StorePath.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace nifcheck {

namespace {

QString timeText(const std::optional<QDateTime>& time)
{
    return time ? UtcTimeText(*time) : QStringLiteral("-");
}

QString statsText(AnswerStore& store, LookupSetup& setup)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const StoreStats stats = store.stats(now);
    QString text = QStringLiteral("store\t%1\n").arg(store.path());
    if (!isServerStore(store.path())) {
        // The write-ahead log beside the file holds the latest answers until it is folded in.
        const qint64 size = QFileInfo(store.path()).size() +
                            QFileInfo(store.path() + QStringLiteral("-wal")).size();
        text += QStringLiteral("size\t%1 bytes\n").arg(size);
    }
    text += QStringLiteral("answers\t%1\n").arg(stats.answers);
    text += QStringLiteral("oldest\t%1\n").arg(timeText(stats.oldest));
    text += QStringLiteral("newest\t%1\n").arg(timeText(stats.newest));

    // The next allowed request is that of the host, key and quota in force.
    const std::optional<QList<RequestLimit>>& quota = setup.quota().value;
    const bool underQuota = quota && !quota->isEmpty();
    const QString configuredService =
        setup.host().isEmpty() ? QString() : ServiceAddress(setup.host());
    for (const ServiceRequests& service : stats.services) {
        text += QStringLiteral("requests\t%1\tminute %2\thour %3\tday %4\tmonth %5")
                    .arg(shownAddress(service.service))
                    .arg(service.lastMinute)
                    .arg(service.lastHour)
                    .arg(service.lastDay)
                    .arg(service.lastMonth);
        if (underQuota && service.service == configuredService) {
            const QString keyHash = LedgerKeyHash(setup.accessKey().value.value_or(QString()));
            text += QStringLiteral("\tnext allowed %1")
                        .arg(UtcTimeText(store.nextAllowed(service.service, keyHash, *quota, now)));
        }
        text += u'\n';
    }
    return text;
}

} // namespace

int runStore(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Shows or trims the answer store that nifcheck and 'nifcheck-cli lookup' keep in\n"
            "%1, or on the PostgreSQL server that the setting Store\n"
            "names ('nifcheck-cli config --store URI').\n"
            "  stats          the store it reads, the answers kept, the oldest and newest, the\n"
            "                 file's size, and per service the requests of the last minute,\n"
            "                 hour, day and month (30 days), with the next time the configured\n"
            "                 quota allows one\n"
            "  forget NIF...  removes every kept answer for these numbers\n"
            "  clear          removes every kept answer (and the request ledger with --ledger)\n"
            "  copy --to URI  copies the answers and the ledger of the local file into the\n"
            "                 server store at URI; an answer there as new or newer stays,\n"
            "                 and nothing is copied twice\n"
            "Exit status: 0 when done, 2 on an error.")
            .arg(answerStorePath()));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption ledgerOption(
        QStringLiteral("ledger"),
        QStringLiteral("With clear: remove the ledger of requests sent as well."));
    const QCommandLineOption toOption(
        QStringLiteral("to"),
        QStringLiteral("With copy: the server store to copy into, a postgresql:// URI."),
        QStringLiteral("URI"));
    parser.addOptions({help, ledgerOption, toOption});
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("stats, forget, clear or copy."),
                                 QStringLiteral("stats|forget NIF...|clear|copy"));

    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    const QStringList numbers = positional.mid(1);
    if (action != u"stats" && action != u"forget" && action != u"clear" && action != u"copy")
        return fail(QStringLiteral("give stats, forget NIF..., clear or copy --to URI"));
    if (action == u"forget" && numbers.isEmpty())
        return fail(QStringLiteral("forget needs the numbers whose answers to remove"));
    if (action != u"forget" && !numbers.isEmpty())
        return fail(QStringLiteral("only forget takes numbers"));
    for (const QString& number : numbers) {
        if (!ValidarNIF(number.toStdString()))
            return fail(QStringLiteral("'%1' is not a valid NIF; nothing removed").arg(number));
    }
    if (parser.isSet(ledgerOption) && action != u"clear")
        return fail(QStringLiteral("--ledger goes with clear"));
    if (parser.isSet(toOption) != (action == u"copy"))
        return fail(QStringLiteral("copy goes with --to URI, and --to with copy"));
    const QString target = parser.value(toOption).trimmed();
    if (action == u"copy" && !isServerStore(target))
        return fail(QStringLiteral("--to takes a PostgreSQL address such as "
                                   "postgresql://user@host/dbname"));
    if (const std::optional<QString> fault = storeLocationFault(target))
        return fail(*fault);

    try {
        if (action == u"copy")
            return printText(copyLocalStore(LoadLookupService(), target));
        LookupSetup setup = LookupSetup::read();
        const LookupService& service = LoadLookupService();
        if (!setup.storeLocation().value)
            return fail(setup.storeLocation().fault);
        const std::unique_ptr<AnswerStore> opened =
            service.openAnswerStore(*setup.storeLocation().value);
        AnswerStore& store = *opened;
        if (action == u"stats")
            return printText(statsText(store, setup));
        if (action == u"forget") {
            const qint64 removed = store.forget(numbers);
            return printText(removed == 1 ? QStringLiteral("1 answer removed\n")
                                          : QStringLiteral("%1 answers removed\n").arg(removed));
        }
        store.clear(parser.isSet(ledgerOption));
        return printText(parser.isSet(ledgerOption)
                             ? QStringLiteral("Every answer and the request ledger removed\n")
                             : QStringLiteral("Every answer removed\n"));
    } catch (const std::exception& error) {
        // A StoreError, or the lookup module that holds the store cannot be loaded.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace nifcheck
