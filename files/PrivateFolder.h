#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// Creates the folder, owner-only, with any missing parents (as the umask allows). 0 when it
// exists as a folder afterwards; else the errno of what failed, ENOTDIR when it or a parent is
// something other than a folder.
int makePrivateFolder(const juce::File& folder);

} // namespace lumvey
