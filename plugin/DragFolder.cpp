#include "plugin/DragFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{

namespace
{

constexpr juce::int64 dragFileLifetimeMs = 24 * 60 * 60 * 1000;

bool isOwnFolder(const juce::File& folder)
{
    struct stat info
    {
    };
    return ::lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

} // namespace

juce::File dragFolder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("LumveyDrag");
}

void purgeOldDragFiles(const juce::File& folder, juce::Time now)
{
    if (!isOwnFolder(folder))
        return;
    const auto cutoff = now.toMilliseconds() - dragFileLifetimeMs;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.mid"))
        if (file.getLastModificationTime().toMilliseconds() < cutoff)
            file.deleteFile();
}

} // namespace lumvey
