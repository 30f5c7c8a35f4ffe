/*
 * Both functions keep an option's name and value name the same for either use and let only the
 * help text differ. No default value is set on the options: the 30d is mere help text, so a parser
 * reports an option that was not given as unset, with an empty value.
 */
#include "cli/io/LookupSettingOptions.h"

#include "lookup/settings/Durations.h"

namespace nifcheck {

QCommandLineOption maxAgeOptionFor(SettingUse use)
{
    return QCommandLineOption(
        QStringLiteral("max-age"),
        use == SettingUse::Written
            ? QStringLiteral("Use a kept answer younger than DURATION without a request, as in "
                             "30d, 12h, 10min or 30s; 0 asks every time (default 30d).")
            : QStringLiteral("Use a kept answer younger than DURATION without a request, 0 for "
                             "none (default: the setting MaxAge, else 30d)."),
        QStringLiteral("DURATION"));
}

QCommandLineOption quotaOptionFor(SettingUse use)
{
    return QCommandLineOption(
        QStringLiteral("quota"),
        use == SettingUse::Written
            ? QStringLiteral("The access key's quota, that lookup keeps to: %1; empty for none.")
                  .arg(QuotaSyntax)
            : QStringLiteral("The access key's quota, in place of the configured one: %1.")
                  .arg(QuotaSyntax),
        QStringLiteral("LIST"));
}

} // namespace nifcheck
