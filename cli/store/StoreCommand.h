#pragma once
// cli/store/: the store subcommand, over the answer store and the request ledger that the
// lookups of both programs keep. StoreCommand finds the mode by its name; each mode
// (StoreMode.h) has a file of its own with its options, help text and run.
//
// `nifcheck-cli store stats|forget NIF...|clear [--ledger]|copy --to URI`: shows what the
// answer store in force holds, removes the answers for some numbers, removes every answer
// (and the request ledger with --ledger), or copies the local file into a server store.
// Exit status 0, or 2 with a message.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runStore(const SubcommandArguments& arguments);

} // namespace nifcheck
