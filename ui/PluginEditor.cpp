/*
 * Builds the plugin's window: it wires each bar's, view's and panel's callbacks to the editor's
 * own handlers, hooks the processor's callbacks, and switches between the compose and settings
 * pages by showing, hiding and laying out the same children. The constructor sets up every child
 * first, then loads the current state (sequence, status, prompt, compose mode, key), and only then
 * sizes the window so the first layout finds every child in place. The destructor unhooks the
 * processor's callbacks, since they capture the editor. Keyboard focus is pulled back from the
 * standalone wrapper when the hierarchy or visibility changes and once more through
 * `settleFocusOnce`.
 */
#include "ui/PluginEditor.h"

#include "plugin/BuildVariant.h"
#include "plugin/PluginProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/Logos.h"
#include "ui/Theme.h"

#include <algorithm>
#include <initializer_list>

namespace lumvey
{
namespace
{

constexpr int defaultWidth = 1000;
constexpr int defaultHeight = 720;
constexpr int minWidth = 880;
// The minimum height equals the default height, so the window can be widened or narrowed from
// where it opens but never made shorter.
constexpr int minHeight = 720;
constexpr int maxWidth = 1800;
constexpr int maxHeight = 1400;
// About 24 ticks a second (1000 / 41 ≈ 24.4).
constexpr int displayTimerMs = 41;

// Built with fromUTF8 because the literal holds an escaped multi-byte UTF-8 sequence; it is only
// shown in the MIDI-only build.
juce::String routingHintText()
{
    return juce::String::fromUTF8(
        "VST3 only \xe2\x80\x94 Live AU has no MIDI out. On the synth track: MIDI From this "
        "track, then Lumvey MIDI (not Post FX), Monitor In. Press play in Live.");
}

// The stored text is trimmed and compared without case, so " Light " selects Light; anything else,
// including an empty setting, gives Dark.
theme::Mode storedThemeMode(const LumveySettings& settings)
{
    return settings.theme.trim().equalsIgnoreCase("light") ? theme::Mode::Light : theme::Mode::Dark;
}

} // namespace

// The theme mode is set before the editor exists because its constructor reads `theme::palette()`
// for the tab and label colours; the caller owns the returned editor.
juce::AudioProcessorEditor* createLumveyEditor(LumveyProcessor& processor)
{
    theme::setMode(storedThemeMode(processor.settings));
    return new LumveyEditor(processor);
}

// The transport bar gets `!isMidiOnlyBuild()` as its second argument, so the MIDI-only build
// builds it differently from the full one.
LumveyEditor::LumveyEditor(LumveyProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner), promptBar(owner.parameters),
      editBar(owner), scaleFeelBar(owner.parameters), creativeBar(owner.parameters),
      transportBar(owner.parameters, !isMidiOnlyBuild()), settingsPanel(owner)
{
    const bool midiOnly = isMidiOnlyBuild();
    // Reset to nullptr in the destructor, before the `lookAndFeel` member it points to is
    // destroyed.
    setLookAndFeel(&lookAndFeel);

    homeButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    homeButton.setTooltip("Back to Compose");
    // Clicking it leaves the keyboard focus where it was, so the editor's shortcuts keep working.
    homeButton.setWantsKeyboardFocus(false);
    homeButton.onClick = [this]
    {
        selectTab(Page::Compose);
    };
    addAndMakeVisible(homeButton);

    // The order here gives the tab indices, which are cast straight to `Page` in the click handler
    // and in `selectTab`, so it must follow the order of `Page`'s values.
    for (const auto* name : {"Compose", "Settings"})
    {
        auto* tab = pageTabs.add(new juce::TextButton(name));
        const auto index = pageTabs.size() - 1;
        tab->setClickingTogglesState(true);
        tab->setRadioGroupId(1);
        tab->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        tab->setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        tab->setColour(juce::TextButton::textColourOnId, theme::palette().accent);
        tab->setColour(juce::TextButton::textColourOffId, theme::palette().textSecondary);
        // The radio group also sends a click to the tab it switches off; only the tab switched
        // on shows its page, or leaving Settings would refresh it on the way out.
        tab->onClick = [this, tab, index]
        {
            if (tab->getToggleState())
                showPage(static_cast<Page>(index));
        };
        addAndMakeVisible(tab);
    }
    // Switched on silently, so its onClick does not run `showPage` while the editor is still being
    // built.
    pageTabs[0]->setToggleState(true, juce::dontSendNotification);

    promptBar.onGenerate = [this](const juce::String& prompt)
    {
        generateWithProvider(prompt);
    };
    promptBar.onGenerateInternal = [this]
    {
        generateInternal();
    };
    promptBar.onComposeModeChanged = [this](PromptBar::ComposeMode mode)
    {
        composeModeChanged(mode);
    };
    promptBar.onCancel = [this]
    {
        cancelGeneration();
    };
    promptBar.onOpenSettings = [this]
    {
        selectTab(Page::Settings);
    };
    addAndMakeVisible(promptBar);

    editBar.onVary = [this]
    {
        varyProgression();
    };
    editBar.onShuffle = [this]
    {
        shuffleProgression();
    };
    editBar.onInvert = [this](int direction)
    {
        invertProgression(direction);
    };
    editBar.onUndo = [this]
    {
        undo();
    };
    editBar.onRedo = [this]
    {
        redo();
    };
    addAndMakeVisible(editBar);

    sequenceView.onSelect = [this](int index)
    {
        stepSelected(index);
    };
    sequenceView.onEditStep = [this](int index)
    {
        editStep(index);
    };
    sequenceView.onOpenChordEditor = [this](int index, bool explore)
    {
        openChordEditorOnTab(index, explore);
    };
    sequenceView.onStepAction = [this](SequenceView::StepAction action, int index)
    {
        stepAction(action, index);
    };
    sequenceView.onResizeStep = [this](int index, Beats length)
    {
        resizeStep(index, length);
    };
    sequenceView.onMoveStep = [this](int index, Beats start)
    {
        moveStep(index, start);
    };
    addAndMakeVisible(sequenceView);

    keyboardPanel.onKeyClicked = [this](int note)
    {
        keyboardKeyClicked(note);
    };
    addAndMakeVisible(keyboardPanel);

    transportBar.onPlay = [this]
    {
        playClicked();
    };
    transportBar.onStop = [this]
    {
        stopClicked();
    };
    transportBar.onExport = [this]
    {
        exportMidi();
    };
    transportBar.getDragFile = [this]
    {
        return beginExportDrag();
    };
    transportBar.onDragClicked = [this]
    {
        dragClicked();
    };
    // Only a host that takes a dragged MIDI file gets the drag button, and following the host's
    // transport means nothing in the standalone app: both stay built, the host decides.
    transportBar.dragButton.setVisible(juce::PluginHostType().isAbletonLive());
    // The bar's layout is rerun after each visibility change, so the next setBounds is not needed
    // to rearrange it.
    transportBar.resized();
    transportBar.followHostToggle.setVisible(processor.wrapperType !=
                                             juce::AudioProcessor::wrapperType_Standalone);
    transportBar.resized();
    // Dragging from the timeline starts the same export as the transport bar's drag button.
    sequenceView.getDragFile = [this]
    {
        return beginExportDrag();
    };
    addAndMakeVisible(transportBar);

    scaleFeelBar.onKeyChanged = [this](int tonic)
    {
        keyChanged(tonic);
    };
    scaleFeelBar.onModeChanged = [this](Mode mode)
    {
        modeChanged(mode);
    };
    scaleFeelBar.onLockChanged = [this](bool locked)
    {
        lockChanged(locked);
    };
    // Loaded from the processor's atomic without notification, so `lockChanged` is not called
    // merely by opening the editor.
    scaleFeelBar.lockButton.setToggleState(processor.scaleLocked.load(),
                                           juce::dontSendNotification);
    addAndMakeVisible(scaleFeelBar);

    addAndMakeVisible(creativeBar);

    chordEditor.inspector.onChordChanged = [this](int index, std::optional<Chord> chord)
    {
        chordChanged(index, chord);
    };
    chordEditor.onNotesEdited = [this](int index, std::vector<EditedNote> notes)
    {
        notesEdited(index, std::move(notes));
    };
    chordEditor.onResetNotes = [this](int index)
    {
        resetNotes(index);
    };
    chordEditor.onPlayChord = [this](int index)
    {
        playChord(index);
    };
    chordEditor.onPreviewNotes = [this](std::vector<int> notes)
    {
        previewNotes(std::move(notes));
    };
    chordEditor.onSelectStep = [this](int index)
    {
        chordEditorStepSelected(index);
    };
    chordEditor.onClose = [this]
    {
        chordEditorClosed();
    };
    chordEditor.explorer.onAudition = [this](int index, std::optional<Chord> chord, bool inContext)
    {
        return explorerAudition(index, chord, inContext);
    };
    chordEditor.explorer.onStopAudition = [this]
    {
        explorerStopAudition();
    };
    chordEditor.explorer.onReplace = [this](int index, Chord from, Chord to)
    {
        explorerReplace(index, from, to);
    };

    // Added hidden: the settings page, chord editor and overlay appear only when something shows
    // them.
    addChildComponent(settingsPanel);
    addChildComponent(chordEditor);
    addChildComponent(generationOverlay);

    // One font is shared by the status line and the routing hint so the header's text matches.
    const auto headerFont = theme::fonts::sansSerif(9.5f, true, 0.13f);
    statusLabel.setFont(headerFont);
    statusLabel.setColour(juce::Label::textColourId, theme::palette().textSecondary);
    statusLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(statusLabel);
    // Only the MIDI-only build shows the routing hint; `resized` and `lookAndFeelChanged` test the
    // same flag before touching the label.
    if (midiOnly)
    {
        routingHintLabel.setFont(headerFont);
        routingHintLabel.setColour(juce::Label::textColourId, theme::palette().accentAmber);
        routingHintLabel.setJustificationType(juce::Justification::centredLeft);
        routingHintLabel.setText(routingHintText(), juce::dontSendNotification);
        addAndMakeVisible(routingHintLabel);
    }

    // These lambdas capture `this`; the destructor sets all three back to nullptr so the processor
    // cannot call into a destroyed editor.
    processor.onSequenceChanged = [this]
    {
        sequenceChanged();
    };
    processor.onStatusChanged = [this]
    {
        showStatus();
    };
    processor.generation.onConnectionTested = [this](bool ok, juce::String message)
    {
        connectionTested(ok, message);
    };
    settingsPanel.onThemeChanged = [this]
    {
        applyTheme();
    };

    // Choosers, buttons, switches and knobs used with the mouse leave the keyboard to the
    // editor's shortcuts; so do the header's buttons and the timeline's zoom buttons, or Return
    // would press them again instead of opening the selected chord.
    for (auto* area : std::initializer_list<juce::Component*>{
             &promptBar, &editBar, &scaleFeelBar, &creativeBar, &transportBar, &homeButton,
             pageTabs[0], pageTabs[1], &sequenceView.zoomOutButton, &sequenceView.zoomInButton})
        keyboardHandBack.watch(*area);

    // The sequence is loaded into the views before the prompt bar is seeded from it and before the
    // compose mode and key prompt are applied.
    sequenceChanged();
    statusLabel.setText(processor.statusText, juce::dontSendNotification);
    refreshGenerationUi();
    seedPromptBarFromSequence();
    applyStoredComposeMode();
    refreshKeyPrompt();

    // Lets every child pick up the look and feel, and runs `lookAndFeelChanged` so the colours set
    // above are reapplied from the palette.
    sendLookAndFeelChange();

    setResizable(true, true);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    // Comes after every child is built and added, since setting the size calls `resized`, which
    // places all of them.
    setSize(defaultWidth, defaultHeight);
    setWantsKeyboardFocus(true);
    startTimer(displayTimerMs);
}

LumveyEditor::~LumveyEditor()
{
    processor.onSequenceChanged = nullptr;
    processor.onStatusChanged = nullptr;
    processor.generation.onConnectionTested = nullptr;
    setLookAndFeel(nullptr);
}

// Restores the prompt bar from the processor's current sequence; nothing happens when there is
// none.
void LumveyEditor::seedPromptBarFromSequence()
{
    const auto sequence = processor.currentSequence();
    if (sequence == nullptr)
        return;
    // The typed prompt is restored only for a sequence that came from no preset and has a prompt;
    // since setText sends no notification, the field's look is synced by hand.
    if (sequence->presetId.empty() && !sequence->prompt.empty())
    {
        promptBar.promptEditor.setText(juce::String::fromUTF8(sequence->prompt.c_str()),
                                       juce::dontSendNotification);
        promptBar.syncFieldChrome();
    }
    promptBar.seedPresetFromSequence(*sequence);
}

// Besides the prompt bar, the mode is mirrored into the timeline and the scale bar; the lock
// button is enabled only in model mode while nothing is generating, so in internal mode it is
// always disabled.
void LumveyEditor::applyStoredComposeMode()
{
    // Only the exact stored text selects the built-in composer; anything else is the model mode.
    const auto mode = processor.settings.composeMode == "internal"
                          ? PromptBar::ComposeMode::Internal
                          : PromptBar::ComposeMode::AI;
    promptBar.setComposeMode(mode, juce::dontSendNotification);
    sequenceView.internalComposeMode = mode == PromptBar::ComposeMode::Internal;
    sequenceView.repaint();
    scaleFeelBar.aiMode = mode == PromptBar::ComposeMode::AI;
    scaleFeelBar.lockButton.setEnabled(scaleFeelBar.aiMode && scaleFeelBar.notGenerating);
}

void LumveyEditor::selectTab(Page tab)
{
    // The radio group switches the other tab off; because no click is sent, `showPage` is called
    // directly.
    pageTabs[static_cast<int>(tab)]->setToggleState(true, juce::dontSendNotification);
    showPage(tab);
}

// Both pages share the header and transport bar; every other child is shown for one page only.
void LumveyEditor::showPage(Page newPage)
{
    page = newPage;
    const bool compose = page == Page::Compose;
    promptBar.setVisible(compose);
    editBar.setVisible(compose);
    sequenceView.setVisible(compose);
    // The chord editor belongs to the compose page: leaving it closes the editor, stopping an
    // explorer preview first.
    if (!compose)
        chordEditor.close();
    keyboardPanel.setVisible(compose);
    scaleFeelBar.setVisible(compose);
    creativeBar.setVisible(compose);
    settingsPanel.setVisible(!compose);

    // Each time a page is shown its content is refreshed: the key prompt for compose, the stored
    // settings for the settings page.
    if (compose)
        refreshKeyPrompt();
    else
        settingsPanel.refreshFromSettings();

    // Relayout is needed because `resized` places a different set of children for each page.
    resized();
    repaint();
}

void LumveyEditor::resized()
{
    const auto layout = layOutEditor(getWidth(), getHeight(), isMidiOnlyBuild());
    homeButton.setBounds(layout.homeButton);
    for (int i = 0; i < pageTabs.size(); ++i)
        pageTabs[i]->setBounds(layout.tabs[(size_t)i]);
    statusLabel.setBounds(layout.statusLine);
    if (isMidiOnlyBuild())
        routingHintLabel.setBounds(layout.routingHint);

    transportBar.setBounds(layout.transportBar);

    // On the settings page the compose children keep their last bounds but stay hidden; only the
    // overlay is shrunk to nothing, since it can be visible during a generation.
    if (page == Page::Settings)
    {
        // The overlay belongs to the compose page: shown over the settings while a generation
        // runs, it would take every click meant for them.
        generationOverlay.setBounds({});
        settingsPanel.setBounds(layout.settingsPanel);
        return;
    }
    chordEditor.setBounds(layout.chordEditor);
    promptBar.setBounds(layout.promptBar);
    generationOverlay.setBounds(layout.generationOverlay);
    scaleFeelBar.setBounds(layout.scaleFeelBar);
    creativeBar.setBounds(layout.creativeBar);
    editBar.setBounds(layout.editBar);
    keyboardPanel.setBounds(layout.keyboard);
    sequenceView.setBounds(layout.timeline);
}

void LumveyEditor::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    g.fillAll(palette.background);

