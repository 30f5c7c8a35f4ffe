#include "lookup/settings/QuotaSetting.h"

#include "lookup/settings/SettingsFiles.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <optional>

namespace nifcheck {

namespace {

// The value of the line "Quota=..." of the group [General] in the INI file at `path` as
// written, when it holds a ';': the settings reader takes that for the start of a comment
// and would read "1/min;10/h" as "1/min".
std::optional<QString> quotaWithSemicolon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inGeneral = true; // lines before any group header belong to [General]
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inGeneral = line == u"[General]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGeneral && equals > 0 && line.left(equals).trimmed() == u"Quota" &&
            line.indexOf(u';', equals) > 0)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

QString readQuotaSetting()
{
    for (const QString& path : settingsFilePaths()) {
        if (std::optional<QString> written = quotaWithSemicolon(path))
            return *written; // no quota: it is refused with what was written
        const QSettings file(path, QSettings::IniFormat);
        // A hand-written "Quota=1/min,10/h" reads as a list: its pieces are joined again.
        if (file.contains(QStringLiteral("Quota")))
            return file.value(QStringLiteral("Quota")).toStringList().join(u',');
    }
    return {};
}

QString readMaxAgeSetting()
{
    const QVariant maxAge = readLayeredSetting(QStringLiteral("MaxAge"));
    return maxAge.isValid() ? maxAge.toString() : QStringLiteral("%1d").arg(DefaultMaxAge.count());
}

QString readStoreSetting()
{
    return readLayeredSetting(QStringLiteral("Store")).toString().trimmed();
}

} // namespace nifcheck
