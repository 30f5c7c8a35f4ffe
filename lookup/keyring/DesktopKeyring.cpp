/*
 * Turns the keyring library's asynchronous jobs into calls that return a result. readKey and
 * storeKey first ask the bus through isPresent, then start a job and let runAndWait spin a local
 * event loop until the job ends or the time limit passes. The caller's thread handles other events
 * meanwhile, so code there can run before the call returns.
 */
#include "DesktopKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <functional>

namespace {

const QString ServiceName = QStringLiteral("nifcheck");
const QString EntryName = QStringLiteral("AccessKey");
const QString SecretService = QStringLiteral("org.freedesktop.secrets");

// Runs `job` and waits for its end within the limit; false when the limit came first.
// `finished` runs only during the wait. The job deletes itself once it has ended, also
// after the wait gave up on it.
bool runAndWait(QKeychain::Job* job, const std::function<void()>& finished)
{
    job->setAutoDelete(true);
    QEventLoop loop;
    bool ended = false;
    // The loop is the context object of the connection: once it is destroyed, a job that ends late
    // no longer calls this lambda, whose references would point to locals that are gone.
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

} // namespace

bool DesktopKeyring::isPresent() const
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const QDBusReply<bool> registered = bus->isServiceRegistered(SecretService);
    if (registered.isValid() && registered.value())
        return true;
    // A service that is not running yet still counts when the bus can start it on demand.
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
        // An empty entry counts as no key, so that ReadAccessKey goes on to the settings file.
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
    bool stored = false;
    // Without an end in time the result is unknown, which is why this is kept apart from a
    // refusal.
    if (!runAndWait(job, [job, &stored] { stored = job->error() == QKeychain::NoError; }))
        return KeyringStore::NoAnswer;
    return stored ? KeyringStore::Stored : KeyringStore::Refused;
}
