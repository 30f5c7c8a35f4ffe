/*
 * Serves loopback clients over plain POSIX sockets in two ways. LoopbackServer runs one thread
 * that polls the listener and its connections, cuts requests out of the received bytes and plays
 * the scripted answers itself, so a paused or stalled answer holds up the other connections.
 * LoopbackConnections gives each connection a thread and leaves the talking to a callback, for
 * which readRequests can split the input into heads and bodies. Waiting loops go in short steps
 * and check a stop token, which lets the destructors join their threads. What tests read from
 * LoopbackServer while it runs is guarded by its mutex.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

// The longest single wait in poll or sleep, and so roughly how late a stop request is noticed.
constexpr auto PollStep = 20ms;
constexpr timeval SendTimeout{5, 0}; // a client that stops reading cannot hold the server

sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1 on a free port, and that port.
std::pair<int, quint16> boundSocket()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free port; getsockname then tells which one it was.
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket >= 0)
            close(socket);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    return {socket, ntohs(address.sin_port)};
}

// True when the client has closed its end of the connection or reset it. Bytes it
// sent are left unread.
bool clientHasLeft(int socket)
{
    // A zero timeout makes this a look, not a wait. Readable can mean data or the end of the
    // stream, and the peek below tells them apart: 0 is a closed end, 1 is a byte that stays for
    // the next real recv.
    pollfd entry{socket, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0)
        return false;
    if (entry.revents & (POLLERR | POLLHUP))
        return true;
    char byte;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Waits `duration` in small steps; false when the server is stopping or the client
// has left.
bool pauseFor(std::chrono::milliseconds duration, int socket, const std::stop_token& stop)
{
    // A zero duration skips the loop and reports only whether a stop was requested. A pause of 50
    // ms sleeps about 20, 20 and 10 ms, looking for a stop or a departed client before each sleep.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested() || clientHasLeft(socket))
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(PollStep, end - std::chrono::steady_clock::now()));
    }
    return !stop.stop_requested();
}

bool sendAll(int socket, const char* data, qsizetype size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE, which would end the test process.
        const ssize_t sent = send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Waits until the client closes the connection or the server stops.
void waitForClientToLeave(int socket, const std::stop_token& stop)
{
    char buffer[4096];
    while (!stop.stop_requested()) {
        pollfd entry{socket, POLLIN, 0};
        // Whatever the client still sends is read and dropped, since unread bytes would hide the
        // end of the stream behind them.
        if (poll(&entry, 1, int(PollStep.count())) > 0 &&
            recv(socket, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

struct Connection {
    int socket;
    QByteArray pending; // received bytes not yet part of a whole request
};

// A socket listening on 127.0.0.1 on a free port, with room for `backlog` connections
// waiting, and that port; throws std::runtime_error when there is none.
std::pair<int, quint16> listeningOnLoopback(int backlog)
{
    const auto [socket, port] = boundSocket();
    if (listen(socket, backlog) != 0) {
        close(socket);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return {socket, port};
}

// The Content-Length of a request's head; 0 without one.
qsizetype contentLength(const QByteArray& head)
{
    const QByteArray lower = head.toLower();
    // Searching with the line break in front matches only a header's start, not the same words
    // inside a value. The 17 below is the length of this pattern; in "Content-Length: 12" the rest
    // is " 12", trimmed to 12. A value that is no number gives 0.
    const qsizetype at = lower.indexOf("\r\ncontent-length:");
    if (at < 0)
        return 0;
    const qsizetype end = lower.indexOf("\r\n", at + 2);
    return lower.mid(at + 17, end - at - 17).trimmed().toLongLong();
}

} // namespace

void clearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

LoopbackConnections::LoopbackConnections(int backlog, Serve serve) : serve_(std::move(serve))
{
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns.
    std::tie(listener_, port_) = listeningOnLoopback(backlog);
    acceptor_ = std::jthread([this](std::stop_token stop) { acceptConnections(stop); });
}

LoopbackConnections::~LoopbackConnections()
{
    // The order matters: the listener is closed only after the join, as the acceptor would
    // otherwise poll a closed descriptor, or one reused for something else.
    acceptor_.request_stop();
    acceptor_.join();
    close(listener_);
}

void LoopbackConnections::acceptConnections(const std::stop_token& stop)
{
    std::vector<std::jthread> connections; // joined on return: they see the same stop request
    while (!stop.stop_requested()) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, int(PollStep.count())) <= 0)
            continue;
        if (const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); socket >= 0) {
            // The thread gets its own copy of the acceptor's token, so one stop request reaches
            // every connection. `serve_` may run on several threads at once, and an exception
            // leaving it would end the process.
            connections.emplace_back([this, socket, stop] {
                serve_(socket, stop);
                close(socket);
            });
        }
    }
}

void readRequests(int socket, const std::stop_token& stop, std::chrono::milliseconds idle,
                  const std::function<void(const QByteArray& head, const QByteArray& body)>& answer)
{
    QByteArray pending;
    auto idleSince = std::chrono::steady_clock::now();
    while (!stop.stop_requested() && std::chrono::steady_clock::now() - idleSince < idle) {
        pollfd entry{socket, POLLIN, 0};
        if (poll(&entry, 1, int(PollStep.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t received = recv(socket, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        pending.append(buffer, received);
        // One recv may bring several requests or only part of one. With a head of 60 bytes and a
        // Content-Length of 10, `answer` is called once 70 bytes are there; until then they stay
        // in `pending`.
        for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = pending.first(end + 4);
            const qsizetype length = contentLength(head);
            if (pending.size() < end + 4 + length)
                break;
            answer(head, pending.mid(end + 4, length));
            pending.remove(0, end + 4 + length);
        }
        // Any received bytes restart the idle time, even an incomplete request. It is set after
        // the answers, so the time they take does not count as idle.
        idleSince = std::chrono::steady_clock::now();
    }
}

LoopbackServer::LoopbackServer(QList<Answer> answers, WhenDone whenDone)
    : answers_(std::move(answers)), whenDone_(whenDone)
{
    clearProxyEnvironment();
    std::tie(listener_, port_) = listeningOnLoopback(16);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

LoopbackServer::~LoopbackServer()
{
    thread_.request_stop();
    // serve closes the connections it still holds before it returns, which leaves only the
    // listener to close here.
    thread_.join();
    close(listener_);
}

QByteArray LoopbackServer::url() const
{
    return "http://127.0.0.1:" + QByteArray::number(port_);
}

QList<QByteArray> LoopbackServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::forgetRequests()
{
    // `answered_` stays as it is: after one request and a call of this, the next request still
    // gets the second answer.
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

int LoopbackServer::acceptedConnections() const
{
    const std::lock_guard lock(mutex_);
    return acceptedConnections_;
}

quint16 LoopbackServer::closedPort()
{
    clearProxyEnvironment();
    const auto [socket, port] = boundSocket();
    close(socket); // never listened on: a connection is refused
    return port;
}

QByteArray LoopbackServer::response(const QByteArray& head, const QByteArray& body)
{
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void LoopbackServer::serve(std::stop_token stop)
{
    std::vector<Connection> connections;
    while (!stop.stop_requested()) {
        // Built anew on each pass, so entry i belongs to connections[i - 1] whatever was added or
        // erased before.
        std::vector<pollfd> entries{{listener_, POLLIN, 0}};
        for (const Connection& connection : connections)
            entries.push_back({connection.socket, POLLIN, 0});
        if (poll(entries.data(), entries.size(), int(PollStep.count())) <= 0)
            continue;

        if (entries[0].revents & POLLIN) {
            if (const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                socket >= 0) {
                setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &SendTimeout, sizeof SendTimeout);
                // Goes at the end, where it does not shift the older connections; it has no entry
                // yet and is first read on the next pass.
                connections.push_back({socket, {}});
                const std::lock_guard lock(mutex_);
                ++acceptedConnections_;
            }
        }
        // Entries 1.. match the connections as they were before the accept.
        for (std::size_t i = entries.size() - 1; i >= 1; --i) {
            if (!entries[i].revents)
                continue;
            Connection& connection = connections[i - 1];
            char buffer[4096];
            // An error or hang-up also leads here: recv then gives 0 or less once no data is left,
            // and the connection is closed below.
            const ssize_t received = recv(connection.socket, buffer, sizeof buffer, 0);
            bool open = received > 0;
            if (open)
                connection.pending.append(buffer, received);
            // Requests sent together are answered one after another until an answer ends the
            // connection. A request ends at its blank line; Content-Length is not looked at,
            // unlike in readRequests.
            for (qsizetype end; open && (end = connection.pending.indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray request = connection.pending.first(end + 4);
                connection.pending.remove(0, end + 4);
                {
                    // The lock ends before play, which takes the same mutex itself and may wait
                    // long. The request is recorded before its answer goes out, so a client that
                    // has the answer will find it in requests().
                    const std::lock_guard lock(mutex_);
                    requests_.append(request);
                    ++answered_;
                }
                open = play(connection.socket, stop);
            }
            if (!open) {
                close(connection.socket);
                // Going from the last entry to the first, an erase moves only connections already
                // handled on this pass or just accepted, so the lower indexes stay right.
                connections.erase(connections.begin() + std::ptrdiff_t(i - 1));
            }
        }
    }
    for (const Connection& connection : connections)
        close(connection.socket);
}

bool LoopbackServer::play(int socket, const std::stop_token& stop)
{
    qsizetype index;
    {
        const std::lock_guard lock(mutex_);
        // serve has already counted this request, so the first one gets index 0.
        index = answered_ - 1;
    }
    if (index >= answers_.size()) {
        // An empty list ends here in every mode, which keeps the lines below from dividing by zero
        // or taking index -1.
        if (whenDone_ == WhenDone::Close || answers_.isEmpty())
            return false;
        // With 3 answers, the fifth request has index 4: Cycle plays answer 1, RepeatLast answer
        // 2.
        index = whenDone_ == WhenDone::Cycle ? index % answers_.size() : answers_.size() - 1;
    }
    const Answer& answer = answers_[index];

    // Size 0 means one piece with everything. 10 bytes in pieces of 4 go out as 4, 4 and 2, each
    // after its own pause.
    const qsizetype pieceSize = answer.pieceSize > 0 ? answer.pieceSize : answer.bytes.size();
    for (qsizetype offset = 0; offset < answer.bytes.size(); offset += pieceSize) {
        if (!pauseFor(answer.pause, socket, stop) ||
            !sendAll(socket, answer.bytes.constData() + offset,
                     std::min(pieceSize, answer.bytes.size() - offset)))
            return false;
    }
    // One block is sent again and again, so a large body needs little memory: 100000 bytes go out
    // as 65536 and 34464.
    const QByteArray filler(64 * 1024, 'x');
    for (qint64 left = answer.fillerBytes; left > 0; left -= filler.size()) {
        if (stop.stop_requested() ||
            !sendAll(socket, filler.constData(), std::min<qint64>(left, filler.size())))
            return false;
    }
    if (answer.stall) {
        waitForClientToLeave(socket, stop);
        return false;
    }
    // True lets serve keep the connection for the client's next request.
    return !answer.close;
}

} // namespace nifcheck
