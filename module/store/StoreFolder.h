#pragma once
// The folder of the local answer store, held open while the store is set up. A missing one
// is made private to the user (mode 700, with the missing folders above it), and one with a
// looser mode is given 700; one that is already private is left as it is. One that cannot
// be made private (a read-only file system, another user's) or written is only read. A
// symbolic link in its place is never followed: the store would be kept where it points.

#include <QString>

#include <chrono>

namespace nifcheck {

class StoreFolder {
public:
    // Throws StoreError: Unusable for a symbolic link in the folder's place (left as it is);
    // Unwritable when the folder cannot be made or opened (a file in its place, a folder
    // that cannot be entered).
    explicit StoreFolder(const QString& path);
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    // Why nothing may be written in the folder; empty when it may.
    const QString& readOnlyReason() const { return readOnlyReason_; }

    // Takes the folder's exclusive lock, which runs hold while they set the store up, so
    // that runs that start at once take turns; held until this goes away. Throws StoreError
    // (Unwritable) when another run keeps it longer than `wait`.
    void lockForSetUp(std::chrono::milliseconds wait);

private:
    const QString path_;
    int fd_ = -1;
    QString readOnlyReason_;
};

} // namespace nifcheck
