#include "QuotaSetting.h"

#include "Settings.h"

#include <QSettings>
#include <QStringList>

QString readQuotaSetting()
{
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    // A hand-written "Quota=1/min,10/h" reads as a list: its pieces are joined again.
    return file.value(QStringLiteral("Quota")).toStringList().join(u',');
}

QString readMaxAgeSetting()
{
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    return file.value(QStringLiteral("MaxAge"), QStringLiteral("%1d").arg(DefaultMaxAge.count()))
        .toString();
}
