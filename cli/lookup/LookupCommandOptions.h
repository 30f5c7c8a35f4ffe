#pragma once
// The options of `nifcheck-cli lookup` with their help texts, and the command's own help
// text and arguments, declared on a parser. LookupArguments works out what they amount to.

#include "cli/csv/CsvCommandOptions.h"

#include <QCommandLineOption>

class QCommandLineParser;

namespace nifcheck {

struct LookupCommandOptions {
    // The most lookups that --jobs runs side by side.
    static constexpr int MaxJobs = 8;

    LookupCommandOptions();

    // Sets the command's help text and adds its options and arguments to `parser`.
    void declare(QCommandLineParser& parser) const;

    QCommandLineOption help;
    QCommandLineOption json;
    QCommandLineOption field;
    QCommandLineOption compact;
    QCommandLineOption file;
    QCommandLineOption summary;
    QCommandLineOption jobs;
    QCommandLineOption maxAge;
    QCommandLineOption refresh;
    QCommandLineOption offline;
    QCommandLineOption quota;
    QCommandLineOption maxWait;
    CsvCommandOptions csv;
};

} // namespace nifcheck
