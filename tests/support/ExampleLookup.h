#pragma once
// Canned answers for the lookup tests: any answer from its head and body, a redirect,
// and the example answer whose records are the worked example of tests/data, with the
// six details the window shows for it and the notice of a failed lookup.

#include "tests/support/LoopbackServer.h"

#include <QString>
#include <QStringList>

namespace nifcheck {

inline const QString FailureNotice = QStringLiteral("Impossivel de Obter Dados Online!");
inline const QStringList ExampleDetails = {
    "Exemplo Teste, Lda", "Rua Nova 1", "\u00c9vora", "", "123", ""};

// The body of the example answer; empty when the data file cannot be read.
QByteArray ExampleAnswerBody();
// A complete answer: status line and header lines (each ending in CR LF), then `body`.
LoopbackServer::Answer AnswerOf(const QByteArray& head, const QByteArray& body);
// A 302 answer that points to `location`.
LoopbackServer::Answer RedirectTo(const QByteArray& location);
// `body` as a 200 answer of JSON in UTF-8.
LoopbackServer::Answer JsonAnswer(const QByteArray& body);
// The example answer as a 200 answer of JSON in UTF-8.
LoopbackServer::Answer ExampleAnswer();

} // namespace nifcheck
