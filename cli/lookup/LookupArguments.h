#pragma once
// What a run of `nifcheck-cli lookup` goes by, worked out once from its parsed options
// (LookupCommandOptions) and the settings in force (LookupSetup): the numbers or where to
// read them, how their lines are printed, and how the metered lookup goes
// (MeteredRunArguments).

#include "cli/csv/CsvTable.h"
#include "cli/lookup/MeteredRunArguments.h"
#include "cli/lookup/RecordFields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QCommandLineParser;

namespace nifcheck {

struct LookupCommandOptions;

struct LookupArguments {
    QStringList numbers;           // given as arguments; none: they are read
    std::optional<QString> file;   // where they are read; none: standard input
    std::optional<CsvOptions> csv; // a table is read in place of lines
    bool compact = false;          // numbers in written forms such as "PT 500.000.000"
    bool json = false;             // JSON lines in place of TSV
    bool summary = false;          // the closing summary even off a terminal
    RecordFields fields;
    int jobs = 1;
    MeteredRunArguments run;
};

// What the options that `parser` read, declared by `options`, amount to with the settings in
// force; or the message of a usage error, or of a setting that a lookup cannot go without.
std::variant<LookupArguments, QString> resolveLookupArguments(const QCommandLineParser& parser,
                                                              const LookupCommandOptions& options);

} // namespace nifcheck
