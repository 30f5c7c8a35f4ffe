#include "ApplicationIcon.h"

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/nifcheck-%1.png").arg(size), QSize(size, size));
    return icon;
}
