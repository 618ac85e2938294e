#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// An exclusive advisory lock (flock) on a file, held from construction until destruction, so
// that writers of a shared file take turns: writers in other processes, and other holders in
// this one, since each holder opens the lock file afresh. The lock file is created when missing,
// owner read and write only, and a link in its place is never followed. Waits as long as another
// holder keeps the lock.
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock(const juce::File& lockFile);
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // 0 while the lock is held; else the errno of opening or locking the file.
    int error() const { return error_; }

private:
    int fd = -1;
    int error_ = 0;
};

} // namespace lumvey
