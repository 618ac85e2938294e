#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace lumvey
{

// Creates the folder with the mode given, and any missing parents with 0777, each as the umask
// allows; a link on the way is followed. 0 when it exists as a folder afterwards; else the errno
// of what failed, ENOTDIR when it or a parent is something other than a folder.
int makeFolder(const juce::File& folder, mode_t mode = 0777);

// makeFolder, owner-only.
int makePrivateFolder(const juce::File& folder);

} // namespace lumvey
