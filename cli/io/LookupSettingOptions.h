#pragma once
// --max-age and --quota, the lookup settings that both config and lookup take as options:
// their names, values and help texts, declared once. config writes them into the settings
// file; lookup uses them for its run in place of the settings, and says so in its help.

#include <QCommandLineOption>

namespace nifcheck {

// What a command does with the options' values.
enum class SettingUse {
    Written,   // kept in the settings file for every later lookup
    ForOneRun, // in place of the settings for this run only
};

QCommandLineOption maxAgeOptionFor(SettingUse use);
QCommandLineOption quotaOptionFor(SettingUse use);

} // namespace nifcheck
