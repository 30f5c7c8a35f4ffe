#include "app/LogicalFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRawFont>
#include <QtEndian>

#include <optional>

namespace nifcheck {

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

// Windows' ascent plus descent per em of a TrueType font: (usWinAscent + usWinDescent) of
// its OS/2 table over unitsPerEm of its head table; nothing when the tables are missing.
std::optional<double> windowsCellPerEm(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20)
        return std::nullopt;
    const auto word = [](const QByteArray& table, int offset) {
        return qFromBigEndian<quint16>(table.constData() + offset);
    };
    const quint16 unitsPerEm = word(head, 18);
    if (unitsPerEm == 0)
        return std::nullopt;
    return double(word(os2, 74) + word(os2, 76)) / unitsPerEm;
}

} // namespace

QFont LogicalFont(int height, bool bold)
{
    QFont font(fontFamily());
    font.setBold(bold);
    font.setPixelSize(height < 0 ? -height : pixelSizeForCell(font, height));
    return font;
}

int LogicalFontCellHeight(int height, const QFont& font)
{
    if (height > 0)
        return height;
    if (const std::optional<double> perEm = windowsCellPerEm(font))
        return qRound(-height * *perEm);
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

} // namespace nifcheck
