#include "app/ApplicationIcon.h"

#include <QImageReader>
#include <QPixmap>

namespace nifcheck {

QIcon ApplicationIcon()
{
    // Each file is read as PNG, Qt's own format, and only as PNG: a reader that may detect
    // the format loads every image format plugin (GIF, ICO, JPEG...) to ask each whether it
    // reads the file, at start-up and for good.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        QImageReader reader(QStringLiteral(":/icons/nifcheck-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace nifcheck
