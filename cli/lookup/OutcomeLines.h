#pragma once
// The output line of one number of `nifcheck-cli lookup`: TSV ("NIF<TAB>ok<TAB>" and the
// six details, "NIF<TAB>invalid", "NIF<TAB>failed<TAB>message", its texts written by
// appendLineField) or one JSON object, which for a number found also says where the answer
// came from and when it arrived, and carries its record. With fields (--field), an ok line
// adds their texts as columns, or in JSON their values under "fields". Both in UTF-8,
// ending in LF, and without control characters (see PrintableText), written straight from the
// records read to the output.

#include "cli/lookup/RecordFields.h"
#include "lookup/metered/LookupOutcome.h"

#include <QString>

namespace nifcheck {

class OutputBuffer;

// `number` is shown as given; `lookedUp` is the number whose record is read. Throw IoError.
void writeTsvLine(OutputBuffer& output, const QString& number, const QString& lookedUp,
                  const LookupOutcome& outcome, const RecordFields& fields);
void writeJsonLine(OutputBuffer& output, const QString& number, const QString& lookedUp,
                   const LookupOutcome& outcome, const RecordFields& fields);

} // namespace nifcheck
