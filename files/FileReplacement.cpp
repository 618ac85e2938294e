#include "files/FileReplacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{

namespace
{

// 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

FileReplacement::FileReplacement(const juce::File& file, std::string_view text)
    : target(file), temporaryPath(file.getFullPathName() + ".tmp")
{
    const auto path = temporaryPath.toRawUTF8();
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

    int fd = ::open(path, flags, 0600);
    if (fd < 0 && errno == EEXIST)
    {
        // Left behind by an interrupted save: unlinking removes a link itself, never its target.
        ::unlink(path);
        fd = ::open(path, flags, 0600);
    }
    if (fd < 0)
    {
        error_ = errno;
        return;
    }

    // The umask may have taken owner bits away.
    error_ = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    if (error_ == 0)
        error_ = writeAll(fd, text.data(), text.size());
    if (error_ == 0 && ::fsync(fd) != 0)
        error_ = errno;

    // Another writer may have swapped the temporary file since it was created; only our own may
    // be renamed or removed, or a half-written file could become the settings.
    struct stat ours
    {
    };
    struct stat atPath
    {
    };
    const bool stillOurs = ::fstat(fd, &ours) == 0 && ::lstat(path, &atPath) == 0 &&
                           ours.st_dev == atPath.st_dev && ours.st_ino == atPath.st_ino;
    ::close(fd);

    pending = stillOurs;
    if (!stillOurs && error_ == 0)
        error_ = EBUSY;
    if (error_ != 0 && pending)
    {
        ::unlink(path);
        pending = false;
    }
}

FileReplacement::~FileReplacement()
{
    if (pending)
        ::unlink(temporaryPath.toRawUTF8());
}

int FileReplacement::commit()
{
    if (error_ != 0)
        return error_;
    if (::rename(temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return errno; // the destructor removes the temporary file
    pending = false;
    return 0;
}

} // namespace lumvey
