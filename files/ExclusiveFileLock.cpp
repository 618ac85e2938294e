#include "files/ExclusiveFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumvey
{

ExclusiveFileLock::ExclusiveFileLock(const juce::File& lockFile)
{
    // Opened for reading only: the lock needs no more, and an existing lock file is then usable
    // on a read-only file system too, where the failure to write belongs to the writer. Opening
    // never blocks (a pipe in its place would), and the lock's own wait is that of flock.
    fd = ::open(lockFile.getFullPathName().toRawUTF8(),
                O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        error_ = errno;
        return;
    }
    while (::flock(fd, LOCK_EX) != 0)
    {
        if (errno == EINTR)
            continue;
        error_ = errno;
        ::close(fd);
        fd = -1;
        return;
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing the only descriptor of this opening releases the lock.
    if (fd >= 0)
        ::close(fd);
}

} // namespace lumvey
