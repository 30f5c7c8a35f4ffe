#pragma once
// Runs a command line as a user types it at a shell: `sh -c` in a given folder and
// environment, with nothing on standard input. A command still running at the deadline is
// killed with every process it started (its process group).

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace nifcheck {

struct ShellOutcome {
    bool finished = false; // false: killed at the deadline
    int status = -1;
    QByteArray out;
    QByteArray err;
};

ShellOutcome runShell(const QString& command, const QString& folder,
                      const QProcessEnvironment& environment, std::chrono::seconds deadline);

} // namespace nifcheck
