/*
 * Sends both paste routes of the key field, the paste keystrokes and the menu's Paste item,
 * through one check that selects the whole text when it holds a fingerprint dot.
 */
#include "ui/KeyField.h"

namespace lumvey
{

bool KeyField::keyPressed(const juce::KeyPress& key)
{
    // The keys the framework's text editor pastes with.
    if (key == juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0) ||
        key == juce::KeyPress(juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0))
        selectDotsBeforePaste();
    // The selection is set first, so the base editor's own paste then replaces all of it.
    return juce::TextEditor::keyPressed(key);
}

void KeyField::performPopupMenuAction(int menuItemId)
{
    if (menuItemId == juce::StandardApplicationCommandIDs::paste)
        selectDotsBeforePaste();
    juce::TextEditor::performPopupMenuAction(menuItemId);
}

void KeyField::selectDotsBeforePaste()
{
    if (!isReadOnly() && getText().containsChar(dot))
        setHighlightedRegion({0, getTotalNumChars()});
}

} // namespace lumvey
