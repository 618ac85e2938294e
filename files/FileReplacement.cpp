#include "files/FileReplacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{

namespace
{

constexpr int creationFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO; // no progress and no reason: never loop on it
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// Opens "<name>.tmp" beside the target, removing a leftover of an interrupted write first:
// unlinking removes a link itself, never its target. The descriptor, or -1 with errno set.
int openOwnFileTemporary(const juce::String& path)
{
    int fd = ::open(path.toRawUTF8(), creationFlags, 0600);
    if (fd < 0 && errno == EEXIST)
    {
        ::unlink(path.toRawUTF8());
        fd = ::open(path.toRawUTF8(), creationFlags, 0600);
    }
    return fd;
}

// Opens a hidden temporary file of a name of its own beside the target, trying other names while
// one is taken, so that nothing of the user's there is ever removed. The descriptor, or -1 with
// errno set; the name chosen goes to path.
int openUserFileTemporary(const juce::File& target, juce::String& path)
{
    const char* const characters = "abcdefghijklmnopqrstuvwxyz0123456789";
    juce::Random random;
    // The target's name is cut so that the temporary name stays within a file system's 255
    // bytes.
    const auto stem =
        target.getSiblingFile("." + target.getFileName().substring(0, 40) + ".").getFullPathName();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::String unique;
        for (int i = 0; i < 6; ++i)
            unique << juce::String::charToString(characters[random.nextInt(36)]);
        path = stem + unique + ".tmp";
        if (const int fd = ::open(path.toRawUTF8(), creationFlags, 0666);
            fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the folder's entries durable, so that a rename in it outlives a power cut. 0, or the
// errno of a sync the disk failed. A folder this user may not open for reading (one it may only
// write into and enter), or a file system that cannot sync a folder, cannot be helped and counts
// as synced: the rename itself is done.
int syncFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

FileReplacement::FileReplacement(const juce::File& file, std::string_view bytes, Kind kind)
    : target(file)
{
    int fd = -1;
    if (kind == Kind::OwnFile)
    {
        temporaryPath = file.getFullPathName() + ".tmp";
        fd = openOwnFileTemporary(temporaryPath);
    }
    else
    {
        fd = openUserFileTemporary(file, temporaryPath);
    }
    if (fd < 0)
    {
        error_ = errno;
        return;
    }

    // The umask may have taken owner bits away from the program's own file.
    if (kind == Kind::OwnFile && ::fchmod(fd, 0600) != 0)
        error_ = errno;
    if (error_ == 0)
        error_ = writeAll(fd, bytes.data(), bytes.size());
    if (error_ == 0 && ::fsync(fd) != 0)
        error_ = errno;

    // Another writer may have swapped the temporary file since it was created; only our own may
    // be renamed or removed, or a half-written file could take the target's place.
    const auto path = temporaryPath.toRawUTF8();
    struct stat ours
    {
    };
    struct stat atPath
    {
    };
    const bool stillOurs = ::fstat(fd, &ours) == 0 && ::lstat(path, &atPath) == 0 &&
                           ours.st_dev == atPath.st_dev && ours.st_ino == atPath.st_ino;
    if (::close(fd) != 0 && error_ == 0)
        error_ = errno;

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
    return syncFolder(target.getParentDirectory());
}

} // namespace lumvey
