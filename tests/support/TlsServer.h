#pragma once
// `openssl s_server` on 127.0.0.1 for tests, with a self-signed certificate for
// 127.0.0.1 made by `openssl req` in a temporary folder. Every wait is bounded; the
// server is stopped when the object goes. openssl's output goes to a log file in the
// certificate's folder.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nifcheck {

// A program run with its standard input from /dev/null and its output appended to a
// log file. The destructor ends it, waiting a bounded time before it kills it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const QString& logFile,
                 const QString& workingFolder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status once the program has ended within `limit`.
    std::optional<int> exitStatus(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class TestCertificate {
public:
    TestCertificate();

    bool made() const { return made_; }
    QString certificateFile() const { return folder_.filePath(QStringLiteral("certificate.pem")); }
    QString keyFile() const { return folder_.filePath(QStringLiteral("key.pem")); }
    QString logFile() const { return folder_.filePath(QStringLiteral("openssl.log")); }

private:
    QTemporaryDir folder_;
    bool made_ = false;
};

class TlsServer {
public:
    // `options` choose how it answers, such as {"-www"} or {"-HTTP"} (files of
    // `workingFolder`), plus any further s_server options.
    TlsServer(const TestCertificate& certificate, const QStringList& options,
              const QString& workingFolder = {});

    // False when openssl did not come up within ten seconds (see the log file).
    bool started() const { return started_; }
    quint16 port() const { return port_; }

private:
    quint16 port_;
    ChildProcess process_;
    bool started_ = false;
};

} // namespace nifcheck
