#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// "LumveyDrag" in the system's temporary folder: where dragging the progression out of the
// window writes its MIDI files. Both apps share it.
juce::File dragFolder();

// Deletes the "*.mid" files in the folder last modified more than 24 hours before now (a file
// whose time cannot be read counts as infinitely old). Nothing else is touched, failures are
// ignored, and a folder that is a link or belongs to another user is left alone: the temporary
// folder is shared, and someone else's folder of that name is not ours to clean.
void purgeOldDragFiles(const juce::File& folder, juce::Time now);

} // namespace lumvey
