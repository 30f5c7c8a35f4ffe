/*
 * Runs the program through QProcess: it writes the whole input, closes the channel, waits for the
 * end and then collects what both streams gave. Output is buffered in memory until then. A run
 * that cannot start returns at once with the exit code still -1 and both outputs empty.
 */
#include "CliRun.h"

#include <QProcess>

namespace {

constexpr int LongestRunMs = 60'000;

} // namespace

QProcessEnvironment cliEnvironment(const QString& configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Names are case-sensitive on Unix, so the proxy variables are removed in both spellings.
    for (const char* name : {"NIFCHECK_LOOKUP_HOST", "NIFCHECK_ACCESS_KEY", "http_proxy",
                             "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("HOME"), configHome);
    return environment;
}

CliRun runCli(const QStringList& arguments, const QByteArray& input,
              const QProcessEnvironment& environment, const std::function<void()>& inChild)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(NIFCHECK_CLI), arguments);
    CliRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // The channel closes once the buffered input is written; without it, a program that reads to
    // the end of its input would run into the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(LongestRunMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    // A killed process counts as CrashExit, so its exit code stays -1, though its output so far is
    // kept.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}
