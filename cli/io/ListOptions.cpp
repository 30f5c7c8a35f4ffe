/*
 * Builds the option objects and checks --file once the parser has run. The check looks at how
 * often the option was given before it looks at the numbers, so a repeated --file is reported
 * first.
 */
#include "cli/io/ListOptions.h"

#include <QCommandLineParser>

namespace nifcheck {

QCommandLineOption compactOption()
{
    return QCommandLineOption(
        QStringLiteral("compact"),
        QStringLiteral("Accept written forms such as \"PT 500.000.000\": ignore blanks, '-' "
                       "and '.', white space at both ends and a leading PT."));
}

QCommandLineOption fileOption()
{
    return QCommandLineOption(
        QStringLiteral("file"),
        QStringLiteral("Read the numbers, one per line, or with --csv the table, from PATH "
                       "instead of standard input."),
        QStringLiteral("PATH"));
}

std::optional<QString> fileOptionError(const QCommandLineParser& parser,
                                       const QCommandLineOption& file, const QStringList& numbers)
{
    // values() holds one entry for each time the option was given: "--file a --file b" yields two
    // and is refused, where value() would quietly take only the last.
    if (parser.values(file).size() > 1)
        return QStringLiteral("--file is given more than once");
    if (parser.isSet(file) && !numbers.isEmpty())
        return QStringLiteral("give numbers as arguments or --file, not both");
    return std::nullopt;
}

} // namespace nifcheck
