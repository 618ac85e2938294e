#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lumvey
{

// Whether the component is a text field or lies inside one (a chooser's or value box's editor).
bool isInTextEditor(const juce::Component* component);

// Gives the keyboard back to its owner (the editor) at the end of every mouse gesture on the
// controls it watches, so that a chooser, button, switch or knob used with the mouse does not
// keep the arrows, Return or Space from the owner's shortcuts. A text field keeps the keyboard
// while it is typed in, and a control reached with the Tab key keeps it until the mouse is used
// on it. Message thread only.
class KeyboardHandBack : private juce::MouseListener
{
public:
    explicit KeyboardHandBack(juce::Component& owner);
    ~KeyboardHandBack() override;

    // Watches the area and everything inside it, also the parts a control makes anew later (a
    // chooser remakes its text label whenever the look changes).
    void watch(juce::Component& area);

private:
    void mouseUp(const juce::MouseEvent& event) override;
    bool isWatched(const juce::Component& component) const;

    juce::Component& owner;
    std::vector<juce::Component::SafePointer<juce::Component>> areas;

    JUCE_DECLARE_NON_COPYABLE(KeyboardHandBack)
};

// Keeps the keyboard with a text field that a click gave it to. When the click also activates the
// window, the framework handles that activation just after the click and hands the keyboard back
// to whatever had it when the window was left (the owner, or a control reached with Tab). Watches
// every press inside the owner (the editor), which reports its own focus gains. Message thread
// only.
class ClickedFieldKeeper : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    explicit ClickedFieldKeeper(juce::Component& owner);
    ~ClickedFieldKeeper() override;

    // From the owner's focusGained.
    void ownerFocused(juce::Component::FocusChangeType cause);

private:
    void mouseDown(const juce::MouseEvent& event) override;
    void handleAsyncUpdate() override;
    void giveFieldTheKeyboard();

    juce::Component& owner;
    juce::Component::SafePointer<juce::Component> field;

    JUCE_DECLARE_NON_COPYABLE(ClickedFieldKeeper)
};

} // namespace lumvey
