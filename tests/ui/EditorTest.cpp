/*
 * Checks the editor layout function's rectangles, and that the live editor's children follow them,
 * across window sizes and both builds. It then drives the mounted editor through the page tabs,
 * the home button and the settings callbacks, and checks theme, focus and callback teardown.
 * `layOutEditor` is pure: it takes a size and the MIDI-only flag. The editor tests build an
 * `EditorFixture`, often mount it in a `ComponentHarness` to click and take snapshots, and read
 * the editor's public children directly. Several tests recreate the editor with `remakeEditor`
 * after changing processor settings, because those settings are read when the editor is built.
 */
#include "ai/LoopbackServer.h"
#include "plugin/PluginProcessor.h"
#include "support/ScopedVariable.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumvey
{
namespace
{

using Rect = juce::Rectangle<int>;
using test::ComponentHarness;

using test::EditorFixture;

// The table pins how extra height is shared out. From 720 to 782 the extra 62 px go to the
// keyboard (128 to 190), with the timeline fixed at 150. From 782 to 900 the keyboard stays at 190
// and the timeline takes the extra 118 (150 to 268).
TEST(EditorLayout, FullBuildAtItsSizes)
{
    // Expected rectangles for one window size; the other regions do not depend on the size in this
    // way and are checked inline below.
    struct Case
    {
        int width, height;
        Rect status, body, transport, keyboard, timeline;
    };
    // At every size the body is the window less 8 px at the sides and bottom and 52 px at the top.
    // The transport bar sits 8 px above the bottom, for example 720 - 8 - 84 = 628. The status
    // line ends 16 px from the right edge, for example 394 + 590 = 984.
    const Case cases[] = {
        {880,
         720,
         {394, 0, 470, 44},
         {8, 52, 864, 660},
         {8, 628, 864, 84},
         {8, 492, 864, 128},
         {8, 334, 864, 150}},
        {1000,
         720,
         {394, 0, 590, 44},
         {8, 52, 984, 660},
         {8, 628, 984, 84},
         {8, 492, 984, 128},
         {8, 334, 984, 150}},
        {1000,
         782,
         {394, 0, 590, 44},
         {8, 52, 984, 722},
         {8, 690, 984, 84},
         {8, 492, 984, 190},
         {8, 334, 984, 150}},
        {1000,
         900,
         {394, 0, 590, 44},
         {8, 52, 984, 840},
         {8, 808, 984, 84},
         {8, 610, 984, 190},
         {8, 334, 984, 268}},
    };
    // The first two sizes are the minimum (880 x 720) and the default (1000 x 720).
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        // `false` selects the full build, which has no routing hint.
        const auto layout = layOutEditor(c.width, c.height, false);
        EXPECT_EQ(layout.homeButton, Rect(0, 0, 190, 44));
        EXPECT_EQ(layout.tabs[0], Rect(192, 8, 90, 28));
        EXPECT_EQ(layout.tabs[1], Rect(286, 8, 90, 28));
        EXPECT_EQ(layout.statusLine, c.status);
        EXPECT_TRUE(layout.routingHint.isEmpty());
        EXPECT_EQ(layout.body, c.body);
        EXPECT_EQ(layout.transportBar, c.transport);
        // 92 is the transport bar's 84 px plus the 8 px gap, so the settings panel and chord
        // editor end just above the transport.
        EXPECT_EQ(layout.settingsPanel, c.body.withTrimmedBottom(92));
        EXPECT_EQ(layout.chordEditor, c.body.withTrimmedBottom(92));
        // The prompt, scale/feel, creative and edit bars stack from y 52 with 8 px gaps. None of
        // them grows with the window height.
        EXPECT_EQ(layout.promptBar, Rect(8, 52, c.width - 16, 66));
        // The overlay runs from below the prompt bar (52 + 66 + 8 = 126) to 8 px above the
        // transport. At 720 that gives 628 - 8 - 126 = 494 px, the size the overlay tests use.
        EXPECT_EQ(layout.generationOverlay,
                  Rect(8, 126, c.width - 16, c.transport.getY() - 8 - 126));
        EXPECT_EQ(layout.scaleFeelBar, Rect(8, 126, c.width - 16, 72));
        EXPECT_EQ(layout.creativeBar, Rect(8, 206, c.width - 16, 72));
        EXPECT_EQ(layout.editBar, Rect(8, 286, c.width - 16, 40));
        EXPECT_EQ(layout.keyboard, c.keyboard);
        EXPECT_EQ(layout.timeline, c.timeline);
    }
}

// In the MIDI-only build the home button is 80 px wider and the tabs and status line shift right
// by the same amount. A routing hint row pushes the body down from 52 to 86, and the keyboard and
// timeline shrink to fit.
TEST(EditorLayout, MidiOnlyBuildAtTheDefaultSize)
{
    const auto layout = layOutEditor(1000, 720, true);
    EXPECT_EQ(layout.homeButton, Rect(0, 0, 270, 44));
    EXPECT_EQ(layout.tabs[0], Rect(272, 8, 90, 28));
    EXPECT_EQ(layout.tabs[1], Rect(366, 8, 90, 28));
    EXPECT_EQ(layout.statusLine, Rect(474, 0, 510, 44));
    // The hint spans the width less 16 px on each side, in the band between the header and the
    // body.
    EXPECT_EQ(layout.routingHint, Rect(16, 48, 968, 24));
    EXPECT_EQ(layout.body, Rect(8, 86, 984, 626));
    EXPECT_EQ(layout.transportBar, Rect(8, 628, 984, 84));
    EXPECT_EQ(layout.promptBar, Rect(8, 86, 984, 66));
    EXPECT_EQ(layout.keyboard, Rect(8, 508, 984, 112));
    EXPECT_EQ(layout.timeline, Rect(8, 368, 984, 132));
}

// Sizes far below the editor's minimum must still give rectangles with zero or positive width and
// height. The 0 x 0 case included.
TEST(EditorLayout, NothingNegativeAtAnySize)
{
    // Every size is tried with both builds.
    for (const auto& size : {juce::Point<int>(0, 0), {10, 10}, {200, 60}, {400, 300}})
        for (const bool midiOnly : {false, true})
        {
            const auto layout = layOutEditor(size.x, size.y, midiOnly);
            for (const auto& r :
                 {layout.homeButton, layout.tabs[0], layout.tabs[1], layout.statusLine, layout.body,
                  layout.transportBar, layout.pageArea, layout.promptBar, layout.keyboard,
                  layout.timeline, layout.editBar})
            {
                EXPECT_GE(r.getWidth(), 0);
                EXPECT_GE(r.getHeight(), 0);
            }
        }
}

// The fixture's editor opens at 1000 x 720 and is resizable between 880 x 720 and 1800 x 1400.
TEST(Editor, OpensAtTheDefaultSizeWithinItsLimits)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    EXPECT_EQ(editor.getWidth(), 1000);
    EXPECT_EQ(editor.getHeight(), 720);
    EXPECT_TRUE(editor.isResizable());
    // The limits live in the editor's constrainer, so a missing constrainer ends the test here.
    auto* limits = editor.getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 880);
    EXPECT_EQ(limits->getMinimumHeight(), 720);
    EXPECT_EQ(limits->getMaximumWidth(), 1800);
    EXPECT_EQ(limits->getMaximumHeight(), 1400);
    // Building the editor through the fixture sets this flag on the processor.
    EXPECT_TRUE(fixture.processor->editorCreated);
}

