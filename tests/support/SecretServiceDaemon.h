#pragma once
// A real desktop keyring for tests: gnome-keyring-daemon with only its Secret Service,
// on the test program's own session bus, with a scratch home of its own and a login
// collection made and unlocked with a test password given on its standard input. It can
// lock that collection; no unlock prompt can then appear, since the private bus has no
// prompter. The stored access key is read back through the Secret Service with
// secret-tool. Every wait is bounded; the daemon ends with this object. Construct it
// after the QCoreApplication; throws std::runtime_error when the daemon does not start.

#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace nifcheck {

class SecretServiceDaemon {
public:
    SecretServiceDaemon();
    ~SecretServiceDaemon();
    SecretServiceDaemon(const SecretServiceDaemon&) = delete;
    SecretServiceDaemon& operator=(const SecretServiceDaemon&) = delete;

    // Locks the login collection; false when the daemon refused.
    bool lock();
    // The access key of nifcheck in the keyring; nothing when it holds none.
    std::optional<QString> storedAccessKey();

private:
    QProcessEnvironment environment() const;

    QTemporaryDir home_;
    QProcess daemon_;
};

} // namespace nifcheck
