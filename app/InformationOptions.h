#pragma once
// `nifcheck --help` and `nifcheck --version` (also -h and -v): the text is printed on
// standard output before any window or display is needed.

#include <optional>

namespace nifcheck {

// The exit code when the arguments ask for the help or the version, which is then printed:
// 0, or 1 when standard output cannot be written. Nothing for any other arguments.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv);

} // namespace nifcheck
