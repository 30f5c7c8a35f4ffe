#pragma once
// Keeps a terminal from showing what is typed on it while this lives, as for a password.
// Does nothing when the descriptor is not a terminal.

#include <termios.h>
#include <unistd.h>

class TerminalEchoOff {
public:
    explicit TerminalEchoOff(int fd) : fd_(fd), isTerminal_(tcgetattr(fd, &saved_) == 0)
    {
        if (!isTerminal_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL; // the line end still shows
        tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~TerminalEchoOff()
    {
        if (isTerminal_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    bool isTerminal() const { return isTerminal_; }

private:
    int fd_;
    termios saved_{};
    bool isTerminal_;
};
