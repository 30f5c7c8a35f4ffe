#pragma once
// The output line of one number of `nifcheck-cli vies`: TSV ("NIF<TAB>registered<TAB>" then
// the name, the address (its lines as \n), the request date (UTC) and the consultation
// number; "NIF<TAB>not-registered<TAB>..." the same; "NIF<TAB>invalid";
// "NIF<TAB>failed<TAB>reason"), or one JSON object that also says where the answer came
// from and when it arrived, and carries VIES's answer as sent under "answer". Both in UTF-8,
// ending in LF, without control characters (PrintableText).

#include "lookup/vies/ViesOutcome.h"

#include <QString>

namespace nifcheck {

class OutputBuffer;

// `outcome` is null for a number that fails the local check. Throw IoError.
void writeViesTsvLine(OutputBuffer& output, const QString& written, const ViesOutcome* outcome);
void writeViesJsonLine(OutputBuffer& output, const QString& written, const QString& number,
                       const ViesOutcome* outcome);

// "registered", "not-registered", "invalid" (no outcome) or "failed".
QStringView viesStatusName(const ViesOutcome* outcome);

} // namespace nifcheck
