#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvey
{

// The settings page's field for an API key. Besides a key being typed it may hold a stored key's
// fingerprint: dots, then the key's last characters. No key holds a dot, so a paste into a text
// with dots replaces the whole text; joined to the fingerprint, the pasted key would make a text
// that is neither the stored key nor a new one. Otherwise a paste replaces the selection, or goes
// in at the caret, as in any field.
class KeyField : public juce::TextEditor
{
public:
    // The dot of a fingerprint, which the field also draws in place of each character it hides.
    static constexpr juce::juce_wchar dot = 0x2022;

    bool keyPressed(const juce::KeyPress& key) override;
    void performPopupMenuAction(int menuItemId) override;

private:
    void selectDotsBeforePaste();
};

} // namespace lumvey
