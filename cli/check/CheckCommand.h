#pragma once
// `nifcheck-cli check [options] [NIF ...]`: checks the numbers given as arguments, else one
// per line from standard input or --file, and prints one line per number: the input as read,
// a TAB and "valid" or "invalid". Exit status 0 when every number is valid, 1 when one is
// not, 2 on a usage error or when the input cannot be read or the output written.

#include "SubcommandArguments.h"

int runCheck(const SubcommandArguments& arguments);