// Resizing the real editor must place every child exactly where `layOutEditor` says, for the four
// sizes the layout table covers.
TEST(Editor, ChildBoundsFollowTheLayoutAtEachSize)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    for (const auto& size : {juce::Point<int>(880, 720), {1000, 720}, {1000, 782}, {1000, 900}})
    {
        SCOPED_TRACE(juce::String(size.x) + " x " + juce::String(size.y));
        // `setSize` runs the editor's resize handling synchronously, so the bounds can be read
        // right after it.
        editor.setSize(size.x, size.y);
        const auto layout = layOutEditor(size.x, size.y, false);
        EXPECT_EQ(editor.homeButton.getBounds(), layout.homeButton);
        EXPECT_EQ(editor.pageTabs[0]->getBounds(), layout.tabs[0]);
        EXPECT_EQ(editor.pageTabs[1]->getBounds(), layout.tabs[1]);
        EXPECT_EQ(editor.statusLabel.getBounds(), layout.statusLine);
        EXPECT_EQ(editor.keyboardPanel.getBounds(), layout.keyboard);
        EXPECT_EQ(editor.sequenceView.getBounds(), layout.timeline);
        EXPECT_EQ(editor.chordEditor.getBounds(), layout.chordEditor);
        EXPECT_EQ(editor.promptBar.getBounds(), layout.promptBar);
        EXPECT_EQ(editor.generationOverlay.getBounds(), layout.generationOverlay);
        EXPECT_EQ(editor.scaleFeelBar.getBounds(), layout.scaleFeelBar);
        EXPECT_EQ(editor.creativeBar.getBounds(), layout.creativeBar);
        EXPECT_EQ(editor.editBar.getBounds(), layout.editBar);
        EXPECT_EQ(editor.transportBar.getBounds(), layout.transportBar);
        // The chord editor has bounds at every size but starts hidden.
        EXPECT_FALSE(editor.chordEditor.isVisible());
    }
}

