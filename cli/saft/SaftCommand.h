#pragma once
// cli/saft/: the saft subcommand, in the stages of lookup, whose metered-lookup parts it
// shares (MeteredRunOptions, MeteredRunArguments, MeteredRun):
// - SaftCommandOptions declares its options and help text;
// - SaftArguments works out what is in force from the options given and the settings;
// - SaftCommand runs: it hands each customer and supplier that SaftReader reads from the file
//   to a LookupBatch of cli/lookup/, which checks its NIF, looks it up through the metered
//   lookup as `lookup` does and prints its line in the file's order (PartyLines: the party
//   against the register, PartyComparison).
//
// `nifcheck-cli saft [options] FILE`: checks every customer and supplier of a SAF-T (PT)
// file, `-` for standard input. Exit status 3 when a lookup failed or was not asked, else 1
// when a party differs from the register or has an invalid NIF, else 0; 2 on a usage error,
// a bad file (after the lines of the parties read before the fault), without a lookup host,
// when the answer store cannot be used, or when the output cannot be written.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runSaft(const SubcommandArguments& arguments);

} // namespace nifcheck
