#pragma once
// The options that check and lookup share for reading lists: --compact and --file, with
// their help texts, and the usage errors of --file.

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace nifcheck {

QCommandLineOption compactOption();
QCommandLineOption fileOption();

// Why the --file given cannot be used with these numbers as arguments; nothing when it can.
std::optional<QString> fileOptionError(const QCommandLineParser& parser,
                                       const QCommandLineOption& file, const QStringList& numbers);

} // namespace nifcheck