// The header starts on the Compose tab and shows the processor's status text. It repaints that
// text when `onStatusChanged` fires.
TEST(Editor, HeaderShowsTabsStatusAndWordmark)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    ComponentHarness harness;
    // Mounting gives the editor a real size and parent so that it can be clicked and snapshotted.
    harness.mount(editor, 1000, 720);

    EXPECT_EQ(editor.pageTabs[0]->getButtonText(), "Compose");
    EXPECT_EQ(editor.pageTabs[1]->getButtonText(), "Settings");
    EXPECT_TRUE(editor.pageTabs[0]->getToggleState());
    // The label's text is taken from the processor when the editor is built.
    EXPECT_EQ(editor.statusLabel.getText(), fixture.processor->statusText);
    EXPECT_EQ(editor.homeButton.getTooltip(), "Back to Compose");

    // Changing the field alone does not update the label; the callback the editor installed copies
    // the text across.
    fixture.processor->statusText = "Varied";
    fixture.processor->onStatusChanged();
    EXPECT_EQ(editor.statusLabel.getText(), "Varied");

    // The snapshot is at scale 2, so the pixel coordinates below are twice the logical ones. For
    // example, (1400, 87) is logical (700, 43.5), just above the header's bottom edge at 44.
    const auto image = harness.snapshot(2.0f);
    const auto& palette = theme::palette();
    // The wordmark in the text colour, the logo in its square, the divider, the accent bar under
    // the active tab only.
    EXPECT_TRUE(test::containsColour(image, {112, 20, 260, 48}, palette.text, 8));
    // Logical (32, 22) lies inside the home button, where the logo is drawn over the background.
    EXPECT_FALSE(test::sameColour(test::pixelAt(image, 64, 44), palette.background, 8));
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 1400, 87), palette.divider));
    // 237 is the centre of the first tab (192 + 90 / 2). Row 85 is the accent bar under the active
    // tab, drawn over the divider.
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 2 * 237, 85), palette.accent));
    // Under the inactive second tab (centre 286 + 45 = 331) row 85 stays background, and only the
    // divider line at row 87 shows.
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 2 * 331, 85), palette.background));
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 2 * 331, 87), palette.divider));
}

