#pragma once
// A subcommand of nifcheck-cli: the name typed after the program's name, the one-line
// summary that `nifcheck-cli help` lists, and the function that runs it and returns the
// exit status.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const SubcommandArguments& arguments);
};

} // namespace nifcheck
