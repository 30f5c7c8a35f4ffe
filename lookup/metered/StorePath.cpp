/*
 * Builds the path anew at each call from the environment and creates no directory.
 */
#include "StorePath.h"

#include <QDir>

QString answerStorePath()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/nifcheck/lookups.sqlite3");
}
