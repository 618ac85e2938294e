#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvey
{

// The name shortcut texts give the key that juce::ModifierKeys::commandModifier stands for on
// this platform: "Cmd" on macOS, "Ctrl" elsewhere. So "Duplicate (Ctrl D)" here names the key the
// shortcut really takes.
juce::String commandKeyName();

} // namespace lumvey
