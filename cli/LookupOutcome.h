#pragma once
// What became of one number of `nifcheck-cli lookup`, and its output line: TSV
// ("NIF<TAB>ok<TAB>" and the six details, "NIF<TAB>invalid", "NIF<TAB>failed<TAB>message",
// with backslash, TAB, LF and CR written \\, \t, \n, \r) or one JSON object, which for a
// number found also says where the answer came from and when it arrived, and carries its
// record. With fields (--field), an ok line adds their texts as columns, or in JSON their
// values under "fields". Both in UTF-8, ending in LF.

#include "RecordFields.h"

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
    QString recordsJson;             // when Ok: the answer's records as standard JSON
    QString error; // when Failed: the failure's message
};

// `number` is shown as given; `lookedUp` is the number whose record is read.
QByteArray tsvLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                   const RecordFields& fields);
QByteArray jsonLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                    const RecordFields& fields);