// Switching pages changes which children are visible and which tab is toggled on. The header and
// transport bar stay in place on both pages.
TEST(Editor, PagesSwitchByTabsHomeButtonAndKeepTheHeader)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    ComponentHarness harness;
    harness.mount(editor, 1000, 720);

    // Clicks go through the harness at the tab's centre, so the tab's own click handling runs.
    harness.click(editor.pageTabs[1]->getBounds().getCentre());
    EXPECT_EQ(editor.page, LumveyEditor::Page::Settings);
    EXPECT_TRUE(editor.settingsPanel.isVisible());
    EXPECT_FALSE(editor.keyboardPanel.isVisible());
    EXPECT_FALSE(editor.sequenceView.isVisible());
    for (const juce::Component* composeOnly : std::initializer_list<const juce::Component*>{
             &editor.promptBar, &editor.editBar, &editor.scaleFeelBar, &editor.creativeBar})
        EXPECT_FALSE(composeOnly->isVisible());
    EXPECT_TRUE(editor.transportBar.isVisible());
    // The transport keeps its compose-page bounds on the settings page.
    EXPECT_EQ(editor.transportBar.getBounds(), Rect(8, 628, 984, 84));
    // The settings panel is the body minus the 92 px transport band: 660 - 92 = 568.
    EXPECT_EQ(editor.settingsPanel.getBounds(), Rect(8, 52, 984, 568));
    EXPECT_TRUE(editor.pageTabs[1]->getToggleState());
    EXPECT_FALSE(editor.pageTabs[0]->getToggleState());
    const auto settingsImage = harness.snapshot(2.0f);
    EXPECT_TRUE(
        test::sameColour(test::pixelAt(settingsImage, 2 * 331, 85), theme::palette().accent));

    // (100, 20) lies inside the 190 px home button.
    harness.click({100, 20}); // the logo and wordmark
    EXPECT_EQ(editor.page, LumveyEditor::Page::Compose);
    EXPECT_TRUE(editor.pageTabs[0]->getToggleState());
    EXPECT_FALSE(editor.settingsPanel.isVisible());
    EXPECT_TRUE(editor.keyboardPanel.isVisible());
    EXPECT_TRUE(editor.sequenceView.isVisible());
    for (const juce::Component* composeOnly : std::initializer_list<const juce::Component*>{
             &editor.promptBar, &editor.editBar, &editor.scaleFeelBar, &editor.creativeBar})
        EXPECT_TRUE(composeOnly->isVisible());
    // The overlay stays hidden on the compose page unless a generation is running.
    EXPECT_FALSE(editor.generationOverlay.isVisible());
    EXPECT_TRUE(editor.statusLabel.isVisible());

    // The prompt bar's key button leads to the settings page.
    editor.promptBar.onOpenSettings();
    EXPECT_EQ(editor.page, LumveyEditor::Page::Settings);
    EXPECT_TRUE(editor.pageTabs[1]->getToggleState());
    harness.click({100, 20});

    // Leaving the compose page closes an open chord editor and says so.
    int closes = 0;
    // The chord editor reports each close through `onClose`; the counter shows that leaving the
    // page calls it exactly once.
    editor.chordEditor.onClose = [&]
    {
        ++closes;
    };
    editor.chordEditor.setVisible(true);
    // Leaving Compose hides the open chord editor and fires `onClose`.
    harness.click(editor.pageTabs[1]->getBounds().getCentre());
    EXPECT_FALSE(editor.chordEditor.isVisible());
    EXPECT_EQ(closes, 1);
    // Returning to Compose does not reopen it.
    harness.click(editor.pageTabs[0]->getBounds().getCentre());
    EXPECT_FALSE(editor.chordEditor.isVisible());
}

