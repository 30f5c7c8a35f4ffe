/*
 * Reads the process's own figures from procfs and libc afresh at each call and keeps nothing
 * between calls, so a test compares two readings of its own.
 */
#include "tests/support/ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace nifcheck {

QStringList OpenFileDescriptors()
{
    QStringList targets;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    // Sockets and pipes are neither regular files nor directories, so QDir lists them only with
    // System; descriptors open on directories are left out.
    for (const QString& name : folder.entryList(QDir::Files | QDir::System))
        targets << QFile::symLinkTarget(folder.filePath(name));
    targets.sort();
    return targets;
}

bool WaitForOpenFileDescriptorsAtMost(qsizetype count, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor([count] { return OpenFileDescriptors().size() <= count; },
                           int(limit.count()));
}

qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages: 500 pages of 4096 bytes give 2048000.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports the peak in units of 1024 bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

qint64 HeapBytesInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd); // small blocks in the arenas, large ones mapped
}

} // namespace nifcheck
