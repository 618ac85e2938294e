#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <functional>

namespace lumvey
{

// How long a lock waits for another holder to let go: it tries without blocking, then again
// after each pause of `interval`, until `longest` has passed. The clock and the pause can be
// replaced, so that a test need not wait in real time.
struct LockWait
{
    std::chrono::milliseconds longest{2000};
    std::chrono::milliseconds interval{15};
    // The steady clock and a sleep of the calling thread when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

// An exclusive advisory lock (flock) on a file, held from construction until destruction, so
// that writers of a shared file take turns: writers in other processes, and other holders in
// this one, since each holder opens the lock file afresh. The lock file is created when missing,
// owner read and write only, and a link in its place is never followed. The construction waits
// for another holder at most as long as the LockWait says, and then gives up: a holder that is
// hung or stopped never holds the caller up for longer.
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock(const juce::File& lockFile, const LockWait& wait = {});
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // 0 while the lock is held; EWOULDBLOCK when another holder kept it for the whole wait; else
    // the errno of opening or locking the file.
    int error() const { return error_; }
    // Whether another holder kept the lock for the whole wait.
    bool gaveUpWaiting() const { return error_ == EWOULDBLOCK; }

private:
    int fd = -1;
    int error_ = 0;
};

} // namespace lumvey
