#include "files/Folders.h"

#include <cerrno>
#include <sys/stat.h>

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

} // namespace lumvey
