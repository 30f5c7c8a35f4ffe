#pragma once
// One table of lookup answers and the six texts that the window, `nifcheck-cli lookup` and
// the reader of kept answers all show for them: values as the service wrote them (escapes
// decoded, quotes, commas and brackets kept), numbers and true/false as written, null,
// objects and arrays as empty texts, the first member of a key's exact name in the order of
// the text, line breaks as blanks, and a quoted charset name. Then the answers whose records
// hold nothing, which are a failure of their own.

#include "tests/support/LoopbackServer.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace nifcheck {

struct DetailAnswer {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QStringList details; // title, address, city, email, phone, website
};

struct EmptyRecordsAnswer {
    const char* name;
    QByteArray records; // the value of "records"
};

inline const QString NoRecordNotice = QStringLiteral("Sem registo para este NIF.");
inline const QString NoRecordMessage = QStringLiteral("no record for this number");

const std::vector<DetailAnswer>& DetailAnswers();
const std::vector<EmptyRecordsAnswer>& EmptyRecordsAnswers();

// A 200 answer with the answer's Content-Type and body.
LoopbackServer::Answer ServedAnswer(const DetailAnswer& answer);
// A 200 JSON answer whose records are the case's.
LoopbackServer::Answer ServedAnswer(const EmptyRecordsAnswer& answer);

} // namespace nifcheck
