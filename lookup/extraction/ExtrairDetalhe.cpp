#include "ExtrairDetalhe.h"

DetailExtraction ExtrairDetalhe(const QString& recordsText, DetailPattern& pattern)
{
    DetailExtraction result;
    result.match = pattern.firstMatch(recordsText).toString();
    // QString::remove drops non-overlapping occurrences from the left and does not
    // search again where the text closes up.
    result.afterPrefix = result.match;
    result.afterPrefix.remove(pattern.key() + QStringLiteral("\":\""));
    result.detail = result.afterPrefix;
    result.detail.remove(QStringLiteral("\","));
    return result;
}
