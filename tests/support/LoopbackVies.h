#pragma once
// A VIES of our own on 127.0.0.1, speaking the shapes of the Commission's REST interface:
// POST /check-vat-number answers by the "vatNumber" of the request's body, GET
// /check-status with the availability it is given. A number's route plays its replies in
// turn (the last one again once they run out); a number without a route is answered by the
// fallback: registered, with a name made of the number, unless the fallback is changed.
// Each connection is served by its own thread; every wait is bounded and the destructor
// stops all threads. The constructor clears the proxy variables of the environment.

#include "tests/support/LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace nifcheck {

class LoopbackVies {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        qint64 fillerBytes = 0; // then this many bytes of ' ' after the body: a huge answer
    };
    using Route = QList<Reply>;

    explicit LoopbackVies(QHash<QByteArray, Route> routes = {});
    ~LoopbackVies();
    LoopbackVies(const LoopbackVies&) = delete;
    LoopbackVies& operator=(const LoopbackVies&) = delete;

    // "http://127.0.0.1:<port>/taxation_customs/vies/rest-api"
    QString base() const;
    // Makes check-status say PT is unavailable.
    void setPortugalUnavailable(bool unavailable);
    // The number of check-vat-number requests for `number` so far; all of them for none.
    int requestsFor(const QByteArray& number = {}) const;
    int statusRequests() const;
    // The bodies of the check-vat-number requests so far, in order.
    QList<QByteArray> requestBodies() const;
    // The most check-vat-number requests that were answered at one time.
    int mostAtOnce() const;

    // The documented answers, as VIES writes them.
    static QByteArray registered(const QByteArray& number, const QByteArray& name,
                                 const QByteArray& address,
                                 const QByteArray& requestIdentifier = "");
    static QByteArray notRegistered(const QByteArray& number);
    static QByteArray error(const QByteArray& code);

private:
    void serve(int socket, const std::stop_token& stop);
    void answer(int socket, const QByteArray& head, const QByteArray& body,
                const std::stop_token& stop);

    const QHash<QByteArray, Route> routes_;
    mutable std::mutex mutex_;
    bool portugalUnavailable_ = false;
    QHash<QByteArray, int> requests_;
    QList<QByteArray> bodies_;
    int statusRequests_ = 0;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    LoopbackConnections connections_; // last: serves once everything above is ready
};

} // namespace nifcheck
