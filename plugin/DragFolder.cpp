/*
 * Picks this user's folder for dragged-out MIDI files, prepares it as private before a drag, and
 * deletes day-old .mid files from it. Both steps check privacy against the effective user id, so a
 * folder that is not private gives only a problem text, or is left untouched by the purge.
 */
#include "plugin/DragFolder.h"

#include "files/Folders.h"

#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace lumvey
{

namespace
{

// 24 hours in milliseconds: 24 × 60 × 60 × 1000 = 86,400,000.
constexpr juce::int64 dragFileLifetimeMs = 24 * 60 * 60 * 1000;

// $XDG_RUNTIME_DIR when it names an existing folder by an absolute path.
std::optional<juce::File> runtimeFolder()
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    // An empty or relative value is refused, so the temporary-folder fallback with the user id is
    // used instead.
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

PreparedDragFolder privateDragFolder()
{
    const auto folder = dragFolder();
    const auto check = preparePrivateFolder(folder, ::geteuid());
    if (check.isPrivate())
        return {folder, {}};
    return {{}, privateFolderProblemText(folder, check)};
}

void purgeOldDragFiles(const juce::File& folder, juce::Time now)
{
    if (!checkPrivateFolder(folder, ::geteuid()).isPrivate())
        return;
    const auto cutoff = now.toMilliseconds() - dragFileLifetimeMs;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.mid"))
        if (file.getLastModificationTime().toMilliseconds() < cutoff)
            file.deleteFile();
}

} // namespace lumvey
