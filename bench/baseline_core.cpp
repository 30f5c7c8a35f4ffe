// The floor for nifcheck-cli's start-up: a minimal Qt Core program that parses its
// arguments with QCommandLineParser and prints one line.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("What to print."));
    parser.process(application);
    const QStringList texts = parser.positionalArguments();
    std::printf("%s\tprinted\n", qPrintable(texts.value(0)));
    return 0;
}
