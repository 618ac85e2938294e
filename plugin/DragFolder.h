#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace lumvey
{

// Where dragging the progression out of the window writes its MIDI files: a folder of this user's
// own, shared by both apps. "LumveyDrag" in $XDG_RUNTIME_DIR when that variable names an
// existing folder by an absolute path, else "LumveyDrag-<user id>" in the system's temporary
// folder. The name alone proves nothing: see privateDragFolder.
juce::File dragFolder();

// Whether the folder may hold this user's drag files: a real folder (a link at its name does not
// count, wherever it points) owned by owner, with no access for group or others. Another user's
// folder, or one that others may enter, could have the files swapped before the host reads them.
bool isPrivateFolder(const juce::File& folder, uid_t owner);

// Makes the folder with mode 0700 when nothing is at its name (never following a link there) and
// tells whether it is then private to owner (isPrivateFolder). Nothing at the name is changed
// otherwise: a folder that fails the check is left as it is, and is not used.
bool preparePrivateFolder(const juce::File& folder, uid_t owner);

// dragFolder, made when missing, when it is private to the effective user; else an empty
// juce::File, and nothing should be written for the drag.
juce::File privateDragFolder();

// Deletes the "*.mid" files in the folder last modified more than 24 hours before now (a file
// whose time cannot be read counts as infinitely old). Nothing else is touched, failures are
// ignored, and only a folder private to the effective user (isPrivateFolder) is cleaned: someone
// else's folder, or a link, is not ours to clean.
void purgeOldDragFiles(const juce::File& folder, juce::Time now);

} // namespace lumvey
