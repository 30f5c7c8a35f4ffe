/*
 * Turns the parsed options into one SaftArguments, stopping at the first error and returning its
 * message. The checks that need only the command line, on the file and the format, come before
 * resolveMeteredRun, so their messages win over one about a setting.
 */
#include "cli/saft/SaftArguments.h"

#include "cli/saft/SaftCommandOptions.h"

#include <QCommandLineParser>

namespace nifcheck {

std::variant<SaftArguments, QString> resolveSaftArguments(const QCommandLineParser& parser,
                                                          const SaftCommandOptions& options)
{
    const std::variant<int, QString> jobs = resolveJobs(parser, options.run);
    if (const QString* error = std::get_if<QString>(&jobs))
        return *error;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return QStringLiteral("saft takes one SAF-T file, or - for standard input");
    if (parser.isSet(options.csv) && parser.isSet(options.json))
        return QStringLiteral("use only one of --csv and --json");
    // True when exactly one of the two is set. With neither or both it is false and both kinds are
    // checked; with suppliers alone, .customers below becomes false and .suppliers true.
    const bool onlyOneKind = parser.isSet(options.customers) != parser.isSet(options.suppliers);

    // The records are kept for the postal code, which is not one of the details.
    std::variant<MeteredRunArguments, QString> run = resolveMeteredRun(parser, options.run, true);
    if (const QString* error = std::get_if<QString>(&run))
        return *error;

    // The run is moved out of its variant, which is why that one is not const.
    return SaftArguments{
        .file = files.first() != u"-" ? std::optional(files.first()) : std::nullopt,
        .customers = !onlyOneKind || parser.isSet(options.customers),
        .suppliers = !onlyOneKind || parser.isSet(options.suppliers),
        .format = parser.isSet(options.csv)    ? PartyLines::Format::Csv
                  : parser.isSet(options.json) ? PartyLines::Format::Json
                                               : PartyLines::Format::Tsv,
        .summary = parser.isSet(options.summary),
        .jobs = std::get<int>(jobs),
        .run = std::move(std::get<MeteredRunArguments>(run)),
    };
}

} // namespace nifcheck
