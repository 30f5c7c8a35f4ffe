/*
 * Checks, creates and removes the local store's database file and the files SQLite keeps beside
 * it. Checking goes over the database first and then each companion; a wrong kind of file or an
 * unreadable one ends it with a StoreError, while one that cannot be made private or written only
 * yields a reason text. The functions share no state but errno, which has to be turned into text
 * before another system call replaces it.
 */
#include "module/store/StoreFiles.h"

#include "lookup/api/StoreError.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nifcheck {

namespace {

// The files that SQLite keeps beside the database.
constexpr QLatin1StringView CompanionSuffixes[] = {
    QLatin1StringView("-wal"), QLatin1StringView("-shm"), QLatin1StringView("-journal")};

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What stands at a path that is neither a plain file nor a symbolic link.
QString whatIsThere(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

// makeStoreFilesPrivate for one file.
QString makeStoreFilePrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // lstat looks at a link itself, not its target; when it fails, as for a companion not yet
    // made, there is no reason to report.
    if (::lstat(name.constData(), &status) != 0)
        return {};
    // This test has to come before access and chmod below, which both follow links.
    if (S_ISLNK(status.st_mode)) {
        throw StoreError(StoreError::Kind::Unusable,
                         QStringLiteral("%1 is a symbolic link, which the answer store does not "
                                        "follow; %2")
                             .arg(path, moveAsideAdvice(path)));
    }
    if (!S_ISREG(status.st_mode)) {
        throw StoreError(StoreError::Kind::Unusable,
                         QStringLiteral("%1 is %2, not a file of the answer store; %3")
                             .arg(path, whatIsThere(status.st_mode), moveAsideAdvice(path)));
    }
    if (::access(name.constData(), R_OK) != 0) {
        throw StoreError(StoreError::Kind::Unwritable,
                         QStringLiteral("cannot read %1: %2").arg(path, lastError()));
    }
    // Mode 0644 & 077 gives 044, so the file is set to 0600; 0400 gives 0 and is left alone, to be
    // caught by the write test below.
    if ((status.st_mode & 077) != 0 && ::chmod(name.constData(), 0600) != 0)
        return QStringLiteral("%1 cannot be made private to you (%2)").arg(path, lastError());
    if (::access(name.constData(), W_OK) != 0)
        return QStringLiteral("%1 cannot be written (%2)").arg(path, lastError());
    return {};
}

} // namespace

QString makeStoreFilesPrivate(const QString& path)
{
    QString readOnlyReason = makeStoreFilePrivate(path);
    for (const QLatin1StringView companion : CompanionSuffixes) {
        // Runs even when a reason is already known, so that the remaining files are still checked
        // and made private; the first reason is the one returned.
        const QString reason = makeStoreFilePrivate(path + companion);
        if (readOnlyReason.isEmpty())
            readOnlyReason = reason;
    }
    return readOnlyReason;
}

bool createStoreFile(const QString& path)
{
    // O_EXCL makes the check and the creation one step, so of two processes racing here just one
    // gets true.
    const int file = ::open(QFile::encodeName(path).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) {
        ::close(file);
        return true;
    }
    if (errno != EEXIST) {
        throw StoreError(StoreError::Kind::Unwritable,
                         QStringLiteral("cannot create %1: %2").arg(path, lastError()));
    }
    return false;
}

void removeStoreFiles(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
    for (const QLatin1StringView companion : CompanionSuffixes)
        ::unlink(QFile::encodeName(path + companion).constData());
}

QString moveAsideAdvice(const QString& path)
{
    return QStringLiteral("move it aside (mv '%1' '%1.old') to start a new one").arg(path);
}

} // namespace nifcheck
