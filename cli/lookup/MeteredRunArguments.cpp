/*
 * Turns the parsed options of a metered lookup into the values a run works with, or into the
 * message of the first check that fails. Options that stand on their own are checked here; the
 * texts of --max-age and --quota go to LookupSetup as overrides, and come back as a value or a
 * fault. The parser must have parsed before either function is called.
 */
#include "cli/lookup/MeteredRunArguments.h"

#include "cli/lookup/MeteredRunOptions.h"
#include "lookup/settings/Durations.h"

#include <QCommandLineParser>

#include <optional>

namespace nifcheck {

namespace {

// The value of a duration option, or of its default; nothing when malformed.
std::optional<std::chrono::milliseconds> durationOf(const QCommandLineParser& parser,
                                                    const QCommandLineOption& option,
                                                    std::chrono::milliseconds defaultValue)
{
    if (!parser.isSet(option))
        return defaultValue;
    // value() gives the last of several values, so without this check "--max-wait 1h --max-wait
    // 30s" would silently mean 30s.
    if (parser.values(option).size() > 1)
        return std::nullopt;
    return parseDuration(parser.value(option));
}

} // namespace

std::variant<int, QString> resolveJobs(const QCommandLineParser& parser,
                                       const MeteredRunOptions& options)
{
    if (!parser.isSet(options.jobs))
        return 1;
    bool isNumber = false;
    const int jobs = parser.value(options.jobs).toInt(&isNumber);
    // "4x" fails the conversion, "0" converts but is below the range, and "--jobs 2 --jobs 4" is
    // refused although value() gives 4.
    if (!isNumber || jobs < 1 || jobs > MeteredRunOptions::MaxJobs ||
        parser.values(options.jobs).size() > 1) {
        return QStringLiteral("--jobs takes one number from 1 to %1")
            .arg(MeteredRunOptions::MaxJobs);
    }
    return jobs;
}

std::variant<MeteredRunArguments, QString> resolveMeteredRun(const QCommandLineParser& parser,
                                                             const MeteredRunOptions& options,
                                                             bool keepRecord)
{
    LookupOptions lookup;
    lookup.refresh = parser.isSet(options.refresh);
    lookup.offline = parser.isSet(options.offline);
    lookup.keepRecord = keepRecord;
    if (lookup.refresh && lookup.offline)
        return QStringLiteral("--refresh and --offline exclude each other");
    if (parser.values(options.maxAge).size() > 1)
        return notADuration(QStringLiteral("--max-age"), parser.value(options.maxAge));
    LookupSetup::Overrides overrides;
    if (parser.isSet(options.maxAge))
        overrides.maxAge = {QStringLiteral("--max-age"), parser.value(options.maxAge)};
    // Unlike --max-age, this may be repeated: "--quota A --quota B" is read as "A,B".
    if (parser.isSet(options.quota))
        overrides.quota = {QStringLiteral("--quota"), parser.values(options.quota).join(u',')};
    LookupSetup setup = LookupSetup::read(overrides);
    if (!setup.maxAge().value)
        return setup.maxAge().fault;
    // The default is what LookupOptions starts with, so this has to come before lookup.maxWait is
    // overwritten. An empty result means malformed; a wait of zero is a value and passes.
    const std::optional<std::chrono::milliseconds> maxWait =
        durationOf(parser, options.maxWait, lookup.maxWait);
    if (!maxWait) {
        return QStringLiteral("--max-wait '%1' is not a duration such as 1h, 10min or 30s")
            .arg(parser.value(options.maxWait));
    }
    lookup.maxAge = *setup.maxAge().value;
    lookup.maxWait = *maxWait;
    if (!setup.quota().value)
        return setup.quota().fault;
    lookup.quota = *setup.quota().value;
    // Checked last, so a malformed option is reported before a missing host. It applies with
    // --offline as well.
    if (setup.host().isEmpty()) {
        return QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST");
    }
    return MeteredRunArguments{.lookup = lookup, .setup = std::move(setup)};
}

} // namespace nifcheck
