#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// The host an address names, as messages to the user show it: without the scheme, the user
// information, the port and the path. An IPv6 literal keeps its brackets, so "http://[::1]:11434"
// gives "[::1]"; every other address gives what the framework's URL reads as its domain.
juce::String hostOfAddress(const juce::String& address);

} // namespace lumvey
