#pragma once
// A lookup service on 127.0.0.1 for tests of lookups side by side. Each connection is
// served by its own thread, and each request is answered by the number it asks for (its
// "q=" parameter): that number's canned answer after that number's delay. So answers can
// arrive in another order than the requests. A number without an answer gets a 404. The
// time of every request is kept. The first request on each connection can be made to
// arrive late, as over a connection that takes long to set up. A number's answer can be
// held until the test releases it, so that the test acts while that request is under way,
// or until another number has been asked for, so that answers come in an order of the test's.
// Every wait is bounded; the destructor stops all threads.

#include "tests/support/LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace nifcheck {

class RoutedLookupServer {
public:
    struct Route {
        QByteArray answer; // the raw answer: status line, headers, body
        std::chrono::milliseconds delay{0};
        QList<QByteArray> first = {};            // raw answers to the first requests, in turn
        std::shared_future<void> heldUntil = {}; // when set, no answer before it is ready
        QByteArray heldUntilAsked = {};          // when set, no answer before it is asked for
    };
    using Clock = std::chrono::steady_clock;

    explicit RoutedLookupServer(QHash<QByteArray, Route> routes,
                                std::chrono::milliseconds firstOnConnectionLate = {});
    ~RoutedLookupServer();
    RoutedLookupServer(const RoutedLookupServer&) = delete;
    RoutedLookupServer& operator=(const RoutedLookupServer&) = delete;

    // "127.0.0.1:<port>"
    QByteArray host() const;
    // The number of requests for `number` so far.
    int requestsFor(const QByteArray& number) const;
    // The most requests that were being answered at one time.
    int mostAtOnce() const;
    // When each request arrived, in order.
    std::vector<Clock::time_point> requestTimes() const;

private:
    void serve(int socket, const std::stop_token& stop);
    // Whether `route`'s holds have ended (false: the server is stopping).
    bool released(const Route& route, const std::stop_token& stop) const;
    void answer(int socket, const QByteArray& request, const std::stop_token& stop);

    const QHash<QByteArray, Route> routes_;
    const std::chrono::milliseconds firstOnConnectionLate_;
    mutable std::mutex mutex_;
    QHash<QByteArray, int> requests_;
    std::vector<Clock::time_point> requestTimes_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    LoopbackConnections connections_; // last: serves once everything above is ready
};

} // namespace nifcheck
