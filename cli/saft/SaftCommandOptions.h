#pragma once
// The options of `nifcheck-cli saft` with their help texts, and the command's own help text
// and argument, declared on a parser; the metered lookup's options are those of lookup
// (MeteredRunOptions). SaftArguments works out what they amount to.

#include "cli/lookup/MeteredRunOptions.h"

#include <QCommandLineOption>

class QCommandLineParser;

namespace nifcheck {

struct SaftCommandOptions {
    SaftCommandOptions();

    // Sets the command's help text and adds its options and argument to `parser`.
    void declare(QCommandLineParser& parser) const;

    QCommandLineOption help;
    QCommandLineOption customers;
    QCommandLineOption suppliers;
    QCommandLineOption csv;
    QCommandLineOption json;
    QCommandLineOption summary;
    MeteredRunOptions run;
};

} // namespace nifcheck
