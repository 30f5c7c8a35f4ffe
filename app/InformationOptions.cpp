/*
 * Looks through the arguments for a request for the help or the version, prints the matching text
 * and turns the outcome of the write into an exit code.
 */
#include "app/InformationOptions.h"

#include <cstdio>
#include <string_view>

namespace nifcheck {

namespace {

constexpr std::string_view Help =
    "Usage: nifcheck [--settings]\n"
    "Checks Portuguese taxpayer numbers (NIF) in a window and looks up the record of a\n"
    "valid one online. nifcheck-cli does the same on the command line.\n"
    "\n"
    "Options:\n"
    "  --settings     Open the settings dialog alone; exit status 0 when saved, 1 when\n"
    "                 cancelled\n"
    "  -h, --help     Show this help and exit\n"
    "  -v, --version  Show the version and exit\n";

int print(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush runs even after a short write and brings out errors that buffering hides from
    // fwrite, such as a full disk.
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

} // namespace

std::optional<int> AnswerInformationOptions(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program's name. The first match decides: `--settings -v --help`
    // prints the version.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return print(Help);
        if (argument == "--version" || argument == "-v")
            return print("nifcheck " NIFCHECK_VERSION "\n");
    }
    return std::nullopt;
}

} // namespace nifcheck
