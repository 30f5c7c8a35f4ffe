#pragma once
// `nifcheck-cli vies`: asks VIES, the EU's register of VAT numbers, whether each number is
// registered for intra-EU VAT, for arguments, standard input or a file, one line per number.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runVies(const SubcommandArguments& arguments);

} // namespace nifcheck
