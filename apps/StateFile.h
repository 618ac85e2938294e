#pragma once

#include "plugin/StateLimits.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lumvey
{

class LumveyProcessor;

namespace state
{

// The largest file that can hold a state the reader accepts: the block's 8-byte header, the
// text bound and the trailing zero byte.
constexpr std::size_t largestFile = 8 + limits::textBytes + 1;

} // namespace state

// Restores the saved state in a file the user chose (the standalone window's "Load a saved
// state..."). The file is opened without waiting, so a pipe or a device in its place cannot hold
// the window up, and is read only when it is a regular file no larger than state::largestFile;
// its bytes then go to setStateInformation. A file that is not read changes nothing, and the
// status line says why: "Not restored: the file is not a regular file", "... is larger than
// 32 MiB" or "... could not be read". Message thread.
void restoreStateFile(LumveyProcessor& processor, const juce::File& file);

} // namespace lumvey
