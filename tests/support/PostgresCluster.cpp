/*
 * Builds a private PostgreSQL server by running its own command-line programs and waiting for each
 * to end. The constructor prepares the folders, runs initdb, starts the server and then creates
 * the role and the database, each step needing the one before. Server programs go through
 * runAsOwner(), which changes user under root, while SQL goes through psql over the socket. Both
 * end in finished(), which turns a failure into an exception. running_ tells the destructor
 * whether a server is left to stop.
 */
#include "tests/support/PostgresCluster.h"

#include <QCollator>
#include <QDir>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace nifcheck {

namespace {

// Longer than the 30 seconds given to pg_ctl below, so pg_ctl gives up first and its own message
// is reported.
constexpr int ProgramTimeoutMs = 60'000;
constexpr const char* Superuser = "postgres";
constexpr const char* Database = "nifcheck";

// The folder of Debian's PostgreSQL programs, the newest version installed.
QString programFolder()
{
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares digits as numbers: as plain text "9.6" would sort after "17" and be taken for the
    // newest.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto version = versions.crbegin(); version != versions.crend(); ++version) {
        const QString folder = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*version);
        // A version folder may hold only the client programs, so the search goes on to the next
        // older one that has initdb.
        if (QFile::exists(folder + QStringLiteral("/initdb")))
            return folder;
    }
    throw std::runtime_error("PostgreSQL's initdb is not installed (Debian package postgresql)");
}

constexpr quint16 DefaultPort = 5432;

// A port of 127.0.0.1 that nothing listens on now.
quint16 freeLoopbackPort()
{
    // Binding with port 0 lets the kernel choose a free port, and getsockname() tells which. The
    // probe is closed again so that the server can bind it.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = probe >= 0 &&
                       ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        ::close(probe);
    if (!bound)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// The program and its arguments, run as nobody under root.
std::pair<QString, QStringList> asOwner(const QString& program, const QStringList& arguments)
{
    // Without root the server simply belongs to the user who runs the test.
    if (!isRoot())
        return {program, arguments};
    return {QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), program} +
                arguments};
}

