/*
 * Keeps one table that gives each known VIES error code its failure kind and its meaning in
 * English and Portuguese. The three public functions all search it through find(), so a further
 * code needs one more row and no other change here. A code without a row counts as final and gets
 * a general meaning, but the code itself is still shown in the reason.
 */
#include "lookup/vies/ViesErrors.h"

#include <array>

namespace nifcheck {

namespace {

struct ViesError {
    // Compared exactly, case included. The view points at a string literal, which lives as long as
    // the program.
    QStringView code;
    ViesFailureKind kind;
    // UTF-8 bytes, turned into a QString only when a reason is built; the Portuguese texts hold
    // letters such as "ú" that need that decoding.
    const char* meaning;
    const char* meaningPortuguese;
};

constexpr std::array Errors = {
    ViesError{u"INVALID_INPUT", ViesFailureKind::Final, "VIES refused the number as given",
              "o VIES recusou o número como foi enviado"},
    ViesError{u"INVALID_REQUESTER_INFO", ViesFailureKind::Final,
              "VIES refused the requester's number (ViesRequester)",
              "o VIES recusou o NIF do requerente (ViesRequester)"},
    ViesError{u"SERVICE_UNAVAILABLE", ViesFailureKind::Retryable, "VIES is not available",
              "o VIES não está disponível"},
    ViesError{u"MS_UNAVAILABLE", ViesFailureKind::Retryable,
              "Portugal's VAT register is not answering",
              "o registo de IVA português não está a responder"},
    ViesError{u"TIMEOUT", ViesFailureKind::Retryable,
              "Portugal's VAT register did not answer in time",
              "o registo de IVA português não respondeu a tempo"},
    ViesError{u"GLOBAL_MAX_CONCURRENT_REQ", ViesFailureKind::Retryable,
              "VIES is busy with too many requests", "o VIES está ocupado com demasiados pedidos"},
    ViesError{u"GLOBAL_MAX_CONCURRENT_REQ_TIME", ViesFailureKind::Retryable,
              "VIES is busy with too many requests", "o VIES está ocupado com demasiados pedidos"},
    ViesError{u"MS_MAX_CONCURRENT_REQ", ViesFailureKind::Retryable,
              "Portugal's VAT register is busy with too many requests",
              "o registo de IVA português está ocupado com demasiados pedidos"},
    ViesError{u"MS_MAX_CONCURRENT_REQ_TIME", ViesFailureKind::Retryable,
              "Portugal's VAT register is busy with too many requests",
              "o registo de IVA português está ocupado com demasiados pedidos"},
    ViesError{u"VAT_BLOCKED", ViesFailureKind::Blocked,
              "VIES blocks requests for VAT numbers from this requester",
              "o VIES bloqueou os pedidos deste requerente"},
    ViesError{u"IP_BLOCKED", ViesFailureKind::Blocked,
              "VIES blocks requests from this computer's address",
              "o VIES bloqueou os pedidos do endereço deste computador"},
};

// The result points into the static table: it stays valid, is not to be freed, and is null for a
// code without a row.
const ViesError* find(QStringView code)
{
    for (const ViesError& error : Errors) {
        if (error.code == code)
            return &error;
    }
    return nullptr;
}

} // namespace

ViesFailureKind kindOfViesError(QStringView code)
{
    const ViesError* error = find(code);
    // Final keeps ViesLookup from repeating a question whose error it cannot interpret.
    return error ? error->kind : ViesFailureKind::Final;
}

QString viesErrorReason(QStringView code)
{
    const ViesError* error = find(code);
    const QString meaning = error ? QString::fromUtf8(error->meaning)
                                  : QStringLiteral("VIES answered with an unknown error");
    // Both places are filled in one step, so a "%1" inside a code taken from an answer is not
    // replaced in turn. "TIMEOUT" gives "Portugal's VAT register did not answer in time
    // (TIMEOUT)".
    return QStringLiteral("%1 (%2)").arg(meaning, code);
}

QString viesErrorReasonPortuguese(QStringView code)
{
    const ViesError* error = find(code);
    const QString meaning = error ? QString::fromUtf8(error->meaningPortuguese)
                                  : QStringLiteral("o VIES respondeu com um erro desconhecido");
    return QStringLiteral("%1 (%2)").arg(meaning, code);
}

} // namespace nifcheck
