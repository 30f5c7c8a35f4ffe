#pragma once
// One answer of the lookup service as received, with what reading it needs: the number
// asked for, the status, the Content-Type that names the body's charset, and Retry-After
// for a refusal. A stored answer is one of these too, read by the same AnswerReader.

#include <QByteArray>
#include <QString>

namespace nifcheck {

struct ServiceAnswer {
    QString number; // the number asked for: the record the records name by it is read
    int statusCode = 200;
    QString statusLine;  // "HTTP/1.1 503 Service Unavailable"; the failure of a status >= 500
    QString contentType; // the Content-Type header as received, charset included
    QString retryAfter;  // the Retry-After header as received; empty when absent
    QByteArray body;     // byte for byte as received
};

} // namespace nifcheck
