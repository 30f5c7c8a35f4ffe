#pragma once
// What the test process holds right now: its open file descriptors, its resident
// memory (now and at its peak) and the heap bytes its allocations use, so that a
// test can tell whether a run of lookups left anything behind.

#include <QStringList>
#include <QtGlobal>

// What each open file descriptor refers to (socket:[...], pipe:[...], a path), sorted.
QStringList OpenFileDescriptors();
qint64 ResidentBytes();
qint64 PeakResidentBytes();
// Bytes in use by malloc's allocations, large ones included; stays flat under a
// sanitizer's own allocator.
qint64 HeapBytesInUse();
