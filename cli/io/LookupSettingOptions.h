#pragma once
// --max-age and --quota, the lookup settings that config and the commands that look numbers
// up (lookup, saft) take as options: their names, values and help texts, declared once.
// config writes them into the settings file; the others use them for their run in place of
// the settings, and say so in their help.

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
