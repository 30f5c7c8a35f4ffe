// `nifcheck-cli store stats`: what the answer store in force holds, and per service the
// requests of the ledger with the next one that the quota in force allows.
#include "cli/io/Diagnostics.h"
#include "cli/store/StoreInForce.h"
#include "cli/store/StoreMode.h"
#include "lookup/address/LookupAddress.h"
#include "lookup/address/StoreLocation.h"
#include "lookup/address/UserPart.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/metered/LedgerKeyHash.h"
#include "lookup/settings/LookupSetup.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>

namespace nifcheck {

namespace {

QString timeText(const std::optional<QDateTime>& time)
{
    return time ? UtcTimeText(*time) : QStringLiteral("-");
}

QString countText(const std::optional<qint64>& count)
{
    return count ? QString::number(*count) : QStringLiteral("-");
}

// What the service last said a key had left, and when; "-" for a count it did not give.
QString creditsLine(const ServiceCredits& credits)
{
    const CreditsLeft& left = credits.left;
    return QStringLiteral("left\t%1\tminute %2\thour %3\tday %4\tmonth %5\tpaid %6\tsaid %7\n")
        .arg(shownAddress(credits.service), countText(left.minute), countText(left.hour),
             countText(left.day), countText(left.month), countText(left.paid),
             UtcTimeText(left.said));
}

QString statsText(AnswerStore& store, LookupSetup& setup)
{
    const StoreStats stats = store.stats();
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

    // The next allowed request is that of the host, key and quota in force, shown whenever a
    // quota is set or the service said a period is spent; the configured service has its
    // line even before its first request.
    const QList<RequestLimit> quota = setup.quota().value.value_or(QList<RequestLimit>());
    const QString configuredService =
        setup.host().isEmpty() ? QString() : ServiceAddress(setup.host());
    const QString keyHash = LedgerKeyHash(setup.accessKey().value.value_or(QString()));
    const bool spent = std::any_of(
        stats.credits.cbegin(), stats.credits.cend(), [&](const ServiceCredits& credits) {
            return credits.service == configuredService && credits.keyHash == keyHash &&
                   credits.left.spentPeriod();
        });
    QList<ServiceRequests> services = stats.services;
    if (!configuredService.isEmpty() && (!quota.isEmpty() || spent) &&
        std::none_of(services.cbegin(), services.cend(), [&](const ServiceRequests& service) {
            return service.service == configuredService;
        }))
        services.append(ServiceRequests{configuredService});
    for (const ServiceRequests& service : services) {
        text += QStringLiteral("requests\t%1\tminute %2\thour %3\tday %4\tmonth %5")
                    .arg(shownAddress(service.service))
                    .arg(service.lastMinute)
                    .arg(service.lastHour)
                    .arg(service.lastDay)
                    .arg(service.lastMonth);
        if ((!quota.isEmpty() || spent) && service.service == configuredService) {
            text += QStringLiteral("\tnext allowed %1")
                        .arg(UtcTimeText(store.nextAllowed(service.service, keyHash, quota)));
        }
        text += u'\n';
    }
    for (const ServiceCredits& credits : stats.credits)
        text += creditsLine(credits);
    return text;
}

QList<QCommandLineOption> options()
{
    return {};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Shows the answer store that nifcheck and 'nifcheck-cli lookup' keep: where it is,\n"
        "the answers kept, the oldest and newest, the file's size, and per service the\n"
        "requests of the last minute, hour, day and month (30 days), with the next time the\n"
        "configured quota allows one, and what the service last said the key had left.\n"
        "Exit status: 0 when done, 2 on an error."));
}

int run(const QCommandLineParser&, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return fail(QStringLiteral("only forget takes numbers"));
    return withStoreInForce(
        [](AnswerStore& store, LookupSetup& setup) { return printText(statsText(store, setup)); });
}

} // namespace

const StoreMode StoreStatsMode = {"stats", options, describe, run};

} // namespace nifcheck