// Switching tabs shows only the page switched on: the tab the radio group switches off does not
// show its own page on the way, so leaving Settings does not ask a local Ollama server for its
// models again (a blocking request on the message thread).
TEST(Editor, OnlyTheTabSwitchedOnShowsItsPage)
{
    // A local HTTP server stands in for the model list endpoint and answers every request with a
    // one-model JSON list. The test then counts its requests.
    test::LoopbackServer server([](test::LoopbackExchange& ex)
                                { ex.respond(200, R"({"data":[{"id":"alpha"}]})"); });
    // The environment variable points the provider at the loopback server while `address` is
    // alive.
    test::ScopedVariable address("LUMVEY_OLLAMA_URL", server.url());
    EditorFixture fixture;
    // The provider is set before the editor is used, so that showing Settings queries the server.
    fixture.processor->settings.setProviderId("ollama");
    auto& editor = *fixture.editor;
    ComponentHarness harness;
    harness.mount(editor, 1000, 720);

    const auto composeTab = editor.pageTabs[0]->getBounds().getCentre();
    const auto settingsTab = editor.pageTabs[1]->getBounds().getCentre();
    const juce::Point<int> homeButton{100, 20};
    // One click, the page it must end on, and whether that click must send at least one new
    // request to the server.
    struct Step
    {
        const char* what;
        juce::Point<int> click;
        LumveyEditor::Page page;
        bool asksForModels;
    };
    const std::vector<Step> steps{
        {"Settings tab", settingsTab, LumveyEditor::Page::Settings, true},
        {"Compose tab", composeTab, LumveyEditor::Page::Compose, false},
        {"Settings tab again", settingsTab, LumveyEditor::Page::Settings, true},
        {"Settings tab while shown, refreshing the page", settingsTab, LumveyEditor::Page::Settings,
         true},
        {"home button", homeButton, LumveyEditor::Page::Compose, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The request count is read before each click, so each step sees only the requests that
        // its own click caused.
        const auto asked = server.requests().size();
        harness.click(step.click);
        EXPECT_EQ(editor.page, step.page);
        // Any growth in the count means a model request was sent during the click.
        EXPECT_EQ(server.requests().size() > asked, step.asksForModels);
    }
}

// The editor picks its palette from the stored theme when it is built. Choosing a theme on the
// settings page writes it back to the settings and repaints in that palette.
TEST(Editor, ThemeComesFromTheSettingsAndFollowsTheSettingsPage)
{
    // The settings are kept in a temporary home directory for this test.
    test::TemporaryHome home;
    {
        LumveyProcessor processor;
        processor.settings.setTheme("light");
        // Writing the field directly bypasses `setTheme`. The padded, upper-case value must still
        // select the light palette.
        processor.settings.theme = "  LIGHT "; // as a hand-edited file may hold it
        std::unique_ptr<juce::AudioProcessorEditor> editor(createLumveyEditor(processor));
        EXPECT_EQ(theme::palette().background, theme::lightPalette().background);
        // The processor is told about the editor's deletion before the `unique_ptr` destroys it,
        // in the same order the destruction test uses.
        processor.editorBeingDeleted(editor.get());
    }
    // The theme mode is global, so it is set back to dark before the second editor is built. The
    // switch to light below must then come from the settings page.
    theme::setMode(theme::Mode::Dark);

    EditorFixture fixture;
    auto& editor = *fixture.editor;
    ComponentHarness harness;
    harness.mount(editor, 1000, 720);
    editor.showPage(LumveyEditor::Page::Settings);
    // Id 2 is the combo entry that the next line shows stores "light". The synchronous
    // notification lets the handler run before the checks.
    editor.settingsPanel.themeBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(fixture.processor->settings.theme, "light");
    const auto image = harness.snapshot();
    // Row 2 of the unscaled snapshot lies in the header, which now paints the light background.
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 500, 2), theme::lightPalette().background));
    EXPECT_EQ(editor.statusLabel.findColour(juce::Label::textColourId),
              theme::lightPalette().textSecondary);
}

// A failed connection test re-enables the test button and shows the message in the error colour,
// without the settings page being shown.
TEST(Editor, ConnectionResultsReachTheSettingsPage)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    // The button is disabled here so that re-enabling it is something the callback visibly does.
    editor.settingsPanel.testButton.setEnabled(false);
    fixture.processor->generation.onConnectionTested(false, "That key was rejected");
    // The editor wires `generation.onConnectionTested` to the settings panel when it is built.
    EXPECT_TRUE(editor.settingsPanel.testButton.isEnabled());
    EXPECT_EQ(editor.settingsPanel.statusLine.getText(), "That key was rejected");
    EXPECT_EQ(editor.settingsPanel.statusLine.findColour(juce::Label::textColourId),
              theme::palette().error);
}

