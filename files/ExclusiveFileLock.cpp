#include "files/ExclusiveFileLock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace lumvey
{

namespace
{

// The errno of one try at the lock without blocking: 0 when it is held, EWOULDBLOCK when
// another holder has it.
int tryLock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

void sleepFor(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const juce::File& lockFile, const LockWait& wait)
{
    // Opened for reading only: the lock needs no more, and an existing lock file is then usable
    // on a read-only file system too, where the failure to write belongs to the writer. Opening
    // never blocks (a pipe in its place would).
    fd = ::open(lockFile.getFullPathName().toRawUTF8(),
                O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        error_ = errno;
        return;
    }

    using namespace std::chrono;
    using Clock = decltype(wait.now);
    using Pause = decltype(wait.pause);
    const auto now = wait.now ? wait.now : Clock(steady_clock::now);
    const auto pause = wait.pause ? wait.pause : Pause(sleepFor);
    const auto start = now();
    while ((error_ = tryLock(fd)) == EWOULDBLOCK)
    {
        const auto waited = duration_cast<milliseconds>(now() - start);
        if (waited >= wait.longest)
            break;
        pause(std::min(wait.interval, wait.longest - waited));
    }
    if (error_ != 0)
    {
        ::close(fd);
        fd = -1;
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing the only descriptor of this opening releases the lock.
    if (fd >= 0)
        ::close(fd);
}

} // namespace lumvey
