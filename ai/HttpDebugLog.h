#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// The optional network log. When the process started with LUMVEY_HTTP_DEBUG set to exactly "1",
// appends the local time, two blanks and line to "http-debug.log" in folder (the file is
// created, the folder is not). Callers pass only method, address, status, size and timing:
// never headers, bodies or keys. Failures to write are ignored.
void debugLog(const juce::File& folder, const juce::String& line);

} // namespace lumvey
