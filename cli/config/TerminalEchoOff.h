#pragma once

namespace nifcheck {

// Keeps a terminal from showing what is typed on it while this lives, as for a password.
// Does nothing when the descriptor is not a terminal. An interrupt, hang-up or
// termination meanwhile gives the terminal its echo back before the program ends.

class TerminalEchoOff {
public:
    explicit TerminalEchoOff(int fd);
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    bool isTerminal() const { return isTerminal_; }

private:
    bool isTerminal_;
};

} // namespace nifcheck
