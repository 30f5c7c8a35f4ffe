/*
 * Switches a terminal's echo off and puts the saved settings back from the destructor or, when an
 * ending signal arrives first, from a signal handler. The handler receives only the signal's
 * number, so the descriptor and settings it needs are kept in file-level variables.
 */
#include "cli/config/TerminalEchoOff.h"

#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace nifcheck {

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// One echo is off at a time; the signal handler reads these.
int quietTerminal = -1;
termios savedSettings{};
struct sigaction savedActions[std::size(EndingSignals)];

void restoreEchoAndEnd(int signal)
{
    tcsetattr(quietTerminal, TCSANOW, &savedSettings);
    // With the default action back, the raised signal ends the program as if it had never been
    // caught.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

TerminalEchoOff::TerminalEchoOff(int fd) : isTerminal_(tcgetattr(fd, &savedSettings) == 0)
{
    if (!isTerminal_)
        return;
    // The descriptor is set before the handlers that use it, and those are installed before the
    // echo goes off.
    quietTerminal = fd;
    struct sigaction restoring {};
    restoring.sa_handler = restoreEchoAndEnd;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        sigaction(EndingSignals[i], &restoring, &savedActions[i]);

    termios quiet = savedSettings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL; // the line end still shows
    tcsetattr(fd, TCSAFLUSH, &quiet);
}

TerminalEchoOff::~TerminalEchoOff()
{
    if (!isTerminal_)
        return;
    tcsetattr(quietTerminal, TCSAFLUSH, &savedSettings);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        sigaction(EndingSignals[i], &savedActions[i], nullptr);
    quietTerminal = -1;
}

} // namespace nifcheck
