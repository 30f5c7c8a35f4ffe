#include "cli/lookup/LookupArguments.h"

#include "cli/io/ListOptions.h"
#include "cli/lookup/LookupCommandOptions.h"
#include "lookup/settings/Durations.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

std::optional<int> jobsOf(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return 1;
    bool isNumber = false;
    const int jobs = parser.value(option).toInt(&isNumber);
    if (!isNumber || jobs < 1 || jobs > LookupCommandOptions::MaxJobs ||
        parser.values(option).size() > 1)
        return std::nullopt;
    return jobs;
}

// The value of a duration option, or of its default; nothing when malformed.
std::optional<std::chrono::milliseconds> durationOf(const QCommandLineParser& parser,
                                                    const QCommandLineOption& option,
                                                    std::chrono::milliseconds defaultValue)
{
    if (!parser.isSet(option))
        return defaultValue;
    if (parser.values(option).size() > 1)
        return std::nullopt;
    return parseDuration(parser.value(option));
}

} // namespace

std::variant<LookupArguments, QString> resolveLookupArguments(const QCommandLineParser& parser,
                                                              const LookupCommandOptions& options)
{
    const std::optional<int> jobs = jobsOf(parser, options.jobs);
    if (!jobs) {
        return QStringLiteral("--jobs takes one number from 1 to %1")
            .arg(LookupCommandOptions::MaxJobs);
    }
    const std::variant<CsvOptions, QString> csv = options.csv.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return *error;
    const bool isCsv = options.csv.isCsv(parser);
    if (isCsv && parser.isSet(options.json))
        return QStringLiteral("use only one of --csv and --json");
    const QStringList numbers = parser.positionalArguments();
    if (isCsv && !numbers.isEmpty())
        return QStringLiteral("--csv reads a table from standard input or --file, not numbers "
                              "as arguments");
    if (const std::optional<QString> error = fileOptionError(parser, options.file, numbers))
        return *error;
    const std::optional<RecordFields> fields =
        RecordFields::fromPaths(parser.values(options.field));
    if (!fields) {
        return QStringLiteral("--field takes member names joined with '.', such as pc4 or "
                              "contacts.fax");
    }

    LookupOptions lookup;
    lookup.refresh = parser.isSet(options.refresh);
    lookup.offline = parser.isSet(options.offline);
    lookup.keepRecord = parser.isSet(options.json) || fields->anyAsked();
    if (lookup.refresh && lookup.offline)
        return QStringLiteral("--refresh and --offline exclude each other");
    if (parser.values(options.maxAge).size() > 1)
        return notADuration(QStringLiteral("--max-age"), parser.value(options.maxAge));
    LookupSetup::Overrides overrides;
    if (parser.isSet(options.maxAge))
        overrides.maxAge = {QStringLiteral("--max-age"), parser.value(options.maxAge)};
    if (parser.isSet(options.quota))
        overrides.quota = {QStringLiteral("--quota"), parser.values(options.quota).join(u',')};
    LookupSetup setup = LookupSetup::read(overrides);
    if (!setup.maxAge().value)
        return setup.maxAge().fault;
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
    if (setup.host().isEmpty()) {
        return QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST");
    }

    return LookupArguments{
        .numbers = numbers,
        .file =
            parser.isSet(options.file) ? std::optional(parser.value(options.file)) : std::nullopt,
        .csv = isCsv ? std::optional(std::get<CsvOptions>(csv)) : std::nullopt,
        .compact = parser.isSet(options.compact),
        .json = parser.isSet(options.json),
        .summary = parser.isSet(options.summary),
        .fields = *fields,
        .jobs = *jobs,
        .lookup = lookup,
        .setup = std::move(setup),
    };
}

} // namespace nifcheck
