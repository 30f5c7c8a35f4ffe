/*
 * Turns the parsed options into one LookupArguments, or into the message of the first error met.
 * The checks run in a fixed order, and that order decides which message is shown when several
 * apply. Each step that can fail returns its message at once, so the result is built only from
 * values known to be good.
 */
#include "cli/lookup/LookupArguments.h"

#include "cli/io/ListOptions.h"
#include "cli/lookup/LookupCommandOptions.h"

#include <QCommandLineParser>

namespace nifcheck {

std::variant<LookupArguments, QString> resolveLookupArguments(const QCommandLineParser& parser,
                                                              const LookupCommandOptions& options)
{
    const std::variant<int, QString> jobs = resolveJobs(parser, options.run);
    if (const QString* error = std::get_if<QString>(&jobs))
        return *error;
    // The table options are read even without --csv, so an error in them is reported either way;
    // isCsv below decides whether they are kept.
    const std::variant<CsvOptions, QString> csv = options.csv.read(parser);
    if (const QString* error = std::get_if<QString>(&csv))
        return *error;
    const bool isCsv = options.csv.isCsv(parser);
    if (isCsv && parser.isSet(options.json))
        return QStringLiteral("use only one of --csv and --json");
    const QStringList numbers = parser.positionalArguments();
    // Comes before the --file check, so --csv with both --file and a number gets this message.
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

    // Resolved after the other checks, so their errors are reported first. Either --json or a
    // single --field is enough to make the last argument true.
    std::variant<MeteredRunArguments, QString> run =
        resolveMeteredRun(parser, options.run, parser.isSet(options.json) || fields->anyAsked());
    if (const QString* error = std::get_if<QString>(&run))
        return *error;

    // The std::get calls cannot throw, as the error alternatives have returned above. An absent
    // --file becomes nullopt, which stays distinct from a --file given an empty path.
    return LookupArguments{
        .numbers = numbers,
        .file =
            parser.isSet(options.file) ? std::optional(parser.value(options.file)) : std::nullopt,
        .csv = isCsv ? std::optional(std::get<CsvOptions>(csv)) : std::nullopt,
        .compact = parser.isSet(options.compact),
        .json = parser.isSet(options.json),
        .summary = parser.isSet(options.summary),
        .fields = *fields,
        .jobs = std::get<int>(jobs),
        .run = std::move(std::get<MeteredRunArguments>(run)),
    };
}

} // namespace nifcheck
