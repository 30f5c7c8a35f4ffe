/*
 * Defines the CSV options once and turns what the parser found into a CsvOptions or an error
 * message. addTo has to run before the parser parses; isCsv and read then look at its result. read
 * stops at the first fault, so the user gets one message at a time.
 */
#include "cli/csv/CsvCommandOptions.h"

#include <QCommandLineParser>

namespace nifcheck {

CsvCommandOptions::CsvCommandOptions()
    : csv_(QStringLiteral("csv"),
           QStringLiteral("Read a CSV table and print it back, each row as read followed by "
                          "the new cells (a spreadsheet opens it).")),
      delimiter_(QStringLiteral("delimiter"),
                 QStringLiteral("With --csv: the cells are separated by C, one of ',' ';' or "
                                "'tab' (default: the one that splits the first row into the most "
                                "cells)."),
                 QStringLiteral("C")),
      noHeader_(QStringLiteral("no-header"),
                QStringLiteral("With --csv: the first row is data, not a header.")),
      column_(QStringLiteral("column"),
              QStringLiteral("With --csv: the NIF is in the column named NAME, or the Nth "
                             "column (from 1); default: the first header cell named like NIF, "
                             "NIPC, Contribuinte, N.º Contribuinte or VAT number."),
              QStringLiteral("NAME|N"))
{
}

void CsvCommandOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({csv_, delimiter_, noHeader_, column_});
}

bool CsvCommandOptions::isCsv(const QCommandLineParser& parser) const
{
    return parser.isSet(csv_);
}

std::variant<CsvOptions, QString> CsvCommandOptions::read(const QCommandLineParser& parser) const
{
    // Worth calling without --csv too, as it then refuses the options that depend on it. The
    // repeat check concerns --delimiter and --column; a flag such as --no-header has no values to
    // count.
    for (const QCommandLineOption* option : {&delimiter_, &noHeader_, &column_}) {
        const QString name = option->names().constFirst();
        if (parser.isSet(*option) && !parser.isSet(csv_))
            return QStringLiteral("--%1 needs --csv").arg(name);
        if (parser.values(*option).size() > 1)
            return QStringLiteral("--%1 is given more than once").arg(name);
    }
    CsvOptions options;
    options.hasHeader = !parser.isSet(noHeader_);
    // When the option is absent, the delimiter keeps the default that CsvOptions gives it.
    if (parser.isSet(delimiter_)) {
        const QString delimiter = parser.value(delimiter_);
        if (delimiter == u"tab")
            options.delimiter = '\t';
        else if (delimiter == u"," || delimiter == u";")
            options.delimiter = char(delimiter.front().unicode());
        else
            return QStringLiteral("--delimiter takes ',', ';' or 'tab'");
    }
    if (parser.isSet(column_)) {
        const std::optional<ColumnChoice> column = columnChoiceOf(parser.value(column_));
        if (!column)
            return QStringLiteral("--column takes a header name or a number from 1");
        options.column = *column;
    }
    // Without a header there are no names to match, so the column must come as a number; 0 means
    // none was given, since columns count from 1. Thus --no-header alone is refused, and with
    // --column 3 it passes.
    if (!options.hasHeader && options.column.number == 0)
        return QStringLiteral("--no-header needs --column with the column's number");
    return options;
}

} // namespace nifcheck
