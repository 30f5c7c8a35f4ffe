#pragma once
// The options of the --csv mode that check, lookup and vies share: --csv itself, --delimiter,
// --no-header and --column, with their help texts, and their values checked together.

#include "cli/csv/CsvTable.h"

#include <QCommandLineOption>
#include <QString>

#include <variant>

class QCommandLineParser;

namespace nifcheck {

class CsvCommandOptions {
public:
    CsvCommandOptions();

    void addTo(QCommandLineParser& parser) const;
    bool isCsv(const QCommandLineParser& parser) const;
    // The options given, or the message of a usage error.
    std::variant<CsvOptions, QString> read(const QCommandLineParser& parser) const;

private:
    QCommandLineOption csv_;
    QCommandLineOption delimiter_;
    QCommandLineOption noHeader_;
    QCommandLineOption column_;
};

} // namespace nifcheck