// Drag-out and host following are built in every program; the host decides whether they show.
// The test program is no plug-in host that takes dragged MIDI files, so the drag button hides.
TEST(Editor, HostOnlyControlsAreBuiltAndTheHostDecidesTheirVisibility)
{
    {
        // The fixture's default construction is the host case.
        EditorFixture host;
        auto& transport = host.editor->transportBar;
        EXPECT_TRUE(transport.followHostToggle.isVisible());
        EXPECT_FALSE(transport.dragButton.isVisible());
        EXPECT_EQ(transport.dragButton.getButtonText(), "Drag MIDI");
        EXPECT_TRUE(transport.getDragFile != nullptr);
        EXPECT_TRUE(transport.onDragClicked != nullptr);
        EXPECT_TRUE(host.editor->sequenceView.getDragFile != nullptr);
    }
    // The `true` argument builds the fixture that this test treats as standalone. Both toggles are
    // hidden, yet the sequence view still gets a drag-file source.
    EditorFixture standalone(true);
    EXPECT_FALSE(standalone.editor->transportBar.followHostToggle.isVisible());
    EXPECT_FALSE(standalone.editor->transportBar.dragButton.isVisible());
    EXPECT_TRUE(standalone.editor->sequenceView.getDragFile != nullptr);
}

// The compose mode comes from the stored text: only "internal", exactly, is the built-in mode.
TEST(Editor, ComposeModeComesFromTheSettings)
{
    // Each case pairs a stored compose-mode text with whether the built-in mode must result.
    struct Case
    {
        const char* stored;
        bool internal;
    };
    for (const auto& c : {Case{"internal", true}, Case{"ai", false}, Case{"Internal", false},
                          Case{" internal", false}, Case{"", false}})
    {
        SCOPED_TRACE(c.stored);
        EditorFixture fixture;
        // The mode is read when the editor is built, hence `remakeEditor` after changing it.
        fixture.processor->settings.composeMode = c.stored;
        // Recreating the editor makes it read the new settings.
        fixture.remakeEditor();
        auto& editor = *fixture.editor;
        EXPECT_EQ(editor.sequenceView.internalComposeMode, c.internal);
        EXPECT_EQ(editor.scaleFeelBar.aiMode, !c.internal);
        // The scale lock is usable only in AI mode.
        EXPECT_EQ(editor.scaleFeelBar.lockButton.isEnabled(), !c.internal);
        // Whatever the mode, the lock button shows the processor's stored lock state.
        EXPECT_EQ(editor.scaleFeelBar.lockButton.getToggleState(),
                  fixture.processor->scaleLocked.load());
    }
}

// A progression written from a typed prompt brings the prompt back into the field.
TEST(Editor, PromptFieldIsSeededFromTheCurrentProgression)
{
    // The prompt field is filled from the processor's current sequence when the editor is built.
    EditorFixture fixture;
    Sequence sequence;
    sequence.prompt = "rainy night in Lisbon";
    // The sequence is set before the editor is recreated, so the new editor reads its prompt.
    fixture.processor->setSequence(sequence, false);
    fixture.remakeEditor();
    EXPECT_EQ(fixture.editor->promptBar.promptEditor.getText(), "rainy night in Lisbon");
}

// The editor installs callbacks on the processor and clears them on destruction. The processor is
// then never left holding callbacks into a destroyed editor.
TEST(Editor, DestructionClearsTheCallbacks)
{
    EditorFixture fixture;
    EXPECT_TRUE(fixture.processor->onSequenceChanged != nullptr);
    EXPECT_TRUE(fixture.processor->generation.onConnectionTested != nullptr);
    // Processor first, then the editor's destruction: the order a host uses.
    fixture.processor->editorBeingDeleted(fixture.editor.get());
    fixture.editor.reset();
    EXPECT_TRUE(fixture.processor->onSequenceChanged == nullptr);
    EXPECT_TRUE(fixture.processor->onStatusChanged == nullptr);
    EXPECT_TRUE(fixture.processor->generation.onConnectionTested == nullptr);
}

