#include "cli/store/StoreCopy.h"

#include "lookup/api/AnswerStore.h"
#include "lookup/api/LookupService.h"
#include "lookup/settings/StorePath.h"

#include <QFileInfo>

namespace nifcheck {

namespace {

// Answers sent to the server in one transaction.
constexpr qsizetype AnswersAtATime = 500;

QString counted(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1StringView(count == 1 ? one : many));
}

} // namespace

QString copyLocalStore(const LookupService& service, const QString& target)
{
    const QString source = answerStorePath();
    if (!QFileInfo::exists(source))
        return QStringLiteral("Nothing copied: there is no local store at %1\n").arg(source);
    const std::unique_ptr<AnswerStore> local = service.openAnswerStore(source);
    const std::unique_ptr<AnswerStore> server = service.openAnswerStore(target);

    qint64 answers = 0;
    qint64 answersCopied = 0;
    QList<KeptAnswer> batch;
    const auto send = [&] {
        answersCopied += server->keepNewer(batch);
        batch.clear();
    };
    local->eachAnswer([&](const KeptAnswer& answer) {
        ++answers;
        batch.append(answer);
        if (batch.size() == AnswersAtATime)
            send();
    });
    send();
    // The answers held for this server while it could not be reached went with the rest.
    local->releaseHeld(server->path(), local->heldForServer(server->path()));
    const QList<LedgerEntry> entries = local->ledger();
    const qint64 entriesCopied = server->addToLedger(entries);
    // "Copied to URI: 2 of 3 answers, 0 of 4 ledger entries": the others were there.
    return QStringLiteral("Copied to %1: %2 of %3, %4 of %5\n")
        .arg(server->path(), QString::number(answersCopied), counted(answers, "answer", "answers"),
             QString::number(entriesCopied),
             counted(entries.size(), "ledger entry", "ledger entries"));
}

} // namespace nifcheck
