#pragma once
// cli/lookup/: the lookup subcommand, in three stages:
// - LookupCommandOptions declares its options and help text;
// - LookupArguments works out what is in force from the options given and the settings;
// - LookupCommand runs: it opens the input and the store and feeds a LookupBatch, which
//   looks numbers up on threads through the metered lookup and prints their lines in input
//   order (OutcomeLines; CsvLookup for tables), with a ProgressLine on the terminal.
// Each stage's part for the metered lookup is shared with the other subcommands that look
// numbers up: MeteredRunOptions, MeteredRunArguments and MeteredRun.
//
// `nifcheck-cli lookup [options] [NIF ...]`: looks up the numbers given as arguments, else
// one per line from standard input, with the window's settings, and prints one line per
// number in input order (OutcomeLines says how). Answers are kept in the answer store and
// requests paced by the quota (MeteredLookup). Exit status 3 when a lookup failed, else 1
// when a number is invalid, else 0; 2 on a usage error, without a lookup host, when the
// answer store cannot be used, or when the input cannot be read or the output written.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runLookup(const SubcommandArguments& arguments);

} // namespace nifcheck
