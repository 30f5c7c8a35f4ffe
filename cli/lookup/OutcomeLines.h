#pragma once
// The output line of one number of `nifcheck-cli lookup`: TSV ("NIF<TAB>ok<TAB>" and the
// six details, "NIF<TAB>invalid", "NIF<TAB>failed<TAB>message", its texts written by
// appendLineField) or one JSON object, which for a number found also says where the answer
// came from and when it arrived, and carries its record. With fields (--field), an ok line
// adds their texts as columns, or in JSON their values under "fields". Both in UTF-8,
// ending in LF, and without control characters (see PrintableText).

#include "cli/lookup/RecordFields.h"
#include "lookup/metered/LookupOutcome.h"

#include <QByteArray>
#include <QString>

namespace nifcheck {

// `number` is shown as given; `lookedUp` is the number whose record is read.
QByteArray tsvLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                   const RecordFields& fields);
QByteArray jsonLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                    const RecordFields& fields);

} // namespace nifcheck
