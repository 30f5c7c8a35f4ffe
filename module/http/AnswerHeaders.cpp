/*
 * Turns the raw status line and header lines of an answer into text: the reason phrase on its own,
 * and the headers as one entry per name in the order of first appearance.
 */
#include "module/http/AnswerHeaders.h"

namespace nifcheck {

namespace {

bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

QString trimmedLatin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.trimmed());
}

} // namespace

QString ReasonPhrase(const QByteArray& statusLine)
{
    // "HTTP/x SP code SP reason": the reason starts after the second blank.
    const qsizetype first = statusLine.indexOf(' ');
    // "HTTP/1.1 404 Not Found" gives "Not Found"; a line without a second blank gives an empty
    // reason.
    const qsizetype second = first < 0 ? -1 : statusLine.indexOf(' ', first + 1);
    return second < 0 ? QString() : trimmedLatin1(QByteArrayView(statusLine).sliced(second + 1));
}

QList<std::pair<QString, QString>> JoinedHeaders(const QList<QByteArray>& lines)
{
    QList<std::pair<QString, QString>> headers;
    qsizetype latest = -1; // the entry the latest line went to
    for (const QByteArray& line : lines) {
        // A line that starts with a blank or tab continues the one before it. After a skipped line
        // `latest` is -1, so the continuation of a Set-Cookie is dropped with it.
        if (!line.isEmpty() && isBlankOrTab(line.front())) {
            if (latest >= 0)
                headers[latest].second += u' ' + trimmedLatin1(line);
            continue;
        }
        latest = -1;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QString name = trimmedLatin1(QByteArrayView(line).first(colon));
        if (name.compare(u"Set-Cookie", Qt::CaseInsensitive) == 0)
            continue;
        const QString value = trimmedLatin1(QByteArrayView(line).sliced(colon + 1));
        // Names match without regard to case and the first spelling stays: "Vary: a" and "vary: b"
        // become "Vary" with "a, b".
        for (qsizetype i = 0; i < headers.size() && latest < 0; ++i) {
            if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                headers[i].second += QStringLiteral(", ") + value;
                latest = i;
            }
        }
        if (latest < 0) {
            headers.append({name, value});
            latest = headers.size() - 1;
        }
    }
    return headers;
}

} // namespace nifcheck
