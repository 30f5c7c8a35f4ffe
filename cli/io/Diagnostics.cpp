/*
 * Words the program's messages, prints texts and turns failures into an exit status. Every message
 * goes through printMessage, which keeps it to one line. The fail functions return the status, so
 * a caller can report and return in one statement; printHelp ends in printText, where a failed
 * write takes the same path.
 */
#include "cli/io/Diagnostics.h"

#include "cli/io/IoError.h"
#include "cli/io/OutputBuffer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>

namespace nifcheck {

namespace {

void printMessage(const QString& message)
{
    QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + message;
    // A line feed inside the message, say from a file name, becomes '?' too; the real line end is
    // added only when printing.
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

int fail(const QString& message)
{
    printMessage(message);
    return ExitFailure;
}

int fail(const IoError& error)
{
    // The status is still a failure; only the message is left out.
    if (error.readerWentAway())
        return ExitFailure;
    return fail(QString::fromLocal8Bit(error.message()));
}

int failToParse(const QCommandLineParser& parser, const QStringList& arguments)
{
    // A negative number is read as short options; the arguments after "--" are no options.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--")
            break;
        // The size check comes first so that a lone "-" is not indexed past its end. "-5" gets the
        // hint, "-x5" does not.
        if (argument.size() > 1 && argument[0] == u'-' && argument[1].isDigit()) {
            return fail(QStringLiteral("'%1' is not an option; put '--' before arguments that "
                                       "start with '-'")
                            .arg(argument));
        }
    }
    // Qt's own texts begin in capitals and end with a full stop; the others do not.
    QString message = parser.errorText();
    // The stop goes before the emptiness check, since a text of "." alone would leave no first
    // letter to change.
    if (message.endsWith(u'.'))
        message.chop(1);
    if (!message.isEmpty())
        message[0] = message[0].toLower();
    return fail(message);
}

void tell(const QString& message)
{
    printMessage(message);
}

void warn(const QString& message)
{
    printMessage(QStringLiteral("warning: ") + message);
}

int printText(const QString& text)
{
    try {
        OutputBuffer output(STDOUT_FILENO);
        const QByteArray bytes = text.toLocal8Bit();
        output.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        // Flushing inside the try lets a write error reach the catch below, so 0 is returned only
        // after the flush came back without one.
        output.flush();
        return 0;
    } catch (const IoError& error) {
        return fail(error);
    }
}

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Show this help."));
}

int printHelp(const QCommandLineParser& parser, const QString& commandName)
{
    // The parser names the program by the path it was started with.
    QString help = parser.helpText();
    // Only a matching start is replaced, as in "Usage: ./tool [options]"; any other help text is
    // printed unchanged.
    const QString usage = QStringLiteral("Usage: ");
    const QString startedAs = usage + QCoreApplication::arguments().constFirst();
    if (help.startsWith(startedAs))
        help.replace(0, startedAs.size(), usage + commandName);
    return printText(help);
}

} // namespace nifcheck
