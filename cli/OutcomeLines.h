#pragma once
// The output line of one number of `nifcheck-cli lookup`: TSV ("NIF<TAB>ok<TAB>" and the
// six details, "NIF<TAB>invalid", "NIF<TAB>failed<TAB>message", its texts written by
// appendLineField) or one JSON object, which for a number found also says where the answer
// came from and when it arrived. Both in UTF-8, ending in LF, and without control
// characters (see PrintableText).

#include "LookupOutcome.h"

#include <QByteArray>
#include <QString>

QByteArray tsvLine(const QString& number, const LookupOutcome& outcome);
QByteArray jsonLine(const QString& number, const LookupOutcome& outcome);
