#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// Where dragging the progression out of the window writes its MIDI files: a folder of this user's
// own, shared by both apps. "LumveyDrag" in $XDG_RUNTIME_DIR when that variable names an
// existing folder by an absolute path, else "LumveyDrag-<user id>" in the system's temporary
// folder. The name alone proves nothing: see privateDragFolder.
juce::File dragFolder();

// The drag folder ready for this drag's file, or why it is not.
struct PreparedDragFolder
{
    juce::File folder;    // empty when nothing should be written for the drag
    juce::String problem; // why not: "<folder> is a link" and the like (privateFolderProblemText)
};

// dragFolder, made when missing and narrowed when it is the effective user's own but open to
// others (preparePrivateFolder), when it is then private to the effective user. Another user's
// folder, a link or anything else at its name is never used: the files could be swapped before
// the host reads them.
PreparedDragFolder privateDragFolder();

// Deletes the "*.mid" files in the folder last modified more than 24 hours before now (a file
// whose time cannot be read counts as infinitely old). Nothing else is touched, failures are
// ignored, and only a folder private to the effective user (checkPrivateFolder) is cleaned:
// someone else's folder, or a link, is not ours to clean.
void purgeOldDragFiles(const juce::File& folder, juce::Time now);

} // namespace lumvey
