/*
 * Names JUCE's command modifier by whether it equals the Ctrl modifier.
 */
#include "ui/CommandKeyName.h"

namespace lumvey
{

juce::String commandKeyName()
{
    return juce::ModifierKeys::commandModifier == juce::ModifierKeys::ctrlModifier ? "Ctrl" : "Cmd";
}

} // namespace lumvey