    // The header is 44 px high, or the whole window if that is shorter. The logo is fitted into a
    // 32 px square at x 16 without being enlarged: a 64×48 image gets scale min(0.5, 0.667, 1) =
    // 0.5 and is drawn at 32×24, centred at y 6 + 16.
    const int h = std::min(44, getHeight());
    const auto image = logos::appLogo();
    if (image.isValid())
    {
        const auto scale =
            std::min({32.0f / (float)image.getWidth(), 32.0f / (float)image.getHeight(), 1.0f});
        const juce::Rectangle<float> square(16.0f, (float)((h - 32) / 2), 32.0f, 32.0f);
        const auto size = juce::Rectangle<float>((float)image.getWidth() * scale,
                                                 (float)image.getHeight() * scale)
                              .withCentre(square.getCentre());
        g.drawImage(image, size, juce::RectanglePlacement::stretchToFit);
    }

    g.setColour(palette.text);
    g.setFont(theme::fonts::sansSerif(17.0f, true, 0.22f));
    const bool midiOnly = isMidiOnlyBuild();
    // The box is wider for the longer MIDI-only name.
    g.drawText(midiOnly ? "LUMVEY MIDI" : "LUMVEY",
               juce::Rectangle<int>(56, 0, midiOnly ? 210 : 130, h),
               juce::Justification::centredLeft, false);

