/*
 * Builds the Portuguese texts for a lookup's result from the outcome or VIES verdict passed in,
 * and keeps no state. Status lines say where the details came from and when; notice texts say why
 * there are none. Text taken from the service, the store or the VIES reasons is escaped before it
 * enters a notice.
 */
#include "app/flow/LookupStatusTexts.h"

namespace nifcheck {

namespace {

constexpr qsizetype LongestServiceMessage = 200;
constexpr qsizetype LongestStoreFailure = 400;

QString localTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// "HH:mm", with the date after it when it is not today.
QString nextRequestTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    if (local.date() == QDate::currentDate())
        return local.toString(QStringLiteral("HH:mm"));
    // The quotes keep "de" literal, since a bare d in a Qt format is the day.
    return local.toString(QStringLiteral("HH:mm 'de' dd/MM/yyyy"));
}

QString serviceMessage(const LookupOutcome& failure)
{
    // Cut first, then escaped: the 200 counts the service's own characters and the cut cannot
    // split an escape sequence. The result may be longer, as each "&" grows to five characters.
    return failure.serviceMessage.left(LongestServiceMessage).toHtmlEscaped();
}

} // namespace

QString freshStatus(const QDateTime& fetched)
{
    return QStringLiteral("Dados do serviço, %1").arg(localTime(fetched));
}

QString keptStatus(const QDateTime& fetched)
{
    return QStringLiteral("Dados guardados de %1").arg(localTime(fetched));
}

// `fetched` is the kept answer's time, while `failure` is the newer attempt that gave nothing.
// With a quota that reopens today at 14:30 the line ends in "não atualizados: limite de pedidos
// atingido até 14:30".
QString notRenewedStatus(const QDateTime& fetched, const LookupOutcome& failure)
{
    QString reason;
    switch (failure.failure) {
    case LookupOutcome::Failure::Quota:
        reason = QStringLiteral("limite de pedidos atingido até %1")
                     .arg(nextRequestTime(failure.nextAllowed));
        break;
    case LookupOutcome::Failure::Refused:
        reason = QStringLiteral("o serviço recusou o pedido");
        break;
    case LookupOutcome::Failure::NoLedger:
        reason = QStringLiteral("o registo de pedidos não pode ser escrito");
        break;
    case LookupOutcome::Failure::NoRecord: // never with a kept answer
    case LookupOutcome::Failure::Other:
        reason = QStringLiteral("sem resposta do serviço");
        break;
    }
    return QStringLiteral("%1; não atualizados: %2").arg(keptStatus(fetched), reason);
}

QString failureNoticeBody(const LookupOutcome& failure)
{
    switch (failure.failure) {
    case LookupOutcome::Failure::Quota:
        return QStringLiteral("Limite de pedidos atingido; próximo pedido às %1.")
            .arg(nextRequestTime(failure.nextAllowed));
    case LookupOutcome::Failure::Refused:
        return QStringLiteral("O serviço recusou o pedido: %1").arg(serviceMessage(failure));
    case LookupOutcome::Failure::NoLedger:
        // The store's failure names the store (a server without a password) and the reason.
        return QStringLiteral("O registo de pedidos não pode ser escrito: %1. Nenhum pedido é "
                              "enviado que o registo não conte.")
            .arg(failure.storeFailure.left(LongestStoreFailure).toHtmlEscaped());
    case LookupOutcome::Failure::NoRecord:
        return QStringLiteral("Sem registo para este NIF.");
    case LookupOutcome::Failure::Other:
        break;
    }
    // Empty tells the flow that there is no reason to give; the notice then has the VIES line
    // alone, or no body.
    return {};
}

QString viesStatus(const QDateTime& requestDate)
{
    return QStringLiteral("Dados do VIES, %1").arg(localTime(requestDate));
}

// The flow shows a registration with a name in the detail fields, so Registered gets here only
// when the name is empty.
QString viesNoticeLine(const ViesVerdict& verdict)
{
    switch (verdict.kind) {
    case ViesVerdict::Kind::NotRegistered:
        return QStringLiteral("VIES: sem registo de IVA intracomunitário.");
    case ViesVerdict::Kind::Registered:
        return QStringLiteral("VIES: registado para IVA intracomunitário, sem nome conhecido.");
    case ViesVerdict::Kind::Failed:
        break;
    }
    // Only Failed reaches this point: without an error code there is no reason to translate.
    if (verdict.errorCode.isEmpty())
        return QStringLiteral("VIES: sem resposta válida do VIES.");
    return QStringLiteral("VIES: %1.")
        .arg(viesErrorReasonPortuguese(verdict.errorCode).toHtmlEscaped());
}

} // namespace nifcheck
