#include "module/keyring/DesktopKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <functional>

namespace nifcheck {

namespace {

const QString ServiceName = QStringLiteral("nifcheck");
const QString EntryName = QStringLiteral("AccessKey");
const QString SecretService = QStringLiteral("org.freedesktop.secrets");
constexpr int AliasAnswerLimitMs = 5000;

// Runs `job` and waits for its end within the limit; false when the limit came first.
// `finished` runs only during the wait. The job deletes itself once it has ended, also
// after the wait gave up on it.
bool runAndWait(QKeychain::Job* job, const std::function<void()>& finished)
{
    job->setAutoDelete(true);
    QEventLoop loop;
    bool ended = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        ended = true;
        finished();
        loop.quit();
    });
    QTimer::singleShot(DesktopKeyring::AnswerLimit, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return ended;
}

// Whether a Secret Service runs on the session bus now.
bool isRunning(const QDBusConnectionInterface& bus)
{
    const QDBusReply<bool> registered = bus.isServiceRegistered(SecretService);
    return registered.isValid() && registered.value();
}

// Whether the Secret Service has a default collection to keep keys in. One that the bus
// started on a session without a desktop has none, and cannot make one without a prompt:
// that is no keyring rather than one that refused.
bool hasDefaultCollection()
{
    QDBusMessage readAlias = QDBusMessage::createMethodCall(
        SecretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection =
        QDBusConnection::sessionBus().call(readAlias, QDBus::Block, AliasAnswerLimitMs);
    return collection.isValid() && collection.value().path() != u"/";
}

} // namespace

bool DesktopKeyring::isPresent() const
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (isRunning(*bus))
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(SecretService);
}

std::optional<QString> DesktopKeyring::readKey() const
{
    if (!isPresent())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(ServiceName);
    job->setKey(EntryName);
    std::optional<QString> key;
    runAndWait(job, [job, &key] {
        if (job->error() == QKeychain::NoError && !job->textData().isEmpty())
            key = job->textData();
    });
    return key;
}

KeyringStore DesktopKeyring::storeKey(const QString& key) const
{
    if (!isPresent())
        return KeyringStore::NoKeyring;
    auto* job = new QKeychain::WritePasswordJob(ServiceName);
    job->setKey(EntryName);
    job->setTextData(key);
    QKeychain::Error error = QKeychain::OtherError;
    if (!runAndWait(job, [job, &error] { error = job->error(); }))
        return KeyringStore::NoAnswer;
    if (error == QKeychain::NoError)
        return KeyringStore::Stored;
    if (error == QKeychain::NoBackendAvailable || !hasDefaultCollection())
        return KeyringStore::NoKeyring;
    return KeyringStore::Refused;
}

} // namespace nifcheck
