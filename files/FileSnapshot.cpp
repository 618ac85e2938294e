#include "files/FileSnapshot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumvey
{

namespace
{

FileIdentity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Reads until the end of the file or until more than limit bytes came; false on a read error.
bool readAll(int fd, std::size_t limit, std::string& bytes)
{
    char buffer[65536];
    while (bytes.size() <= limit)
    {
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

std::optional<FileIdentity> identityAt(const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

FileSnapshot readFileSnapshot(const juce::File& file, std::size_t byteLimit)
{
    FileSnapshot snapshot;
    const auto path = file.getFullPathName();
    struct stat info
    {
    };
    if (::stat(path.toRawUTF8(), &info) != 0 || S_ISDIR(info.st_mode))
        return snapshot;
    snapshot.outcome = FileSnapshot::Outcome::Unreadable;
    snapshot.identity = identityOf(info);

    // Without blocking, so that a pipe put in the file's place cannot hold the program up.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return snapshot;
    // From here on, what was opened counts, should the path have changed meanwhile.
    using Outcome = FileSnapshot::Outcome;
    if (::fstat(fd, &info) != 0)
    {
        ::close(fd);
        return snapshot;
    }
    snapshot.identity = identityOf(info);
    std::string bytes;
    if (!S_ISREG(info.st_mode))
        snapshot.outcome = Outcome::NotRegularFile;
    else if (static_cast<std::uintmax_t>(info.st_size) > byteLimit)
        snapshot.outcome = Outcome::TooLarge;
    else
    {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        // The file may have grown since: the limit holds for what is read too.
        if (!readAll(fd, byteLimit, bytes))
            snapshot.outcome = Outcome::Unreadable;
        else if (bytes.size() > byteLimit)
            snapshot.outcome = Outcome::TooLarge;
        else
        {
            snapshot.outcome = Outcome::Read;
            snapshot.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return snapshot;
}

} // namespace lumvey