    g.setColour(palette.divider);
    g.fillRect(0, h - 1, getWidth(), 1);

    g.setColour(palette.accent);
    // The active tab is underlined along the header's bottom 2 px, inset 8 px at each side; the
    // width is clamped at zero for a tab narrower than 16 px.
    for (auto* tab : pageTabs)
        if (tab->getToggleState())
            g.fillRect(tab->getX() + 8, h - 2, std::max(tab->getWidth() - 16, 0), 2);
}

// The tab and label colours are set only once in the constructor, so a theme change must reapply
// them here from the new palette.
void LumveyEditor::lookAndFeelChanged()
{
    const auto& palette = theme::palette();
    for (auto* tab : pageTabs)
    {
        tab->setColour(juce::TextButton::textColourOnId, palette.accent);
        tab->setColour(juce::TextButton::textColourOffId, palette.textSecondary);
    }
    statusLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    if (isMidiOnlyBuild())
        routingHintLabel.setColour(juce::Label::textColourId, palette.accentAmber);
}

void LumveyEditor::parentHierarchyChanged()
{
    // Both a change of parent and a change of visibility can mean that the wrapper window has just
    // taken the focus.
    takeFocusFromWrapper();
}

void LumveyEditor::visibilityChanged()
{
    takeFocusFromWrapper();
}

