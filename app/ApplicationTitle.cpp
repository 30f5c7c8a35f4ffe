/*
 * Works out the title once per process, on the first call, and returns that stored copy from then
 * on.
 */
#include "app/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace nifcheck {

QString ApplicationTitleFromPath(const QString& executablePath)
{
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString stem = fileName.section(u'.', 0, 0);
    // A name such as ".app" has an empty stem, and first(1) needs a character.
    if (stem.isEmpty())
        return stem;
    return stem.first(1) + stem.sliced(1).toLower();
}

QString ApplicationTitle()
{
    static const QString title = ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
    return title;
}

} // namespace nifcheck
