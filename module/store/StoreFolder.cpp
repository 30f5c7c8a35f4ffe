/*
 * Makes the store's folder where it is missing, opens it and keeps that one descriptor: the mode
 * check, the change of mode, the write check and the lock all act on the opened folder, not on its
 * path again. Failing to open it throws, while failing to make it private or finding it not
 * writable only fills the reason that readOnlyReason() returns. The lock belongs to the same
 * descriptor, so closing it in the destructor gives the lock up.
 */
#include "module/store/StoreFolder.h"

#include "lookup/api/StoreError.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

// The reason of the last failed call.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `folder` and each missing folder above it, with mode 700.
bool makeFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != folder && !makeFolders(parent))
        return false;
    // EEXIST counts as success because another run may make the folder after the test above. It
    // also lets through a file or a dangling link in the folder's place, which the constructor's
    // open then reports.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

StoreFolder::StoreFolder(const QString& path) : path_(path)
{
    const QByteArray name = QFile::encodeName(path);
    if (!makeFolders(path)) {
        throw StoreError(StoreError::Kind::Unwritable,
                         QStringLiteral("cannot create the folder %1: %2").arg(path, lastError()));
    }
    fd_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        // Kept now, because lstat may overwrite errno.
        const int openError = errno;
        struct stat status {};
        // Tested before ENOTDIR, which Linux reports for a link too when O_DIRECTORY and
        // O_NOFOLLOW are combined.
        if (::lstat(name.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
            throw StoreError(StoreError::Kind::Unusable,
                             QStringLiteral("the folder %1 is a symbolic link, which the answer "
                                            "store does not follow; put a folder in its place")
                                 .arg(path));
        }
        if (openError == ENOTDIR) {
            throw StoreError(
                StoreError::Kind::Unwritable,
                QStringLiteral("cannot create the folder %1: a file is in its place").arg(path));
        }
        throw StoreError(StoreError::Kind::Unwritable,
                         QStringLiteral("cannot open the folder %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(openError))));
    }
    struct stat status {};
    ::fstat(fd_, &status);
    // Mode 0755 & 077 gives 055, so the mode is changed; 0700 and 0500 give 0 and stay, leaving
    // the write check to decide.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd_, 0700) != 0) {
        readOnlyReason_ = QStringLiteral("the folder %1 cannot be made private to you (%2)")
                              .arg(path, lastError());
    } else if (::faccessat(fd_, ".", W_OK, AT_EACCESS) != 0) {
        readOnlyReason_ =
            QStringLiteral("the folder %1 cannot be written (%2)").arg(path, lastError());
    }
}

StoreFolder::~StoreFolder()
{
    ::close(fd_);
}

void StoreFolder::lockForSetUp(std::chrono::milliseconds wait)
{
    constexpr auto poll = 10ms;
    // `waited` adds up the sleeps. With a `wait` of 25 ms the lock is tried at 0, 10, 20 and 30
    // ms, and the last failure throws; with 0 it is tried once.
    for (auto waited = 0ms; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += poll) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait) {
            throw StoreError(StoreError::Kind::Unwritable,
                             QStringLiteral("another run kept the folder %1 locked while it set "
                                            "the store up")
                                 .arg(path_));
        }
        std::this_thread::sleep_for(poll);
    }
}

} // namespace nifcheck