void LumveyEditor::focusGained(FocusChangeType cause)
{
    // The editor gaining focus is passed on, with its cause, to `clickedFieldKeeper`.
    clickedFieldKeeper.ownerFocused(cause);
}

void LumveyEditor::takeFocusFromWrapper()
{
    // When the desktop activates the standalone window, the window takes the keyboard focus
    // itself, or passes it to the first component in its focus order that wants it: one of its
    // own buttons (the options menu, the title bar's). The editor wants it, so Space works at
    // once, even for the key press that arrives together with the activation. The window's
    // buttons are found as its direct children, whatever their labels say.
    if (auto* window = getTopLevelComponent();
        processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && window != this)
    {
        // The window and each of its direct child buttons stop wanting focus, so activation cannot
        // hand the focus to them instead of the editor.
        window->setWantsKeyboardFocus(false);
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child))
                button->setWantsKeyboardFocus(false);
    }

    // `hasKeyboardFocus(true)` also counts the editor's children, so a field being typed in keeps
    // its focus.
    if (isShowing() && !hasKeyboardFocus(true))
        grabKeyboardFocus();
}

// A status change may also mean a generation started or ended, so the generation controls are
// refreshed with the text.
void LumveyEditor::showStatus()
{
    statusLabel.setText(processor.statusText, juce::dontSendNotification);
    refreshGenerationUi();
}

void LumveyEditor::connectionTested(bool ok, const juce::String& message)
{
    settingsPanel.showConnectionResult(ok, message);
}

void LumveyEditor::applyTheme()
{
    // The mode is read back from the settings that the settings panel changed, then pushed into
    // the look and feel and to every child.
    theme::setMode(storedThemeMode(processor.settings));
    lookAndFeel.applyPalette();
    sendLookAndFeelChange();
    repaint();
}

// The `focusSettled` flag means only the first call made while the editor is showing takes the
// focus back; later calls do nothing.
void LumveyEditor::settleFocusOnce()
{
    // The first tick after the window appeared: the host or wrapper may have moved the focus.
    if (isShowing() && !focusSettled)
    {
        focusSettled = true;
        takeFocusFromWrapper();
    }
}

} // namespace lumvey
