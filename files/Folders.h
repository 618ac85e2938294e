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

// Whether a folder may hold files that another user must not read or swap (for a host to read
// them later): a real folder of its owner's that no one else may enter.
struct PrivateFolderCheck
{
    enum class Problem
    {
        None,         // a real folder of the owner's, closed to group and others
        Unavailable,  // it could not be made or looked at: systemError says why
        NotAFolder,   // something else is at its name
        Link,         // a link is at its name, wherever it points
        AnotherUsers, // it belongs to another user
        OpenToOthers, // group or others may enter it (and it could not be narrowed)
    };
    Problem problem = Problem::None;
    int systemError = 0; // the errno, for Unavailable, and of the narrowing for OpenToOthers

    bool isPrivate() const { return problem == Problem::None; }
};

// Looks at what is at the folder's name, never following a link. Changes nothing.
PrivateFolderCheck checkPrivateFolder(const juce::File& folder, uid_t owner);

// Makes the folder with mode 0700 (and its missing parents) when nothing is at its name, never
// following a link there, and narrows a real folder of the owner's that group or others may
// enter to 0700, on the folder as opened without following a link; then checks it. Another
// user's folder, a link or anything else at the name is left as it is.
PrivateFolderCheck preparePrivateFolder(const juce::File& folder, uid_t owner);

// Why the folder is not private, as the user reads it: "<folder> belongs to another user",
// "<folder> is a link", "<folder> is open to other users", "<folder> is not a folder" (with the
// folder's full path), or the words for the errno; empty when it is private.
juce::String privateFolderProblemText(const juce::File& folder, const PrivateFolderCheck& check);

} // namespace lumvey
