#pragma once
// A throwaway PostgreSQL cluster for a test: made with initdb in a temporary folder, its
// server listening on a Unix socket in that folder (and, when asked, on a free port of
// 127.0.0.1), with a database "nifcheck" that any local user reaches without a password. PostgreSQL
// refuses to run as root, so under root the server runs as the user nobody. Every wait is bounded;
// the destructor stops the server and removes the folder.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nifcheck {

class PostgresCluster {
public:
    enum class Reach { Socket, SocketAndLoopback };

    // Throws std::runtime_error with initdb's or the server's output when it cannot start.
    explicit PostgresCluster(Reach reach = Reach::Socket);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // The connection URI of the database "nifcheck", with the role "desk".
    QString uri() const;
    // The folder of the server's socket.
    QString socketFolder() const;
    // The server's port: on 127.0.0.1 with Reach::SocketAndLoopback, else only in the
    // socket's name.
    quint16 port() const { return port_; }

    // Stops the server (fast shutdown: connections are cut) and starts it again.
    void stop();
    void start();

    // Runs `sql` as the superuser in the database "nifcheck"; the rows it gives, one line
    // each, columns separated by '|'. Throws std::runtime_error when it fails.
    QString sql(const QString& sql) const;

private:
    QString sqlIn(const QString& database, const QString& sql) const;
    // Runs a program of PostgreSQL's as the cluster's owner; its output, or throws.
    QString runAsOwner(const QString& program, const QStringList& arguments) const;

    QTemporaryDir scratch_;
    const Reach reach_;
    const quint16 port_;
    bool running_ = false;
};

} // namespace nifcheck
