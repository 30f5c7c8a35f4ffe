#pragma once
// Reading the header block of an answer as libcurl hands it over, line by line.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace nifcheck {

// The reason phrase of a status line such as "HTTP/1.1 503 Service Unavailable".
QString ReasonPhrase(const QByteArray& statusLine);

// "Name: value" lines as (name, value) pairs, one per name in the order first seen,
// the values of a repeated name (compared without regard to case) joined with ", ".
// A line that begins with a blank or tab continues the value before it. Set-Cookie
// lines and lines without ":" are left out. Bytes are read as Latin-1.
QList<std::pair<QString, QString>> JoinedHeaders(const QList<QByteArray>& lines);

} // namespace nifcheck
