#include "tests/support/RoutedLookupServer.h"

#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
    return true;
}

} // namespace

RoutedLookupServer::RoutedLookupServer(QHash<QByteArray, Route> routes,
                                       std::chrono::milliseconds firstOnConnectionLate)
    : routes_(std::move(routes)), firstOnConnectionLate_(firstOnConnectionLate)
{
    std::tie(listener_, port_) = listeningOnLoopback(16);
    acceptor_ = std::jthread([this](std::stop_token stop) { acceptConnections(stop); });
}

RoutedLookupServer::~RoutedLookupServer()
{
    acceptor_.request_stop();
    acceptor_.join();
    close(listener_);
}

QByteArray RoutedLookupServer::host() const
{
    return "127.0.0.1:" + QByteArray::number(port_);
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

void RoutedLookupServer::acceptConnections(const std::stop_token& stop)
{
    serveEachConnection(listener_, stop, [this](int socket, const std::stop_token& connectionStop) {
        serve(socket, connectionStop);
    });
}

void RoutedLookupServer::serve(int socket, const std::stop_token& stop)
{
    QByteArray pending;
    if (!pauseFor(firstOnConnectionLate_, stop))
        return;
    auto idleSince = std::chrono::steady_clock::now();
    while (!stop.stop_requested() &&
           std::chrono::steady_clock::now() - idleSince < RequestTimeout) {
        pollfd entry{socket, POLLIN, 0};
        if (poll(&entry, 1, int(PollStep.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t received = recv(socket, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        pending.append(buffer, received);
        for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
            answer(socket, pending.first(end + 4), stop);
            pending.remove(0, end + 4);
        }
        idleSince = std::chrono::steady_clock::now();
    }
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
    return holdUntil(releasedByTheTest, stop) && holdUntil(otherAsked, stop);
}

void RoutedLookupServer::answer(int socket, const QByteArray& request, const std::stop_token& stop)
{
    const QByteArray number = askedNumber(request);
    int asked = 0; // requests for the number before this one
    {
        const std::lock_guard lock(mutex_);
        asked = requests_[number]++;
        requestTimes_.push_back(Clock::now());
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
    }
    const Route route = routes_.value(
        number, Route{LoopbackServer::response("HTTP/1.1 404 Not Found\r\n", ""), {}});
    const QByteArray& answer = asked < route.first.size() ? route.first[asked] : route.answer;
    if (released(route, stop) && pauseFor(route.delay, stop))
        send(socket, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    const std::lock_guard lock(mutex_);
    --atOnce_;
}

} // namespace nifcheck
