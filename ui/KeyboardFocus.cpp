#include "ui/KeyboardFocus.h"

#include <algorithm>

namespace lumvey
{

bool isInTextEditor(const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const juce::TextEditor*>(c) != nullptr)
            return true;
    return false;
}

KeyboardHandBack::KeyboardHandBack(juce::Component& keyboardOwner) : owner(keyboardOwner) {}

KeyboardHandBack::~KeyboardHandBack()
{
    for (auto& area : areas)
        if (area != nullptr)
            area->removeMouseListener(this);
}

void KeyboardHandBack::watch(juce::Component& area)
{
    area.addMouseListener(this, true);
    areas.emplace_back(&area);
}

bool KeyboardHandBack::isWatched(const juce::Component& component) const
{
    return std::any_of(areas.begin(), areas.end(),
                       [&component](const auto& area)
                       { return area == &component || (area && area->isParentOf(&component)); });
}

// The release comes after the control's own handling of the gesture: a click has taken the
// focus (a chooser's text hands it to the chooser), a value box has opened its text field.
void KeyboardHandBack::mouseUp(const juce::MouseEvent&)
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &owner || isInTextEditor(focused) || !isWatched(*focused))
        return;
    if (owner.isShowing())
        owner.grabKeyboardFocus();
}

ClickedFieldKeeper::ClickedFieldKeeper(juce::Component& keyboardOwner) : owner(keyboardOwner)
{
    owner.addMouseListener(this, true);
}

ClickedFieldKeeper::~ClickedFieldKeeper()
{
    owner.removeMouseListener(this);
    cancelPendingUpdate();
}

// Heard after the framework has moved the keyboard for the press.
void ClickedFieldKeeper::mouseDown(const juce::MouseEvent&)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!isInTextEditor(focused) || !owner.isParentOf(focused))
        return;
    field = focused;
    // A window's activation is handled before the next message, which then looks again, in case
    // the activation handed the keyboard to another component than the owner.
    triggerAsyncUpdate();
}

void ClickedFieldKeeper::ownerFocused(juce::Component::FocusChangeType cause)
{
    // The activation hands the keyboard back directly; taken back at once, before any key that
    // followed the click is handled.
    if (cause == juce::Component::focusChangedDirectly)
        giveFieldTheKeyboard();
}

void ClickedFieldKeeper::handleAsyncUpdate()
{
    giveFieldTheKeyboard();
}

void ClickedFieldKeeper::giveFieldTheKeyboard()
{
    auto* clicked = field.getComponent();
    field = nullptr;
    if (clicked != nullptr && clicked->isShowing() && !clicked->hasKeyboardFocus(false))
        clicked->grabKeyboardFocus();
}

} // namespace lumvey
