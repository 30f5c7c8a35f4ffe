/*
 * Answers each request from a table of canned routes, chosen by the number in its request line. A
 * connection's thread enters serve, which waits out the initial lateness and then passes each
 * request head to answer; that counts the request, waits for the route's holds and its delay, and
 * sends the bytes. The counters are shared by all connection threads and the test's thread, and
 * one mutex guards them. The waits go in short steps that watch the stop token, so a stopping
 * server does not sit out a long hold.
 */
#include "tests/support/RoutedLookupServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

constexpr auto PollStep = 20ms;
constexpr auto RequestTimeout = 10s;
constexpr auto LongestHold = 120s;

// The value of "q=" in the request line, up to the next '&' or blank.
QByteArray askedNumber(const QByteArray& request)
{
    const QByteArray requestLine = request.left(request.indexOf("\r\n"));
    const qsizetype start = requestLine.indexOf("q=");
    if (start < 0)
        return {};
    // Skips the two characters of "q=": a line "GET /a?q=123&b=1 HTTP/1.1" gives "123".
    qsizetype end = start + 2;
    while (end < requestLine.size() && requestLine[end] != '&' && requestLine[end] != ' ')
        ++end;
    return requestLine.mid(start + 2, end - start - 2);
}

// Waits `duration` in small steps; false when the server is stopping.
bool pauseFor(std::chrono::milliseconds duration, const std::stop_token& stop)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested())
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

// Waits until `ready` holds, at most LongestHold; false when the server is stopping.
bool holdUntil(const std::function<bool()>& ready, const std::stop_token& stop)
{
    const auto end = std::chrono::steady_clock::now() + LongestHold;
    while (!ready() && std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested())
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    // Also reached when LongestHold runs out, so a hold that is never released delays the answer
    // but does not suppress it.
    return true;
}

} // namespace

RoutedLookupServer::RoutedLookupServer(QHash<QByteArray, Route> routes,
                                       std::chrono::milliseconds firstOnConnectionLate)
    : routes_(std::move(routes)), firstOnConnectionLate_(firstOnConnectionLate),
      connections_(16, [this](int socket, const std::stop_token& stop) { serve(socket, stop); })
{
}

// Members go in reverse order, so connections_, declared last, is destroyed while the mutex,
// routes and counters that its threads use still exist.
RoutedLookupServer::~RoutedLookupServer() = default;

QByteArray RoutedLookupServer::host() const
{
    return "127.0.0.1:" + QByteArray::number(connections_.port());
}

int RoutedLookupServer::requestsFor(const QByteArray& number) const
{
    const std::lock_guard lock(mutex_);
    return requests_.value(number);
}

std::vector<RoutedLookupServer::Clock::time_point> RoutedLookupServer::requestTimes() const
{
    const std::lock_guard lock(mutex_);
    return requestTimes_;
}

int RoutedLookupServer::mostAtOnce() const
{
    const std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

void RoutedLookupServer::serve(int socket, const std::stop_token& stop)
{
    // Waits before anything is read, so the lateness falls once on each connection and later
    // requests on it are not held up by it.
    if (!pauseFor(firstOnConnectionLate_, stop))
        return;
    readRequests(socket, stop, RequestTimeout,
                 [&](const QByteArray& head, const QByteArray&) { answer(socket, head, stop); });
}

bool RoutedLookupServer::released(const Route& route, const std::stop_token& stop) const
{
    const auto releasedByTheTest = [&] {
        return !route.heldUntil.valid() ||
               route.heldUntil.wait_for(0s) == std::future_status::ready;
    };
    const auto otherAsked = [&] {
        return route.heldUntilAsked.isEmpty() || requestsFor(route.heldUntilAsked) > 0;
    };
    // The holds are waited for one after the other, each with its own LongestHold. The second one
    // locks mutex_ through requestsFor, so the caller must not hold it.
    return holdUntil(releasedByTheTest, stop) && holdUntil(otherAsked, stop);
}

void RoutedLookupServer::answer(int socket, const QByteArray& request, const std::stop_token& stop)
{
    const QByteArray number = askedNumber(request);
    int asked = 0; // requests for the number before this one
    {
        const std::lock_guard lock(mutex_);
        // The old count is kept as this request's index, and the new one can release a route that
        // waits for this number to be asked for.
        asked = requests_[number]++;
        requestTimes_.push_back(Clock::now());
        // Counted before the holds and the delay, so requests that are still waiting for their
        // answer count as being under way.
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
    }
    const Route route = routes_.value(
        number, Route{LoopbackServer::response("HTTP/1.1 404 Not Found\r\n", ""), {}});
    // With two entries in first, the requests with asked 0 and 1 get those, and from asked 2 on
    // the route's answer is sent.
    const QByteArray& answer = asked < route.first.size() ? route.first[asked] : route.answer;
    // MSG_NOSIGNAL makes a connection that the peer has closed an error of send instead of a
    // SIGPIPE that would end the test process.
    if (released(route, stop) && pauseFor(route.delay, stop))
        send(socket, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    const std::lock_guard lock(mutex_);
    --atOnce_;
}

} // namespace nifcheck
