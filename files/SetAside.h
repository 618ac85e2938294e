#pragma once

#include "files/FileSnapshot.h"

#include <juce_core/juce_core.h>

namespace lumvey
{

// What became of a file that was to be moved aside.
struct SetAsideResult
{
    bool replacedSinceRead = false; // the path names another file now, or none: nothing moved
    int error = 0;                  // the errno of a move that failed

    bool moved() const { return !replacedSinceRead && error == 0; }
};

// Moves a file the program could not read out of the way, so that what the user stored is kept
// while a fresh file takes its place: to the copy's name, in one rename that replaces an older
// copy (the newest incident is the one kept). Only the file that was read (its identity as read)
// is moved, never one put in its place since.
SetAsideResult setAside(const juce::File& file, const FileIdentity& read, const juce::File& copy);

} // namespace lumvey
