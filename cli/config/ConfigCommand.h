#pragma once
// cli/config/: the config subcommand, which writes the settings that both programs read;
// TerminalEchoOff hides a key typed at a terminal.
//
// `nifcheck-cli config [--host HOST] [--key-stdin] [--quota LIST]`: writes the lookup host
// and the key's quota into the settings file of nifcheck, and the access key, read as one
// line from standard input so that it shows in no process list or shell history, into the
// desktop's keyring or, where none takes it, into the settings file (AccessKeyStore says
// how), and says where it went. The key is never shown. Exit status 0 when written, 2 on a
// usage error, a refused host, key or quota (the file is left as it was), or when the file
// cannot be written.

#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

int runConfig(const SubcommandArguments& arguments);

} // namespace nifcheck
