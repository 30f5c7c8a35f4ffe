#pragma once
// The error codes of VIES's answers and what follows from each: a final refusal of the
// question, a busy or absent register to ask again later, or a block that ends all asking.
// Codes VIES has not documented count as final: never retried, never read as a verdict.

#include <QString>
#include <QStringView>

namespace nifcheck {

enum class ViesFailureKind { Final, Retryable, Blocked };

ViesFailureKind kindOfViesError(QStringView code);

// "Portugal's VAT register is not answering (MS_UNAVAILABLE)": the code's meaning and the
// code, for the command line.
QString viesErrorReason(QStringView code);
// The same in Portuguese, for the window.
QString viesErrorReasonPortuguese(QStringView code);

} // namespace nifcheck
