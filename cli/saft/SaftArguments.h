#pragma once
// What a run of `nifcheck-cli saft` goes by, worked out once from its parsed options
// (SaftCommandOptions) and the settings in force: the file, the kinds of party checked, how
// their lines are printed, and how the metered lookup goes (MeteredRunArguments, as for
// lookup).

#include "cli/lookup/MeteredRunArguments.h"
#include "cli/saft/PartyLines.h"

#include <QString>

#include <optional>
#include <variant>

class QCommandLineParser;

namespace nifcheck {

struct SaftCommandOptions;

struct SaftArguments {
    std::optional<QString> file; // none: standard input
    bool customers = true;
    bool suppliers = true;
    PartyLines::Format format = PartyLines::Format::Tsv;
    bool summary = false; // the closing summary even off a terminal
    int jobs = 1;
    MeteredRunArguments run;
};

// What the options that `parser` read, declared by `options`, amount to with the settings in
// force; or the message of a usage error, or of a setting that a lookup cannot go without.
std::variant<SaftArguments, QString> resolveSaftArguments(const QCommandLineParser& parser,
                                                          const SaftCommandOptions& options);

} // namespace nifcheck
