#pragma once
// nifcheck-cli run as a process, the way a shell runs it: arguments, bytes on its standard
// input, an environment; what it wrote and its exit status. Each run is bounded in time.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <ostream>

struct CliRun {
    int exitCode = -1; // -1: it crashed or had to be stopped
    QByteArray output;
    QByteArray errors;
};

// The test's environment less the lookup settings and the proxy variables, with
// `configHome` as both XDG_CONFIG_HOME and HOME.
QProcessEnvironment cliEnvironment(const QString& configHome);

// `inChild` runs in the child before the program starts (to change its descriptors).
CliRun runCli(const QStringList& arguments, const QByteArray& input,
              const QProcessEnvironment& environment, const std::function<void()>& inChild = {});

// Bytes in a test's failure message, as the text they are.
inline void PrintTo(const QByteArray& bytes, std::ostream* stream)
{
    *stream << '"' << bytes.toStdString() << '"';
}
