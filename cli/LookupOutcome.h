#pragma once
// What became of one number of `nifcheck-cli lookup`, and its output line: TSV
// ("NIF<TAB>ok<TAB>" and the six details, "NIF<TAB>invalid", "NIF<TAB>failed<TAB>message",
// its texts written by appendLineField) or one JSON object, which for a number found also
// says where the answer came from and when it arrived. Both in UTF-8, ending in LF, and
// without control characters (see PrintableText).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>

struct LookupOutcome {
    enum class Status { Ok, Invalid, Failed };
    enum class Source { Service, Store };

    Status status = Status::Invalid;
    // When Ok: the detail texts in the order of ResponseKeys (title, address, city, email,
    // phone, website).
    std::array<QString, 6> details;
    Source source = Source::Service; // when Ok
    QDateTime fetched;               // when Ok: when the answer arrived, UTC
    QString error; // when Failed: the failure's message
};

QByteArray tsvLine(const QString& number, const LookupOutcome& outcome);
QByteArray jsonLine(const QString& number, const LookupOutcome& outcome);
