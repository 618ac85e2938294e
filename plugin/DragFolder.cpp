#include "plugin/DragFolder.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{

namespace
{

constexpr juce::int64 dragFileLifetimeMs = 24 * 60 * 60 * 1000;

// $XDG_RUNTIME_DIR when it names an existing folder by an absolute path.
std::optional<juce::File> runtimeFolder()
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    const juce::File folder(juce::String::fromUTF8(value));
    return folder.isDirectory() ? std::optional<juce::File>(folder) : std::nullopt;
}

} // namespace

juce::File dragFolder()
{
    if (const auto runtime = runtimeFolder())
        return runtime->getChildFile("LumveyDrag");
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("LumveyDrag-" + juce::String(static_cast<juce::int64>(::geteuid())));
}

bool isPrivateFolder(const juce::File& folder, uid_t owner)
{
    struct stat info
    {
    };
    return ::lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == owner && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool preparePrivateFolder(const juce::File& folder, uid_t owner)
{
    // mkdir never follows a link at the name (it fails with EEXIST), and the umask can only take
    // bits away from 0700.
    folder.getParentDirectory().createDirectory();
    if (::mkdir(folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(folder, owner);
}

juce::File privateDragFolder()
{
    const auto folder = dragFolder();
    return preparePrivateFolder(folder, ::geteuid()) ? folder : juce::File();
}

void purgeOldDragFiles(const juce::File& folder, juce::Time now)
{
    if (!isPrivateFolder(folder, ::geteuid()))
        return;
    const auto cutoff = now.toMilliseconds() - dragFileLifetimeMs;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.mid"))
        if (file.getLastModificationTime().toMilliseconds() < cutoff)
            file.deleteFile();
}

} // namespace lumvey
