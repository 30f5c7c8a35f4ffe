/*
 * Splits a VIES address into street and locality, taking the locality from the last line that is
 * not blank.
 */
#include "app/flow/ViesDetails.h"

#include <QRegularExpression>
#include <QStringList>

namespace nifcheck {

std::array<QString, 6> viesDetails(const ViesVerdict& registered)
{
    static const QRegularExpression postalLine(QStringLiteral("^\\d{4}-\\d{3}\\s+(.*)$"));
    QStringList lines;
    for (const QString& line : registered.address.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    QString locality;
    if (!lines.isEmpty()) {
        const QRegularExpressionMatch match = postalLine.match(lines.constLast());
        // "RUA A 1", "LOTE 2", "1000-001 LISBOA" gives "RUA A 1, LOTE 2" and "LISBOA". "1000-001
        // LISBOA" alone leaves the address empty.
        if (match.hasMatch() || lines.size() > 1) {
            locality = match.hasMatch() ? match.captured(1).trimmed() : lines.constLast();
            lines.removeLast();
        }
    }
    return {registered.name, lines.join(QStringLiteral(", ")), locality, {}, {}, {}};
}

} // namespace nifcheck
