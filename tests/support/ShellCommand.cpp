/*
 * Runs the command to its end or to the deadline, and only then collects the exit code and both
 * output streams into one outcome.
 */
#include "tests/support/ShellCommand.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace nifcheck {

ShellOutcome runShell(const QString& command, const QString& folder,
                      const QProcessEnvironment& environment, std::chrono::seconds deadline)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.setProcessEnvironment(environment);
    shell.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that the deadline ends the commands of a pipeline too.
    shell.setChildProcessModifier([] { ::setpgid(0, 0); });
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ShellOutcome outcome;
    if (!shell.waitForStarted())
        return outcome;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(deadline);
    outcome.finished = shell.waitForFinished(int(milliseconds.count()));
    // The child leads its own group, so its negated process id reaches the whole group; the second
    // wait reaps the shell before its status is read.
    if (!outcome.finished) {
        ::kill(-pid_t(shell.processId()), SIGKILL);
        shell.waitForFinished();
    }
    // A shell ended by a signal has no exit code to give and reports -1.
    outcome.status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    outcome.out = shell.readAllStandardOutput();
    outcome.err = shell.readAllStandardError();
    return outcome;
}

} // namespace nifcheck
