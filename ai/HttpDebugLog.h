#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// The optional network log. When the process started with LUMVEY_HTTP_DEBUG set to exactly "1",
// appends the local time, two blanks and line to "http-debug.log" in folder (the file is
// created, the folder is not). Callers pass only method, address, status, size and timing:
// never headers, bodies or keys; a line that names an address is written by debugLogRequest.
// Failures to write are ignored.
void debugLog(const juce::File& folder, const juce::String& line);

// One request's line: the method, the address without its user information, then what came of it
// ("-> 200, 12 bytes"). Every line that names an address is written through here.
void debugLogRequest(const juce::File& folder, const juce::String& method,
                     const juce::String& address, const juce::String& outcome);

// The address without the user name and password it may carry in its authority: everything from
// after "//" up to and including the last "@" before the path, query or fragment. So
// "http://user:secret@host:11434/v1" gives "http://host:11434/v1"; an address without a scheme
// ("user:secret@host:11434", which the transport reads as plain HTTP) loses "user:secret@" too.
// Any other address is returned unchanged.
juce::String withoutUserInformation(const juce::String& address);

} // namespace lumvey
