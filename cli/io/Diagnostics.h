#pragma once
// cli/io/: what every subcommand reads, writes and reports with: its arguments, lines from
// a file or standard input, buffered output, I/O errors and the messages on standard error.
// Errors flow one way: what fails throws an IoError, and Diagnostics reports it.
//
// What every subcommand shares for its ending: the exit status of a failure and the
// one-line message on standard error, and printing a text on standard output.

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

namespace nifcheck {

class IoError;

// A usage error, unreadable input or output that could not be written.
constexpr int ExitFailure = 2;

// Prints "<program name>: <message>" as one line on standard error (control characters
// become '?') and returns ExitFailure.
int fail(const QString& message);

// Fails with the error's message, except for a reader of the output that went away, which
// needs none; returns ExitFailure.
int fail(const IoError& error);

// Fails with the error of a command line (`arguments`, the program's or subcommand's name
// first) that `parser` refused, in the style of the other messages; an argument such as
// "-123456789" gets the hint to put "--" before it.
int failToParse(const QCommandLineParser& parser, const QStringList& arguments);

// Prints "<program name>: <message>" as one line on standard error, for a word on how the
// run goes.
void tell(const QString& message);

// Prints "<program name>: warning: <message>" as one line on standard error.
void warn(const QString& message);

// Prints `text` on standard output: 0 when written, else the failure of a write.
int printText(const QString& text);

// The -h, --help option that every parser adds.
QCommandLineOption helpOption();

// Prints the parser's help, its usage line starting with `commandName`.
int printHelp(const QCommandLineParser& parser, const QString& commandName);

} // namespace nifcheck
