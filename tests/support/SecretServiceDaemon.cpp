/*
 * Runs gnome-keyring-daemon as a child process and talks to it in two ways: over the session bus
 * to see that it is up and to lock its collection, and through secret-tool to read a stored key.
 * Both children get the same environment, built on the test process's own, so they share its bus
 * address while their home, data, configuration and runtime folders lie in the scratch home. The
 * constructor returns only once the service name is on the bus, so the other methods can call it
 * at once.
 */
#include "tests/support/SecretServiceDaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QTest>

#include <stdexcept>

namespace nifcheck {

namespace {

constexpr int WaitMs = 10'000;
const QString SecretService = QStringLiteral("org.freedesktop.secrets");
const QString LoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

bool secretServiceOnTheBus()
{
    const QDBusReply<bool> registered =
        QDBusConnection::sessionBus().interface()->isServiceRegistered(SecretService);
    return registered.isValid() && registered.value();
}

} // namespace

SecretServiceDaemon::SecretServiceDaemon()
{
    if (!home_.isValid() || !QDir(home_.path()).mkpath(QStringLiteral("run")))
        throw std::runtime_error("secret service: no scratch home");
    // The runtime folder is to be open to its owner alone, whatever the umask gave it.
    QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment and the channel mode take effect at the start, so they are set before it.
    daemon_.setProcessEnvironment(environment());
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                   QStringLiteral("--unlock")});
    if (!daemon_.waitForStarted(WaitMs))
        throw std::runtime_error("secret service: gnome-keyring-daemon could not be run; "
                                 "install the gnome-keyring package");
    daemon_.write("nifcheck-test-password");
    // The password has no line end; closing the channel is what marks its end for the daemon.
    daemon_.closeWriteChannel();
    // A started process has not yet taken its name, so this polls the bus. If it throws, the
    // destructor does not run, but QProcess kills a child that is still running when daemon_ is
    // destroyed.
    if (!QTest::qWaitFor(secretServiceOnTheBus, WaitMs))
        throw std::runtime_error("secret service: gnome-keyring-daemon took no name on the bus");
}

SecretServiceDaemon::~SecretServiceDaemon()
{
    daemon_.terminate();
    // SIGTERM first, SIGKILL when the daemon is still there after WaitMs; the second wait collects
    // the killed process.
    if (!daemon_.waitForFinished(WaitMs)) {
        daemon_.kill();
        daemon_.waitForFinished(WaitMs);
    }
}

QProcessEnvironment SecretServiceDaemon::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home_.path());
    environment.insert("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")));
    environment.insert("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")));
    environment.insert("XDG_RUNTIME_DIR", home_.filePath(QStringLiteral("run")));
    return environment;
}

bool SecretServiceDaemon::lock()
{
    QDBusMessage lock = QDBusMessage::createMethodCall(
        SecretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(LoginCollection)});
    // A D-Bus error or a timeout comes back as an error message, so both give false.
    return QDBusConnection::sessionBus().call(lock, QDBus::Block, WaitMs).type() ==
           QDBusMessage::ReplyMessage;
}

std::optional<QString> SecretServiceDaemon::storedAccessKey()
{
    // QtKeychain keeps the service name as "server" and the entry name as "user".
    QProcess lookup;
    lookup.setProcessEnvironment(environment());
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("nifcheck"),
                  QStringLiteral("user"), QStringLiteral("AccessKey")});
    // secret-tool exits with a non-zero status when it finds no entry; one that cannot be started
    // or does not finish in time gives nothing as well.
    if (!lookup.waitForFinished(WaitMs) || lookup.exitCode() != 0) {
        lookup.kill();
        return std::nullopt;
    }
    return QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
}

} // namespace nifcheck
