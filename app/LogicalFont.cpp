#include "LogicalFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace {

QString fontFamily()
{
    static const QString family =
        QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
            ? QStringLiteral("Tahoma")
            : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

// The pixel size whose cell (ascent plus descent) is `cellHeight` pixels high.
int pixelSizeForCell(const QFont& font, int cellHeight)
{
    constexpr int ReferenceSize = 100;
    QFont reference = font;
    reference.setPixelSize(ReferenceSize);
    const QFontMetricsF metrics(reference);
    return qMax(1, qRound(cellHeight * ReferenceSize / (metrics.ascent() + metrics.descent())));
}

} // namespace

QFont LogicalFont(int height, bool bold)
{
    QFont font(fontFamily());
    font.setBold(bold);
    font.setPixelSize(height < 0 ? -height : pixelSizeForCell(font, height));
    return font;
}
