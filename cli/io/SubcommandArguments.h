#pragma once
// The command line from a subcommand's name on, both as text for QCommandLineParser and
// as the bytes that the program was given, so that arguments can be echoed byte for byte
// even when they are not UTF-8.

#include <QStringList>

#include <string_view>
#include <vector>

namespace nifcheck {

class SubcommandArguments {
public:
    // `bytes[i]` is what `texts[i]` was decoded from; texts[0] names the subcommand
    // ("nifcheck-cli check"), as QCommandLineParser::parse expects.
    SubcommandArguments(QStringList texts, std::vector<std::string_view> bytes);

    const QStringList& texts() const { return texts_; }
    const QString& name() const { return texts_.constFirst(); }

    // The bytes of the positional arguments that a parser of texts() returned, in order.
    std::vector<std::string_view> bytesOf(const QStringList& positionalArguments) const;

private:
    QStringList texts_;
    std::vector<std::string_view> bytes_;
};

} // namespace nifcheck
