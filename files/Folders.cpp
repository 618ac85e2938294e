#include "files/Folders.h"

#include "files/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{

namespace
{

// 0 for a folder, ENOTDIR for anything else, else why it cannot be looked at.
int folderState(const juce::String& path)
{
    struct stat info
    {
    };
    if (::stat(path.toRawUTF8(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Takes group and others out of the owner's folder at the path: 0, or the errno of what failed.
// The folder is opened without following a link, and only the owner's real folder is changed,
// should another have been put at the path since it was looked at.
int narrow(const juce::String& path, uid_t owner)
{
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info
    {
    };
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode) || info.st_uid != owner)
        error = EPERM;
    else if (::fchmod(fd, S_IRWXU) != 0)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

int makeFolder(const juce::File& folder, mode_t mode)
{
    const auto path = folder.getFullPathName();
    if (const int state = folderState(path); state != ENOENT)
        return state;
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (const int error = makeFolder(parent))
            return error;
    if (::mkdir(path.toRawUTF8(), mode) == 0)
        return 0;
    // Made by someone else meanwhile is as good, when it is a folder.
    return errno == EEXIST ? folderState(path) : errno;
}

int makePrivateFolder(const juce::File& folder)
{
    return makeFolder(folder, 0700);
}

PrivateFolderCheck checkPrivateFolder(const juce::File& folder, uid_t owner)
{
    using Problem = PrivateFolderCheck::Problem;
    struct stat info
    {
    };
    if (::lstat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return {Problem::Unavailable, errno};
    if (S_ISLNK(info.st_mode))
        return {Problem::Link};
    if (!S_ISDIR(info.st_mode))
        return {Problem::NotAFolder};
    if (info.st_uid != owner)
        return {Problem::AnotherUsers};
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {Problem::OpenToOthers};
    return {};
}

PrivateFolderCheck preparePrivateFolder(const juce::File& folder, uid_t owner)
{
    using Problem = PrivateFolderCheck::Problem;
    const auto path = folder.getFullPathName();
    if (const int error = makeFolder(folder.getParentDirectory()))
        return {Problem::Unavailable, error};
    // mkdir never follows a link at the name (it fails with EEXIST), and the umask can only take
    // bits away from 0700.
    if (::mkdir(path.toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return {Problem::Unavailable, errno};
    auto check = checkPrivateFolder(folder, owner);
    if (check.problem != Problem::OpenToOthers)
        return check;
    // The user's own folder, made wider (by a chmod, or another program's umask): no one else
    // can have made it, so it is narrowed and used.
    const int narrowing = narrow(path, owner);
    check = checkPrivateFolder(folder, owner);
    if (check.problem == Problem::OpenToOthers)
        check.systemError = narrowing;
    return check;
}

juce::String privateFolderProblemText(const juce::File& folder, const PrivateFolderCheck& check)
{
    using Problem = PrivateFolderCheck::Problem;
    const auto name = folder.getFullPathName();
    switch (check.problem)
    {
    case Problem::None:
        return {};
    case Problem::Unavailable:
        return fileErrorText(check.systemError);
    case Problem::NotAFolder:
        return name + " is not a folder";
    case Problem::Link:
        return name + " is a link";
    case Problem::AnotherUsers:
        return name + " belongs to another user";
    case Problem::OpenToOthers:
        return name + " is open to other users";
    }
    return {};
}

} // namespace lumvey
