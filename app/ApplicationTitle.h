#pragma once
// The application title: the executable's file name without its folder, cut
// before its first dot, its first character kept and the rest in lower case.
// It captions the failure report and is the notification icon's tip.

#include <QString>

namespace nifcheck {

QString ApplicationTitleFromPath(const QString& executablePath);

// The title of this process, from QCoreApplication::applicationFilePath().
QString ApplicationTitle();

} // namespace nifcheck
