#include "plugin/PluginProcessor.h"
#include "ui/KeyboardFocus.h"
#include "ui/PluginEditor.h"

#include <algorithm>

// The editor's keyboard shortcuts. The rules are tried in a fixed order and the first that
// matches decides, so undo works everywhere, a running generation owns Escape, text fields keep
// their typing keys, and the chord editor owns the keys it uses while it shows.

namespace lumvey
{
namespace
{

using Tab = ChordEditorOverlay::Tab;

// Letters match by their upper-case key code whatever the Shift state.
bool isLetter(const juce::KeyPress& key, char upper)
{
    const int code = key.getKeyCode();
    return code == upper || code == upper - 'A' + 'a';
}

bool isKey(const juce::KeyPress& key, int code)
{
    return key.getKeyCode() == code;
}

bool isDeletion(const juce::KeyPress& key)
{
    return isKey(key, juce::KeyPress::deleteKey) || isKey(key, juce::KeyPress::backspaceKey);
}

bool noModifiers(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return !(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}

// Shift alone may be held.
bool noCtrlAltCmd(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return !(mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}

bool focusWithin(const juce::Component& area)
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &area || area.isParentOf(focused));
}

bool focusInTextEditor()
{
    return isInTextEditor(juce::Component::getCurrentlyFocusedComponent());
}

// Arrows move the explorer's card selection by a row or a card and let the new card be heard.
bool moveCardSelection(ChordExplorerPanel& explorer, const juce::KeyPress& key)
{
    const int perRow = explorer.cardGrid().columns;
    int delta = 0;
    if (isKey(key, juce::KeyPress::upKey))
        delta = -perRow;
    else if (isKey(key, juce::KeyPress::downKey))
        delta = perRow;
    else if (isKey(key, juce::KeyPress::leftKey))
        delta = -1;
    else if (isKey(key, juce::KeyPress::rightKey))
        delta = 1;
    else
        return false;

    const int last = static_cast<int>(explorer.shown.size());
    explorer.selectedCard = std::clamp(explorer.selectedCard + delta, 0, last);
    explorer.audition(false);
    explorer.refreshControls();
    explorer.cards->repaint();
    explorer.repaint();
    return true;
}

bool explorerKey(ChordExplorerPanel& explorer, const juce::KeyPress& key)
{
    if (!noCtrlAltCmd(key))
        return false;
    if (moveCardSelection(explorer, key))
        return true;
    if (isKey(key, juce::KeyPress::returnKey) && !key.getModifiers().isShiftDown())
    {
        explorer.replaceSelected();
        return true;
    }
    if (isLetter(key, 'C') || key.getTextCharacter() == 'c')
    {
        explorer.audition(true);
        return true;
    }
    return false;
}

bool pianoRollKey(PianoRoll& roll, const juce::KeyPress& key)
{
    const int octave = key.getModifiers().isShiftDown() ? 12 : 1;
    if (isKey(key, juce::KeyPress::upKey))
        roll.nudge(octave, 0);
    else if (isKey(key, juce::KeyPress::downKey))
        roll.nudge(-octave, 0);
    else if (isKey(key, juce::KeyPress::leftKey))
        roll.nudge(0, -24);
    else if (isKey(key, juce::KeyPress::rightKey))
        roll.nudge(0, 24);
    else if (isDeletion(key) && noModifiers(key))
        roll.removeSelectedNote();
    else
        return false;
    return true;
}

// The keys the chord editor takes while it shows; step edits cannot run under it.
bool chordEditorKey(ChordEditorOverlay& overlay, const juce::KeyPress& key)
{
    if (isKey(key, juce::KeyPress::escapeKey) && noModifiers(key))
    {
        overlay.close();
        return true;
    }
    if (isLetter(key, 'E') && noCtrlAltCmd(key))
    {
        overlay.setTab(overlay.tab == Tab::Explore ? Tab::Notes : Tab::Explore);
        return true;
    }
    if (overlay.tab == Tab::Explore
            ? explorerKey(overlay.explorer, key)
            : overlay.pianoRoll != nullptr && pianoRollKey(*overlay.pianoRoll, key))
        return true;

    const bool command = key.getModifiers().isCommandDown();
    return (overlay.tab == Tab::Explore && isDeletion(key) && noModifiers(key)) ||
           (isLetter(key, 'R') && !command) || (isLetter(key, 'D') && command);
}

// Space plays, or stops and rewinds, in the standalone app; in a plug-in host it belongs to the
// host's transport.
bool transportKey(LumveyProcessor& processor, const juce::KeyPress& key)
{
    if (!isKey(key, juce::KeyPress::spaceKey) || !noModifiers(key) ||
        processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return false;
    if (processor.playing.load())
    {
        processor.stopPlayback();
    }
    else
    {
        processor.playing = true;
        processor.paused = false;
    }
    return true;
}

} // namespace

bool LumveyEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool command = mods.isCommandDown();
    const bool escape = isKey(key, juce::KeyPress::escapeKey) && noModifiers(key);
    const bool overlayShown = chordEditor.isVisible();
    const int selected = sequenceView.selectedIndex;

    // The settings page hides the progression: only the transport, which shows on both pages,
    // answers keys there.
    if (page == Page::Settings)
        return !focusInTextEditor() && transportKey(processor, key);

    if (command && isLetter(key, 'Z'))
    {
        if (mods.isShiftDown())
            processor.redo();
        else
            processor.undo();
        return true;
    }

    // A connection test of the settings page runs on its own; Escape then keeps its other uses.
    if (escape && generationInFlight())
    {
        if (promptBar.onCancel)
            promptBar.onCancel();
        return true;
    }

    if (focusWithin(chordEditor.inspector.symbolEditor))
        return false;

    if (overlayShown && chordEditorKey(chordEditor, key))
        return true;

    if (!overlayShown && isKey(key, juce::KeyPress::returnKey) && noModifiers(key))
    {
        openChordEditor(selected, std::nullopt);
        return true;
    }

    if (focusInTextEditor())
        return false;

    if (!overlayShown && isLetter(key, 'E') && !command)
    {
        if (selected < 0)
            return false;
        openChordEditor(selected, Tab::Explore);
        return true;
    }

    if (transportKey(processor, key))
        return true;

    if (command)
    {
        if (isKey(key, '-') || isKey(key, juce::KeyPress::numberPadSubtract))
            sequenceView.zoomOut();
        else if (isKey(key, '0'))
            sequenceView.zoomFit();
        else if (isLetter(key, 'D'))
        {
            if (const int copy = processor.duplicateStepAt(selected); copy >= 0)
                selectStep(copy);
        }
        else if (key.getTextCharacter() == '+' || isKey(key, '=') ||
                 isKey(key, juce::KeyPress::numberPadAdd))
            sequenceView.zoomIn();
        else
            return false;
        return true;
    }

    if (isLetter(key, 'R'))
    {
        if (const int rest = processor.insertRestAfter(selected); rest >= 0)
            selectStep(rest);
        return true;
    }
    if (isDeletion(key) && noModifiers(key))
    {
        processor.deleteStepAt(selected);
        return true;
    }
    const bool left = isKey(key, juce::KeyPress::leftKey);
    if ((left || isKey(key, juce::KeyPress::rightKey)) && selected >= 0 && noModifiers(key))
    {
        const int delta = left ? -1 : 1;
        processor.moveStep(selected, delta);
        selectStep(selected + delta);
        return true;
    }
    return false;
}

} // namespace lumvey
