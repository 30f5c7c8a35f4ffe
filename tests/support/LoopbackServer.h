#pragma once
// A scripted HTTP server on 127.0.0.1 for tests, run by a thread in the test process.
// It accepts connections on a free port, reads each request up to its blank line,
// records the raw request bytes and plays the next canned raw answer: one answer per
// request, in order. A connection stays open for further requests unless an answer
// closes it. An answer stops as soon as its client has gone away. Every wait is
// bounded; the destructor stops the thread.
// Clients in the test process reach it directly: the constructor (and closedPort)
// clear the proxy variables of the environment.

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace nifcheck {

// Clears the proxy variables of the environment, so that clients in the test process reach
// the loopback servers directly.
void clearProxyEnvironment();

// Connections to a socket listening on 127.0.0.1 on a free port (with room for `backlog`
// waiting), each served by `serve` (given the socket and a stop token) on a thread of its own
// and closed after. The destructor stops them, waits for every one and closes the socket.
// Throws std::runtime_error when no port can be had.
class LoopbackConnections {
public:
    using Serve = std::function<void(int socket, const std::stop_token&)>;

    LoopbackConnections(int backlog, Serve serve);
    ~LoopbackConnections();
    LoopbackConnections(const LoopbackConnections&) = delete;
    LoopbackConnections& operator=(const LoopbackConnections&) = delete;

    quint16 port() const { return port_; }

private:
    void acceptConnections(const std::stop_token& stop);

    const Serve serve_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::jthread acceptor_; // last: starts once everything above is ready
};

// Reads the HTTP requests that come on `socket` (each head up to its blank line, then the
// Content-Length bytes of its body) and gives each to `answer`, until the client goes away,
// `stop` is requested or nothing comes for `idle`.
void readRequests(
    int socket, const std::stop_token& stop, std::chrono::milliseconds idle,
    const std::function<void(const QByteArray& head, const QByteArray& body)>& answer);

class LoopbackServer {
public:
    struct Answer {
        QByteArray bytes{}; // sent as they are: status line, headers, body
        // Send `bytes` in pieces of this size, waiting `pause` before each (0: at once).
        qsizetype pieceSize = 0;
        std::chrono::milliseconds pause{0};
        qint64 fillerBytes = 0; // then this many bytes of 'x': a large body
        bool stall = false;     // then nothing more, until the client goes away
        bool close = false;     // then close the connection
    };
    // When the answers have run out: close each new request's connection, play the
    // last answer again, or play them all again from the first.
    enum class WhenDone { Close, RepeatLast, Cycle };

    explicit LoopbackServer(QList<Answer> answers, WhenDone whenDone = WhenDone::Close);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QByteArray url() const;
    // The raw bytes of every request received so far, in order.
    QList<QByteArray> requests() const;
    // Drops the recorded requests; the answers go on in their order.
    void forgetRequests();
    int acceptedConnections() const;

    // A port on 127.0.0.1 where nothing listens: connecting to it is refused.
    static quint16 closedPort();
    // A whole answer from its status line and header lines (each ending in CR LF) and
    // its body: "Content-Length" and the blank line are put in between.
    static QByteArray response(const QByteArray& head, const QByteArray& body);

private:
    void serve(std::stop_token stop);
    bool play(int socket, const std::stop_token& stop); // false: the connection is done

    const QList<Answer> answers_;
    const WhenDone whenDone_;
    int listener_ = -1;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    qsizetype answered_ = 0; // requests received so far, forgotten ones included
    int acceptedConnections_ = 0;
    std::jthread thread_; // last: starts once everything above is ready
};

} // namespace nifcheck
