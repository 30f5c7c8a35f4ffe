#pragma once
// One answer of an HTTP exchange as it was received: status, headers, body.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace nifcheck {

struct HttpAnswer {
    QString versionText; // "HTTP/1.0 ", "HTTP/1.1 ", "HTTP/2.0 ", or empty for any other
    int statusCode = 0;
    QString statusText;
    // One entry per header name in the order received; the values of a repeated name
    // joined with ", ". Set-Cookie is left out: it belongs to the cookie store.
    QList<std::pair<QString, QString>> headers;
    QByteArray body; // as received: transfer coding undone, content coding kept

    // The value of the header `name`, compared without regard to case; empty when absent.
    QString header(QStringView name) const
    {
        for (const auto& [headerName, value] : headers) {
            if (headerName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

} // namespace nifcheck
