#pragma once
// The progress of a lookup run on standard error when that is a terminal: one line,
// rewritten in place ("3/40 looked up, 1 failed, about 0:35 left") and erased at the end.
// While the run waits for the quota or the service, the line says so.
// Nothing is shown for fewer than two lookups, nor when standard error is not a terminal.

#include <QString>

#include <chrono>

namespace nifcheck {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows the counts: at once when the line is not shown, else at most ten times a second.
    void show(qsizetype done, qsizetype failed, qsizetype total);
    // Shows the counts and that the run waits `left` for its next request, whatever the
    // number of lookups ("3/40 looked up, 1 failed, waiting 42 s to ask again").
    void showWait(qsizetype done, qsizetype failed, qsizetype total, std::chrono::seconds left);
    // Erases the line, so that other output can go to the terminal.
    void clear();
    bool isShown() const { return width_ > 0; }
    // Whether standard error is a terminal, where the line shows.
    bool onTerminal() const { return enabled_; }

private:
    using Clock = std::chrono::steady_clock;

    void draw(const QString& line, Clock::time_point now);
    void write(const QString& text);

    const bool enabled_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_;
    qsizetype width_ = 0; // characters of the line on the terminal
};

} // namespace nifcheck
