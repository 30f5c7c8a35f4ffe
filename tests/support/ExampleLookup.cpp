/*
 * Builds canned answers for LoopbackServer, each through AnswerOf, which leaves the Content-Length
 * header and the blank line to LoopbackServer::response.
 */
#include "tests/support/ExampleLookup.h"

#include <QFile>

namespace nifcheck {

QByteArray ExampleAnswerBody()
{
    QFile file(QStringLiteral(NIFCHECK_TEST_DATA "/json_example1_answer.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LoopbackServer::Answer AnswerOf(const QByteArray& head, const QByteArray& body)
{
    return LoopbackServer::Answer{LoopbackServer::response(head, body)};
}

LoopbackServer::Answer RedirectTo(const QByteArray& location)
{
    // The empty body still yields "Content-Length: 0", so a client knows the answer is complete
    // while the connection stays open.
    return AnswerOf("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "");
}

LoopbackServer::Answer JsonAnswer(const QByteArray& body)
{
    return AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n", body);
}

LoopbackServer::Answer ExampleAnswer()
{
    return JsonAnswer(ExampleAnswerBody());
}

} // namespace nifcheck
