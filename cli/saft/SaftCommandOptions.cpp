/*
 * Builds the saft command's options with their help texts and hands them to a QCommandLineParser.
 * Constructing a SaftCommandOptions declares nothing yet; declare() copies the finished options,
 * those of run, the description and the argument into the parser, and has to come before the
 * command line is parsed. The options stay public members, so the parser can be asked afterwards
 * about the same objects it was given.
 */
#include "cli/saft/SaftCommandOptions.h"

#include "cli/io/Diagnostics.h"

#include <QCommandLineParser>

namespace nifcheck {

// None of the options built here names a value, so each is a plain flag: --csv is set or not and
// takes no argument. Nothing here rules out a combination, so --csv with --json, or --customers
// with --suppliers, gets past this declaration and has to be judged where the options are used.
SaftCommandOptions::SaftCommandOptions()
    : help(helpOption()), customers(QStringLiteral("customers"),
                                    QStringLiteral("Check only the customers (Customer).")),
      suppliers(QStringLiteral("suppliers"),
                QStringLiteral("Check only the suppliers (Supplier).")),
      csv(QStringLiteral("csv"),
          QStringLiteral("Print a CSV table instead: a header, then one row per party with the "
                         "cells kind, id, nif, status, name, register_name, address, "
                         "register_address, postal_code, register_postal_code, city, "
                         "register_city, differences (the fields that differ) and message; a "
                         "cell that would begin with =, +, -, @, TAB or CR gets a ' in front.")),
      json(QStringLiteral("json"),
           QStringLiteral("Print one JSON object per party instead, with the members kind, id, "
                          "nif, status, party (as read), and when looked up source, fetched, "
                          "record (as the service sent it) and differences (field, file, "
                          "register); reason when skipped, error when failed.")),
      summary(QStringLiteral("summary"),
              QStringLiteral("Say at the end, on standard error, how many customers and "
                             "suppliers agree, differ, are invalid or skipped, failed or were "
                             "not asked, and when to run again for the rest; said anyway where "
                             "standard error is a terminal."))
{
}

// Leaves the members as they are, so one object can declare its options on more than one parser.
void SaftCommandOptions::declare(QCommandLineParser& parser) const
{
    // The line breaks are part of the text and keep the output formats one to a line. Escapes
    // count twice here: four backslashes in the source print as two, and a doubled backslash
    // before t prints as \t, which is what the user sees in the output.
    parser.setApplicationDescription(QStringLiteral(
        "Checks every customer and supplier of a SAF-T (PT) file against the register: the\n"
        "NIF by the local rule, then the name, address, postal code and locality of the file\n"
        "against the record that the lookup service holds for the NIF, looked up with the\n"
        "window's settings as 'nifcheck-cli lookup' does (kept answers, quota). The file is\n"
        "read up to the end of its master data (MasterFiles), in UTF-8 or Windows-1252.\n"
        "Prints one line per party, in the file's order:\n"
        "  kind<TAB>ID<TAB>NIF<TAB>agrees\n"
        "  kind<TAB>ID<TAB>NIF<TAB>differs<TAB>field: file \u2192 register[<TAB>...]\n"
        "  kind<TAB>ID<TAB>NIF<TAB>invalid\n"
        "  kind<TAB>ID<TAB>NIF<TAB>skipped<TAB>reason\n"
        "  kind<TAB>ID<TAB>NIF<TAB>failed<TAB>message\n"
        "where kind is customer or supplier and field name, address, postal_code or city;\n"
        "backslash, TAB, LF and CR are written \\\\, \\t, \\n and \\r, other control\n"
        "characters \\xHH. Names and addresses are compared without case, accents,\n"
        "punctuation or repeated blanks, with the spellings of the legal forms as one\n"
        "(Lda, Limitada; S.A., Sociedade Anonima; Unipessoal, Unip.). The final consumer\n"
        "999999990, a party abroad (Country other than PT) and a NIF or country that the\n"
        "file does not know (Desconhecido) are skipped. A NIF that several parties carry is\n"
        "looked up once.\n"
        "DURATION is a whole number and a unit: s, min, h or d (30s, 10min, 12h, 30d), or 0.\n"
        "Exit status: 0 when all agree, 1 when one differs or is invalid, 3 when a lookup\n"
        "failed or was not asked, 2 on an error, such as a file that is not a SAF-T (PT)\n"
        "file (said with its line and column, after the lines of the parties before)."));
    // The help lists options in the order they are added, so these come before those of run. A
    // name may be declared only once on a parser: QCommandLineParser refuses a second option with
    // the same name.
    parser.addOptions({help, customers, suppliers, csv, json, summary});
    run.addTo(parser);
    // This only describes FILE in the help; QCommandLineParser does not check that an argument was
    // given, or only one.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The SAF-T (PT) file, - for standard input."));
}

} // namespace nifcheck
