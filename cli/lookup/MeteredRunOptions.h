#pragma once
// The options of a run through the metered lookup, declared once for every subcommand that
// looks numbers up (lookup, saft), with their help texts: --jobs, --max-age, --refresh,
// --offline, --quota and --max-wait. MeteredRunArguments works out what they amount to.

#include <QCommandLineOption>

class QCommandLineParser;

namespace nifcheck {

struct MeteredRunOptions {
    // The most lookups that --jobs runs side by side.
    static constexpr int MaxJobs = 8;

    MeteredRunOptions();

    // Adds the options to `parser`, in the order above.
    void addTo(QCommandLineParser& parser) const;

    QCommandLineOption jobs;
    QCommandLineOption maxAge;
    QCommandLineOption refresh;
    QCommandLineOption offline;
    QCommandLineOption quota;
    QCommandLineOption maxWait;
};

} // namespace nifcheck
