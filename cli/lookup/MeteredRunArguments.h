#pragma once
// What a run through the metered lookup goes by, worked out once from the options that
// MeteredRunOptions declares and the settings in force (LookupSetup), for every subcommand
// that looks numbers up: how many lookups run side by side, and how the metered lookup goes.
// A command checks its own options between the two: --jobs is judged first, the settings
// last.

#include "lookup/metered/LookupOptions.h"
#include "lookup/settings/LookupSetup.h"

#include <QString>

#include <variant>

class QCommandLineParser;

namespace nifcheck {

struct MeteredRunOptions;

struct MeteredRunArguments {
    LookupOptions lookup;
    LookupSetup setup; // the host, the key, the answer store
};

// The number of lookups that --jobs runs side by side, or the message of a usage error.
std::variant<int, QString> resolveJobs(const QCommandLineParser& parser,
                                       const MeteredRunOptions& options);

// How the metered lookup goes with the options that `parser` read and the settings in force,
// the outcomes keeping the records when `keepRecord`; or the message of a usage error, or of
// a setting that a lookup cannot go without.
std::variant<MeteredRunArguments, QString> resolveMeteredRun(const QCommandLineParser& parser,
                                                             const MeteredRunOptions& options,
                                                             bool keepRecord);

} // namespace nifcheck
