/*
 * Answers HTTP requests on loopback connections with canned or generated VIES replies and counts
 * what it was asked. serve() runs on a connection's thread and hands each request's head and body
 * to answer(), which picks the reply, waits out its delay and writes it to the same socket. The
 * counters, the recorded bodies and the Portugal flag are shared between those threads and the
 * test, so they are touched only under mutex_. The routes are const and are read without it.
 */
#include "tests/support/LoopbackVies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

// The longest sleep between two looks at the stop token, so a delayed reply gives way to a
// stopping server after about 20 ms.
constexpr auto PollStep = 20ms;
constexpr auto IdleTimeout = 10s;

// Waits `duration` in small steps; false when the server is stopping.
bool pauseFor(std::chrono::milliseconds duration, const std::stop_token& stop)
{
    // The steady clock keeps the wait right when the wall clock is set. A zero duration skips the
    // loop and returns true even when a stop is already requested.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested())
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

// Repeats send() until everything is out, since one call may take only a part of the data. False
// means that the connection is of no more use.
bool sendAll(int socket, const char* data, qint64 size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns writing to a connection the client has closed into an error return;
        // otherwise SIGPIPE would end the whole test program.
        const ssize_t sent = send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LoopbackVies::LoopbackVies(QHash<QByteArray, Route> routes)
    : routes_(std::move(routes)),
      connections_(64, [this](int socket, const std::stop_token& stop) { serve(socket, stop); })
{
    clearProxyEnvironment();
}

// Members go in reverse order, so connections_ goes first, while the mutex, counters and routes
// that its threads use still exist.
LoopbackVies::~LoopbackVies() = default;

QString LoopbackVies::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/taxation_customs/vies/rest-api")
        .arg(connections_.port());
}

// Holds for check-status answers made from now on; check-vat-number does not look at it.
void LoopbackVies::setPortugalUnavailable(bool unavailable)
{
    const std::lock_guard lock(mutex_);
    portugalUnavailable_ = unavailable;
}

int LoopbackVies::requestsFor(const QByteArray& number) const
{
    const std::lock_guard lock(mutex_);
    if (!number.isEmpty())
        return requests_.value(number);
    int all = 0;
    // Iterating a QHash gives its values, here the count of each number.
    for (const int count : requests_)
        all += count;
    return all;
}

int LoopbackVies::statusRequests() const
{
    const std::lock_guard lock(mutex_);
    return statusRequests_;
}

// Returns a copy taken under the lock, so the caller can walk it while further requests are
// recorded.
QList<QByteArray> LoopbackVies::requestBodies() const
{
    const std::lock_guard lock(mutex_);
    return bodies_;
}

int LoopbackVies::mostAtOnce() const
{
    const std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

QByteArray LoopbackVies::registered(const QByteArray& number, const QByteArray& name,
                                    const QByteArray& address, const QByteArray& requestIdentifier)
{
    QJsonObject answer{
        {"countryCode", "PT"},
        {"vatNumber", QString::fromUtf8(number)},
        {"requestDate", "2026-12-18T09:15:02.123Z"},
        {"valid", true},
        {"requestIdentifier", QString::fromUtf8(requestIdentifier)},
        {"name", QString::fromUtf8(name)},
        {"address", QString::fromUtf8(address)},
        {"traderName", "---"},
        {"traderStreet", "---"},
        {"traderPostalCode", "---"},
        {"traderCity", "---"},
        {"traderCompanyType", "---"},
        {"traderNameMatch", "NOT_PROCESSED"},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Relies on the compact JSON of registered(), which has no space after the colon; with indented
// output the replacement would find nothing and the answer would stay valid.
QByteArray LoopbackVies::notRegistered(const QByteArray& number)
{
    return registered(number, "---", "---").replace("\"valid\":true", "\"valid\":false");
}

// The code is pasted in without JSON escaping, so it must hold no quotes or backslashes.
QByteArray LoopbackVies::error(const QByteArray& code)
{
    return R"({"actionSucceed":false,"errorWrappers":[{"error":")" + code +
           R"(","message":"An error occurred"}]})";
}

void LoopbackVies::serve(int socket, const std::stop_token& stop)
{
    readRequests(socket, stop, IdleTimeout, [&](const QByteArray& head, const QByteArray& body) {
        answer(socket, head, body, stop);
    });
}

void LoopbackVies::answer(int socket, const QByteArray& head, const QByteArray& body,
                          const std::stop_token& stop)
{
    Reply reply;
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    // The space after the path is the one before the HTTP version, so the path must end there:
    // "/check-status?x=1" gets the 404 below.
    if (requestLine.startsWith("GET ") && requestLine.contains("/check-status ")) {
        const std::lock_guard lock(mutex_);
        ++statusRequests_;
        reply.body = QByteArray(R"({"vow":{"available":true},"countries":[)") +
                     R"({"countryCode":"ES","availability":"Available"},)" +
                     R"({"countryCode":"PT","availability":")" +
                     (portugalUnavailable_ ? "Unavailable" : "Available") + "\"}]}";
    } else if (requestLine.startsWith("POST ") && requestLine.contains("/check-vat-number ")) {
        // A body that is not JSON, or has no string "vatNumber", gives an empty number, which is
        // counted and answered like any other.
        const QByteArray number =
            QJsonDocument::fromJson(body).object().value("vatNumber").toString().toUtf8();
        int asked = 0;
        {
            // The lock ends with this block, before the delay and the sending, so that requests
            // can overlap and mostAtOnce_ can rise above 1.
            const std::lock_guard lock(mutex_);
            // The count before this request is the index of its reply. With two replies, requests
            // one to four see 0, 1, 2, 3 and get replies 0, 1, 1, 1.
            asked = requests_[number]++;
            bodies_.append(body);
            mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
        }
        const auto route = routes_.constFind(number);
        if (route == routes_.cend() || route->isEmpty())
            reply.body = registered(number, "EMPRESA " + number + " LDA",
                                    "RUA NOVA 1\nLISBOA\n1000-001 LISBOA");
        else
            reply = route->at(std::min<qsizetype>(asked, route->size() - 1));
    } else {
        reply = Reply{404, error("INVALID_INPUT")};
    }

    // Content-Length counts the filler too, although it is sent separately below. Spaces after a
    // JSON value are whitespace, so the answer stays valid JSON.
    const QByteArray start =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + statusText(reply.status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(reply.body.size() + reply.fillerBytes) + "\r\n\r\n" + reply.body;
    if (pauseFor(reply.delay, stop) && sendAll(socket, start.constData(), start.size())) {
        // One 64 KiB block is sent over and over, so a huge answer needs little memory: 1,000,000
        // filler bytes go out as 15 full blocks and a last piece of 16,960.
        const QByteArray filler(64 * 1024, ' ');
        for (qint64 left = reply.fillerBytes; left > 0 && !stop.stop_requested();) {
            const qint64 piece = std::min<qint64>(left, filler.size());
            if (!sendAll(socket, filler.constData(), piece))
                break;
            left -= piece;
        }
    }
    if (requestLine.startsWith("POST ")) {
        const std::lock_guard lock(mutex_);
        --atOnce_;
    }
}

} // namespace nifcheck