// Waits for the program and returns its standard output. Standard error is used only in the
// message of a failure, which is a crash or an exit code other than 0.
QString finished(QProcess& process, const QString& what)
{
    if (!process.waitForFinished(ProgramTimeoutMs)) {
        // Killed and then waited for, so that no process outlives the exception.
        process.kill();
        process.waitForFinished();
        throw std::runtime_error((what + QStringLiteral(" did not end in time")).toStdString());
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((what + QStringLiteral(" failed: ") + output +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
    return output;
}

} // namespace

// With the socket alone the port is only part of the socket's file name. That lies in a folder of
// this cluster's own, so several clusters can all use 5432.
PostgresCluster::PostgresCluster(Reach reach)
    : reach_(reach), port_(reach == Reach::Socket ? DefaultPort : freeLoopbackPort())
{
    if (!scratch_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // The server's user reaches the folder; only it writes in the data and socket folders.
    QFile::setPermissions(scratch_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ExeGroup | QFile::ExeOther);
    for (const char* folder : {"data", "socket"}) {
        const QString path = scratch_.filePath(QLatin1StringView(folder));
        QDir().mkdir(path);
        if (isRoot()) {
            // The folders were just made by root, but initdb and the server run as nobody and must
            // own the data folder and write in the socket folder.
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody ||
                ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot give the cluster's folder to nobody");
        }
    }
    // Trust authentication lets local users in without a password, and skipping the sync saves
    // time on data that is thrown away. The fixed encoding and locale keep sorting and messages
    // the same on every machine.
    runAsOwner(QStringLiteral("initdb"),
               {QStringLiteral("--pgdata=") + scratch_.filePath(QStringLiteral("data")),
                QStringLiteral("--username=") + QLatin1StringView(Superuser),
                QStringLiteral("--auth=trust"), QStringLiteral("--no-sync"),
                QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C")});
    start();
    // These run in the database "postgres", since "nifcheck" does not exist yet. They are two
    // calls because psql sends one command string as one transaction, in which CREATE DATABASE is
    // refused.
    sqlIn(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE desk LOGIN"));
    sqlIn(QStringLiteral("postgres"),
          QStringLiteral("CREATE DATABASE %1 OWNER desk").arg(QLatin1StringView(Database)));
}

// Immediate mode skips the closing checkpoint, as the data is about to be deleted. An exception
// leaving a destructor would end the program, so a failed stop is swallowed. scratch_ removes the
// folder after this body, once the stop has been tried.
PostgresCluster::~PostgresCluster()
{
    if (!running_)
        return;
    try {
        runAsOwner(QStringLiteral("pg_ctl"),
                   {QStringLiteral("stop"),
                    QStringLiteral("--pgdata=") + scratch_.filePath(QStringLiteral("data")),
                    QStringLiteral("--mode=immediate"), QStringLiteral("--wait"),
                    QStringLiteral("--timeout=30")});
    } catch (const std::exception&) {
        // The folder goes all the same.
    }
}

// The host is left out before the slash and given as a parameter, because libpq takes a host that
// begins with a slash as a socket folder. The port is added only when it differs from 5432.
QString PostgresCluster::uri() const
{
    const QString uri = QStringLiteral("postgresql://desk@/%1?host=%2")
                            .arg(QLatin1StringView(Database), socketFolder());
    return port_ == DefaultPort ? uri : uri + QStringLiteral("&port=%1").arg(port_);
}

QString PostgresCluster::socketFolder() const
{
    return scratch_.filePath(QStringLiteral("socket"));
}

void PostgresCluster::stop()
{
    runAsOwner(QStringLiteral("pg_ctl"),
               {QStringLiteral("stop"),
                QStringLiteral("--pgdata=") + scratch_.filePath(QStringLiteral("data")),
                QStringLiteral("--mode=fast"), QStringLiteral("--wait"),
                QStringLiteral("--timeout=30")});
    // Reached only when pg_ctl succeeded; after a failed stop the destructor tries again.
    running_ = false;
}

void PostgresCluster::start()
{
    // An empty listen_addresses opens no TCP port at all, only the socket.
    const QString listen = reach_ == Reach::Socket ? QString() : QStringLiteral("127.0.0.1");
    const QString options =
        QStringLiteral("-c listen_addresses='%1' -c port=%2 -c unix_socket_directories='%3' "
                       "-c fsync=off -c max_connections=40 -c shared_buffers=16MB")
            .arg(listen)
            .arg(port_)
            .arg(socketFolder());
    // The log lies in the socket folder because the server's user cannot write in the scratch
    // folder itself. port_ never changes, so uri() stays valid after a restart.
    runAsOwner(QStringLiteral("pg_ctl"),
               {QStringLiteral("start"),
                QStringLiteral("--pgdata=") + scratch_.filePath(QStringLiteral("data")),
                QStringLiteral("--log=") + scratch_.filePath(QStringLiteral("socket/server.log")),
                QStringLiteral("--options=") + options, QStringLiteral("--wait"),
                QStringLiteral("--timeout=30")});
    running_ = true;
}

QString PostgresCluster::sql(const QString& sql) const
{
    return sqlIn(QLatin1StringView(Database), sql);
}

QString PostgresCluster::sqlIn(const QString& database, const QString& sql) const
{
    QProcess psql;
    // psql runs as the test's own user, whom trust authentication lets in as the superuser. The
    // port is needed even over the socket, as it is part of the file name, and --no-psqlrc keeps
    // personal settings out of the output.
    psql.start(programFolder() + QStringLiteral("/psql"),
               {QStringLiteral("--host=") + socketFolder(), QStringLiteral("--port=%1").arg(port_),
                QStringLiteral("--username=") + QLatin1StringView(Superuser),
                QStringLiteral("--dbname=") + database, QStringLiteral("--no-psqlrc"),
                QStringLiteral("--tuples-only"), QStringLiteral("--no-align"),
                QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--command=") + sql});
    return finished(psql, QStringLiteral("psql"));
}

QString PostgresCluster::runAsOwner(const QString& program, const QStringList& arguments) const
{
    const auto [command, commandArguments] = asOwner(programFolder() + u'/' + program, arguments);
    QProcess process;
    // Under root the program runs as nobody, who may not be allowed into the test's own working
    // directory.
    process.setWorkingDirectory(scratch_.path());
    process.start(command, commandArguments);
    return finished(process, program);
}

} // namespace nifcheck
