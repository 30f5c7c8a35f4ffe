/*
 * Builds the options of the lookup and puts them, with the help text, on a QCommandLineParser. The
 * constructor sets the options up, some of them through shared helpers, and declare() gives the
 * parser copies, so it has to run before the parser parses. The object must outlive that call: the
 * parsed values are asked for afterwards with its members as keys.
 */
#include "cli/lookup/LookupCommandOptions.h"

#include "cli/io/Diagnostics.h"
#include "cli/io/ListOptions.h"
#include "lookup/settings/StorePath.h"

#include <QCommandLineParser>

namespace nifcheck {

// An option built with a value name takes a value, one without is a flag: json and summary are
// flags, while "--field pc4 --field geo.county" leaves two values under field, in that order. run
// and csv are not in the list, so their own default constructors build them.
LookupCommandOptions::LookupCommandOptions()
    : help(helpOption()),
      json(QStringLiteral("json"),
           QStringLiteral("Print one JSON object per line, with the members nif, status (ok, "
                          "invalid or failed), title, address, city, email, phone, website, "
                          "source (store or service), fetched (when the answer arrived, UTC), "
                          "record (the number's record as the service sent it) and with --field "
                          "fields (each PATH with its value, null when missing) when ok, error "
                          "when failed.")),
      field(QStringLiteral("field"),
            QStringLiteral("Add the member at PATH of the number's record, member names joined "
                           "with '.' (pc4, status, contacts.fax, geo.county); may be given again. "
                           "A string shows as it is, an object or array as JSON, null or a "
                           "missing member empty."),
            QStringLiteral("PATH")),
      compact(compactOption()), file(fileOption()),
      summary(QStringLiteral("summary"),
              QStringLiteral("Say at the end, on standard error, how many numbers were found (and "
                             "of them from the store), invalid, failed and not asked, and when to "
                             "run again for the rest; said anyway where standard error is a "
                             "terminal."))
{
}

void LookupCommandOptions::declare(QCommandLineParser& parser) const
{
    // The path fills %1, the one place marker in the text; a percent sign followed by a digit
    // added here would be taken for another. Exit statuses 0, 1 and 3 repeat by hand the constants
    // of LookupCommand.cpp, so a change to those has to be made here too.
    parser.setApplicationDescription(
        QStringLiteral(
            "Looks up Portuguese taxpayer numbers (NIF) online, with the lookup host and access\n"
            "key of the nifcheck window: those given as arguments, else one per line from\n"
            "standard input or --file. Prints one line per number, in input order:\n"
            "  NIF<TAB>ok<TAB>title<TAB>address<TAB>city<TAB>email<TAB>phone<TAB>website\n"
            "  NIF<TAB>invalid\n"
            "  NIF<TAB>failed<TAB>message\n"
            "with backslash, TAB, LF and CR written \\\\, \\t, \\n and \\r, other control\n"
            "characters \\xHH (\\u00HH in JSON); each --field adds a column to the ok lines.\n"
            "A number given more than once is looked up once.\n"
            "With --csv it reads a CSV table instead and prints each row as read with the\n"
            "cells nif_status (ok, invalid or failed), nif_title, nif_address, nif_city,\n"
            "nif_email, nif_phone, nif_website, nif_error and nif_PATH for each --field added;\n"
            "an added cell that would begin with =, +, -, @, TAB or CR gets a ' in front, so\n"
            "that a spreadsheet takes it for text, not a formula.\n"
            "Every answer is kept in %1\n"
            "(or on the PostgreSQL server that the setting Store names);\n"
            "a kept answer younger than --max-age is used without a request. With a quota\n"
            "(--quota, or 'nifcheck-cli config --quota'), no request is sent beyond it: the\n"
            "command waits up to --max-wait for the next allowed request, else stops asking\n"
            "and the numbers not answered fail; run it again later for the rest.\n"
            "DURATION is a whole number and a unit: s, min, h or d (30s, 10min, 12h, 30d), or 0.\n"
            "Exit status: 0 when all were found, 1 when one is invalid, 3 when a lookup failed,\n"
            "2 on an error.")
            .arg(answerStorePath()));
    // The parser refuses an option whose name it already has, so these names must differ from
    // those that run and csv add next. The help lists options in the order they are added.
    parser.addOptions({help, json, field, compact, file, summary});
    run.addTo(parser);
    csv.addTo(parser);
    // This shapes the help alone: the parser checks neither the number nor the form of positional
    // arguments, so a command line without a NIF parses too.
    parser.addPositionalArgument(
        QStringLiteral("NIF"),
        QStringLiteral("Numbers to look up; without any, they are read from standard input."),
        QStringLiteral("[NIF ...]"));
}

} // namespace nifcheck