// A window like the standalone app's: its own buttons (its options menu, its title bar's) first
// in the focus order, the editor below them. They are found whatever their labels say, so a
// translated or changed label does not give them the keyboard back.
TEST(Editor, KeepsTheKeyboardFocusFromTheWrappersButtons)
{
    // The labels include an empty one, since the wrapper's buttons are recognised by their place
    // in the window and not by their text.
    for (const auto* label : {"Options", "Optionen", ""})
    {
        SCOPED_TRACE(label);
        // The buttons are added before the editor, so they come first in the window's focus order,
        // as the comment above describes.
        EditorFixture fixture(true);
        juce::Component window;
        juce::TextButton options(label);
        juce::TextButton close("X");
        for (auto* button : {&options, &close})
        {
            window.addAndMakeVisible(button);
            EXPECT_TRUE(button->getWantsKeyboardFocus());
        }
        // Adding the editor to the window is what makes it take the focus role away from the
        // sibling buttons.
        window.addAndMakeVisible(*fixture.editor);

        // After the editor joins the window, the two buttons and the window itself no longer want
        // keyboard focus.
        EXPECT_FALSE(options.getWantsKeyboardFocus());
        EXPECT_FALSE(close.getWantsKeyboardFocus());
        EXPECT_FALSE(window.getWantsKeyboardFocus());
        EXPECT_TRUE(fixture.editor->getWantsKeyboardFocus());
        EXPECT_FALSE(fixture.editor->homeButton.getWantsKeyboardFocus());
        EXPECT_TRUE(fixture.editor->transportBar.playButton.getWantsKeyboardFocus());
        // The editor is detached before the local window goes out of scope; the fixture still owns
        // it.
        window.removeChildComponent(fixture.editor.get());
    }
}

// The desktop activates the window after the editor asked for the focus (which fails while the
// window is not active), and the window's peer hands the focus to the window: the editor must
// get it at once, or the key press that arrived with the activation goes nowhere.
TEST(Editor, GetsTheFocusWhenItsWindowIsActivated)
{
    // The editor needs a real desktop window here, because keyboard focus only moves between
    // components on the desktop.
    EditorFixture fixture(true);
    juce::Component window;
    window.setWantsKeyboardFocus(true);
    window.setSize(1000, 720);
    window.addAndMakeVisible(*fixture.editor);
    // `windowIsTemporary` keeps the test window out of the taskbar.
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);

    // Giving the window the focus must pass it straight on to the editor.
    window.grabKeyboardFocus(); // what the peer does when the window gains the focus
    EXPECT_TRUE(fixture.editor->hasKeyboardFocus(false));

    // The editor is detached before the local window goes out of scope.
    window.removeChildComponent(fixture.editor.get());
}

// Writes a compose-page and a settings-page image in each theme. Nothing is asserted here.
TEST(Editor, Screenshots)
{
    for (const auto mode : {theme::Mode::Dark, theme::Mode::Light})
    {
        EditorFixture fixture;
        // The theme is stored before the editor is recreated, because the editor picks its palette
        // when it is built.
        fixture.processor->settings.setTheme(mode == theme::Mode::Light ? "light" : "dark");
        fixture.remakeEditor();
        ComponentHarness harness;
        harness.mount(*fixture.editor, 1000, 720);
        const auto name = mode == theme::Mode::Light ? "editor-light" : "editor-dark";
        test::writeScreenshot(harness.snapshot(), name);
        // `showPage` switches pages without a click, and the second image is taken after it.
        fixture.editor->showPage(LumveyEditor::Page::Settings);
        test::writeScreenshot(harness.snapshot(), juce::String(name) + "-settings");
    }
}

} // namespace
} // namespace lumvey
