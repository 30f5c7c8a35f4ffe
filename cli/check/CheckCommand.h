#pragma once
// cli/check/: the check subcommand. CheckCommand reads the options and hands lists to
// LineChecker (lines judged fast, several in a vector) and tables to CsvCheckCommand.
//
// `nifcheck-cli check [options] [NIF ...]`: checks the numbers given as arguments, else one
// per line from standard input or --file, and prints one line per number: the input as read,
// a TAB and "valid" or "invalid". Exit status 0 when every number is valid, 1 when one is
// not, 2 on a usage error or when the input cannot be read or the output written.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runCheck(const SubcommandArguments& arguments);

} // namespace nifcheck
