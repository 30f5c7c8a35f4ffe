#pragma once
// The options of `nifcheck-cli lookup` with their help texts, and the command's own help
// text and arguments, declared on a parser. LookupArguments works out what they amount to.

#include "cli/csv/CsvCommandOptions.h"
#include "cli/lookup/MeteredRunOptions.h"

#include <QCommandLineOption>

class QCommandLineParser;

namespace nifcheck {

struct LookupCommandOptions {
    LookupCommandOptions();

    // Sets the command's help text and adds its options and arguments to `parser`.
    void declare(QCommandLineParser& parser) const;

    QCommandLineOption help;
    QCommandLineOption json;
    QCommandLineOption field;
    QCommandLineOption compact;
    QCommandLineOption file;
    QCommandLineOption summary;
    MeteredRunOptions run;
    CsvCommandOptions csv;
};

} // namespace nifcheck
