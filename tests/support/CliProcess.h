#pragma once
// Runs the real nifcheck-cli as a child process with pipes on its standard streams: input
// fed and output taken as they flow, so that streams of any size pass through without being
// held in memory. Every run ends within a deadline: a child still running then is killed.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nifcheck {

struct CliOutcome {
    bool exited = false; // false: ended by a signal (or killed at the deadline)
    int status = -1;     // the exit status, or the signal's number
    std::string out;     // standard output, unless it went to a callback or a descriptor
    std::string err;     // standard error
    long peakRssKiB = 0; // the child's peak resident size
};

struct CliRun {
    std::vector<std::string> arguments = {}; // after the program's name

    // Standard input: the bytes that `input` returns, call after call, until it returns an
    // empty view; or the descriptor `inputFd` when it is set (not closed here).
    std::function<std::string_view()> input = {};
    int inputFd = -1;

    // Standard output: handed to `output` as it arrives, or collected in CliOutcome::out;
    // or the descriptor `outputFd` when it is set (not closed here).
    std::function<void(std::string_view)> output = {};
    int outputFd = -1;

    // Standard error: collected in CliOutcome::err, or the descriptor `errorFd` when it is
    // set (not closed here).
    int errorFd = -1;

    // Variables set for the child over this process's environment, each "NAME=value".
    std::vector<std::string> environment = {};

    // The user, by name, that the child runs as (with that user's group and no others);
    // empty: this process's own. Another user than one's own needs root.
    std::string user = {};

    // Called with the child's process id once it is started.
    std::function<void(int pid)> started = {};

    std::chrono::seconds deadline{120};
};

CliOutcome runCli(const CliRun& run);

// A CliRun::input that gives all of `input` at once.
std::function<std::string_view()> wholeInput(std::string input);

// What the controlling side `terminal` of a pseudo-terminal has to read once its program
// has ended; `terminal` is closed.
std::string shownOn(int terminal);

// The usual case: arguments and a whole standard input; output collected.
CliOutcome runCli(std::vector<std::string> arguments, std::string input = {});

} // namespace nifcheck
