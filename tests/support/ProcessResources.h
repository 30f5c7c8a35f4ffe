#pragma once
// What the test process holds right now: its open file descriptors, its resident
// memory (now and at its peak) and the heap bytes its allocations use, so that a
// test can tell whether a run of lookups left anything behind.

#include <QStringList>
#include <QtGlobal>

#include <chrono>

namespace nifcheck {

// What each open file descriptor refers to (socket:[...], pipe:[...], a path), sorted.
QStringList OpenFileDescriptors();
// Runs the event loop until at most `count` descriptors are open, for at most `limit`
// (a peer closes its end of a connection a little later); false when time ran out.
bool WaitForOpenFileDescriptorsAtMost(qsizetype count, std::chrono::milliseconds limit);
qint64 ResidentBytes();
qint64 PeakResidentBytes();
// Bytes in use by malloc's allocations, large ones included; stays flat under a
// sanitizer's own allocator.
qint64 HeapBytesInUse();

} // namespace nifcheck
