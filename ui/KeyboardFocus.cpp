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

} // namespace lumvey
