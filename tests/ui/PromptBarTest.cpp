/*
 * Tests the prompt bar against a test processor's parameters: the Preset, Bars and Chords
 * choosers, the prompt editor with its clear and generate buttons, the compose-mode switch, the
 * key button, the layout and the busy glow. Each test gets a fresh fixture whose constructor
 * mounts the bar, and changes from either side travel through the message loop, so the helpers
 * pump it after setting a parameter or typing. A length or chord count stated in the prompt
 * changes what a chooser shows and disables it, but never writes its parameter; only a choice made
 * on a chooser does.
 */
#include "ui/PromptBar.h"

#include "ComponentHarness.h"
#include "core/Presets.h"
#include "plugin/Parameters.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumvey
{
namespace
{

using Mode = PromptBar::ComposeMode;

// Lets posted messages (button clicks, attachment updates from the host's side) be delivered.
void pumpMessages()
{
    // Runs the dispatch loop for 20 ms, so messages posted before the call are delivered before
    // the test reads the bar.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Members are built in declaration order: the processor must exist before the bar, which is
// constructed from its parameters, and the bar is destroyed before the processor.
struct PromptBarTest : ::testing::Test
{
    test::ComponentHarness harness;
    test::TestProcessor processor{createParameterLayout()};
    PromptBar bar{processor.parameters};

    // 984 x 66 is the size whose bounds LayoutAtTheDefaultSize checks.
    PromptBarTest() { harness.mount(bar, 984, 66); }

    // Plain values are the parameter's own units (a count of bars or chords), not the normalised 0
    // to 1 range.
    float parameter(const char* id) const { return processor.plain(id); }

    void setParameter(const char* id, float value)
    {
        processor.setPlain(id, value);
        // Pumped so the attachment's update reaches the choosers before the test reads them.
        pumpMessages();
    }

    void type(const juce::String& text)
    {
        // As a user would: the editor's change message reaches the bar.
        bar.promptEditor.setText(text, true);
        // Pumped so the bar has handled the change message before the test reads the choosers.
        pumpMessages();
    }

    std::vector<int> barItems() const
    {
        // Item IDs equal the bar counts (ID 16 sets 16 bars), so the list reads as the counts
        // offered, in display order.
        std::vector<int> ids;
        for (int i = 0; i < bar.barsBox.getNumItems(); ++i)
            ids.push_back(bar.barsBox.getItemId(i));
        return ids;
    }

    // The Bars chooser with no length in the prompt: the twelve choices, showing the parameter's
    // (listed) count, and taking choices.
    void expectBarsFromTheParameter(int bars)
    {
        // Five and seven are absent from the listed counts; they join only when the prompt or the
        // parameter asks for them.
        EXPECT_EQ(barItems(), (std::vector<int>{1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}));
        EXPECT_EQ(bar.barsBox.getSelectedId(), bars);
        EXPECT_TRUE(bar.barsBox.isEnabled());
        EXPECT_EQ(bar.barsBox.getTooltip(),
                  "Total length in bars. Generate fills exactly this; a length in the prompt "
                  "overrides it.");
    }
};

TEST_F(PromptBarTest, PresetMenuListsEveryPresetInOrderUnderOneHeadingPerFamily)
{
    const auto& presets = progressionPresets();
    std::vector<juce::String> expected;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A heading starts each run of one family, so a family whose presets were split into two
        // runs would get two headings.
        if (i == 0 || presets[i].family != presets[i - 1].family)
            expected.push_back("# " + juce::String(presets[i].family));
        // Item IDs are the preset's index plus one, so the first preset is ID 1 and no item has ID
        // 0.
        expected.push_back(juce::String(presets[i].label()) + " @" + juce::String(int(i) + 1));
    }

    std::vector<juce::String> shown;
    // The iterator walks the root menu's own items without recursing into submenus, so presets
    // nested in a submenu would not match.
    for (juce::PopupMenu::MenuItemIterator it(*bar.presetBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            shown.push_back("# " + item.text);
        else
            shown.push_back(item.text + " @" + juce::String(item.itemID));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(bar.presetBox.getSelectedId(), 1);
    // With the first preset selected, the tooltip is that preset's description.
    EXPECT_EQ(bar.presetBox.getTooltip(), juce::String(presets.front().description));
}

TEST_F(PromptBarTest, PresetLabelsJoinNameAndNumerals)
{
    const auto& first = progressionPresets().front();
    EXPECT_EQ(bar.presetBox.getItemText(0), juce::String(first.name + " (" + first.numerals + ")"));
}

TEST_F(PromptBarTest, BarsStatedInThePromptOverrideTheChooserButNotTheParameter)
{
    setParameter("bars", 8.0f);
    type("dreamy pop in 5 bars");

    // The prompt's 5 is added in order between 4 and 6 and selected, while the parameter keeps 8.
    EXPECT_EQ(barItems(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64}));
    EXPECT_EQ(bar.barsBox.getSelectedId(), 5);
    EXPECT_FALSE(bar.barsBox.isEnabled());
    EXPECT_EQ(bar.barsBox.getTooltip(),
              "Set by the prompt. Take the length out of the prompt to use this.");
    EXPECT_EQ(parameter("bars"), 8.0f);

    type("dreamy pop");
    // With the length gone, the extra 5 leaves the list and the parameter's 8 shows again.
    expectBarsFromTheParameter(8);
}

TEST_F(PromptBarTest, ChordCountsStatedInThePromptShowInTheChooser)
{
    struct Case
    {
        const char* prompt;
        int selectedId;
        const char* text;
    };
    // Chord item IDs are the count plus one, so 12 chords is ID 13; 24 is not listed, so no item
    // is selected (ID 0) and only the text shows the count.
    const Case cases[] = {
        {"jazz ballad with 12 chords", 13, "12"},
        {"jazz ballad with 24 chords", 0, "24"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prompt);
        type(c.prompt);
        // Only a listed count has an ID to check; an unlisted one is checked by its text alone.
        if (c.selectedId > 0)
        {
            EXPECT_EQ(bar.chordsBox.getSelectedId(), c.selectedId);
        }
        EXPECT_EQ(bar.chordsBox.getText(), c.text);
        EXPECT_FALSE(bar.chordsBox.isEnabled());
        EXPECT_EQ(bar.chordsBox.getTooltip(),
                  "Set by the prompt. Take the count out of the prompt to use this.");
        // The chords parameter keeps its untouched 0, which the chooser shows as Auto.
        EXPECT_EQ(parameter("chords"), 0.0f);
    }

    type("jazz ballad");
    EXPECT_EQ(bar.chordsBox.getText(), "Auto");
    EXPECT_TRUE(bar.chordsBox.isEnabled());
}

// The clear button empties the prompt as deleting it by hand does: the choosers the prompt had
// set show the parameters' values again and take choices again.
TEST_F(PromptBarTest, TheClearButtonGivesBothChoosersBack)
{
    setParameter("bars", 8.0f);
    setParameter("chords", 3.0f);
    type("lofi in 5 bars with 12 chords");
    ASSERT_FALSE(bar.barsBox.isEnabled());
    ASSERT_FALSE(bar.chordsBox.isEnabled());
    ASSERT_TRUE(bar.clearButton.isVisible());

    bar.clearButton.triggerClick();
    pumpMessages();

    EXPECT_EQ(bar.promptEditor.getText(), "");
    // undo() returns false when there is nothing to undo, so the clear must leave the editor with
    // no history.
    EXPECT_FALSE(bar.promptEditor.undo()) << "the cleared prompt leaves no undo history";
    EXPECT_FALSE(bar.clearButton.isVisible());
    EXPECT_FALSE(bar.generateButton.isEnabled());

    expectBarsFromTheParameter(8);
    // The chords parameter's 3 shows as ID 4, the count plus one.
    EXPECT_EQ(bar.chordsBox.getSelectedId(), 4);
    EXPECT_TRUE(bar.chordsBox.isEnabled());
    EXPECT_EQ(bar.chordsBox.getTooltip(),
              "How many chords to make. Auto lets the model decide; a count in the prompt "
              "overrides it.");
    EXPECT_EQ(parameter("bars"), 8.0f);
    EXPECT_EQ(parameter("chords"), 3.0f);
}

TEST_F(PromptBarTest, AnUnlistedBarCountFromTheParameterJoinsTheListUntilAListedOneReturns)
{
    setParameter("bars", 7.0f);
    // The parameter's unlisted 7 is inserted in order between 6 and 8.
    EXPECT_EQ(barItems(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 12, 16, 24, 32, 48, 64}));
    EXPECT_EQ(bar.barsBox.getSelectedId(), 7);

    setParameter("bars", 8.0f);
    // Back at a listed count, the extra 7 is removed again.
    EXPECT_EQ(barItems(), (std::vector<int>{1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}));
    EXPECT_EQ(bar.barsBox.getSelectedId(), 8);

    setParameter("bars", 7.0f);
    setParameter("bars", 5.0f);
    // An unlisted count replaces the previous unlisted one: after 7 then 5, only 5 is in the list.
    EXPECT_EQ(barItems(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64}));
}

TEST_F(PromptBarTest, UserChoicesSetTheParametersAndOwnerUpdatesDoNot)
{
    bar.barsBox.setSelectedId(16, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ(parameter("bars"), 16.0f);

    bar.chordsBox.setSelectedId(6, juce::sendNotificationSync);
    pumpMessages();
    // Chord ID 6 writes 5 chords, the ID less one.
    EXPECT_EQ(parameter("chords"), 5.0f);

    type("lofi in 3 bars with 9 chords");
    // The prompt's counts only change the display; the parameters keep the user's choices.
    EXPECT_EQ(parameter("bars"), 16.0f);
    EXPECT_EQ(parameter("chords"), 5.0f);
}

TEST_F(PromptBarTest, InternalModeDropsThePromptOverridesAndLocksTheChordCount)
{
    setParameter("chords", 3.0f);
    type("sad piano in 5 bars with 12 chords");
    bar.setComposeMode(Mode::Internal, juce::sendNotification);

    EXPECT_TRUE(bar.barsBox.isEnabled());
    // Internal mode ignores the prompt's 5 bars and shows the bars parameter's untouched value, 4.
    EXPECT_EQ(bar.barsBox.getSelectedId(), 4);
    EXPECT_EQ(bar.chordsBox.getSelectedId(), 4);
    EXPECT_FALSE(bar.chordsBox.isEnabled());
    EXPECT_EQ(bar.chordsBox.getTooltip(), "Each preset has its own chords.");
    EXPECT_FALSE(bar.clearButton.isVisible());
    EXPECT_TRUE(bar.presetBox.isVisible());
    EXPECT_FALSE(bar.promptEditor.isVisible());

    // Internal mode generates from presets, so an empty prompt still leaves Generate enabled.
    type("");
    EXPECT_TRUE(bar.generateButton.isEnabled());
}

TEST_F(PromptBarTest, GenerateFollowsTheModeThePromptAndTheBusyState)
{
    std::vector<juce::String> calls;
    bar.onGenerate = [&](const juce::String& prompt)
    {
        calls.push_back("generate:" + prompt);
    };
    bar.onGenerateInternal = [&]
    {
        calls.push_back("internal");
    };
    bar.onCancel = [&]
    {
        calls.push_back("cancel");
    };

    // A prompt of only spaces counts as empty: Generate is disabled and triggerGenerate calls
    // nothing.
    type("   ");
    EXPECT_FALSE(bar.generateButton.isEnabled());
    EXPECT_FALSE(bar.clearButton.isVisible());
    bar.triggerGenerate();
    EXPECT_TRUE(calls.empty());

    type("  warm neo soul  ");
    EXPECT_TRUE(bar.generateButton.isEnabled());
    EXPECT_TRUE(bar.clearButton.isVisible());
    bar.generateButton.triggerClick();
    pumpMessages();
    // The prompt is passed to onGenerate trimmed of its surrounding spaces.
    EXPECT_EQ(calls, (std::vector<juce::String>{"generate:warm neo soul"}));

    bar.setGenerating(true);
    // While generating, the same button cancels, so it stays enabled and calls onCancel instead of
    // onGenerate.
    EXPECT_EQ(bar.generateButton.getButtonText(), "Cancel");
    EXPECT_TRUE(bar.generateButton.isEnabled());
    EXPECT_TRUE(bar.promptEditor.isReadOnly());
    EXPECT_FALSE(bar.clearButton.isVisible());
    bar.generateButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(calls, (std::vector<juce::String>{"generate:warm neo soul", "cancel"}));

    bar.setGenerating(false);
    bar.setComposeMode(Mode::Internal, juce::dontSendNotification);
    bar.triggerGenerate();
    // In Internal mode triggerGenerate calls onGenerateInternal, not onGenerate.
    EXPECT_EQ(calls.back(), "internal");
    EXPECT_EQ(bar.generateButton.getButtonText(), "Generate");
}

TEST_F(PromptBarTest, ModeChangesNotifyOnlyUserGesturesThatChangeTheMode)
{
    std::vector<Mode> changes;
    bar.onComposeModeChanged = [&](Mode mode)
    {
        changes.push_back(mode);
    };

    bar.setComposeMode(Mode::Internal, juce::dontSendNotification);
    bar.setComposeMode(Mode::Internal, juce::sendNotification);
    // The second call asks for a notification, but the mode is already Internal, so nothing is
    // reported.
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(bar.modeSwitch.getToggleState());

    bar.aiLabel.triggerClick();
    pumpMessages();
    bar.aiLabel.triggerClick();
    pumpMessages();
    bar.modeSwitch.triggerClick();
    pumpMessages();
    // The first label click switches to AI, the second changes nothing and is not reported, and
    // the switch click goes back to Internal.
    EXPECT_EQ(changes, (std::vector<Mode>{Mode::AI, Mode::Internal}));
    EXPECT_EQ(bar.composeMode, Mode::Internal);
}

TEST_F(PromptBarTest, TheKeyButtonShowsOnlyInAiMode)
{
    int opened = 0;
    bar.onOpenSettings = [&]
    {
        ++opened;
    };

    bar.setKeyPrompt(true, "Anthropic Claude");
    EXPECT_TRUE(bar.keyButton.isVisible());
    EXPECT_EQ(bar.keyButton.getButtonText(), "Add Anthropic Claude key");

    bar.setComposeMode(Mode::Internal, juce::dontSendNotification);
    EXPECT_FALSE(bar.keyButton.isVisible());
    bar.setKeyPrompt(true, "OpenAI");
    // A key prompt set in Internal mode stays hidden but is kept, and shows once the bar is back
    // in AI mode.
    EXPECT_FALSE(bar.keyButton.isVisible());

    bar.setComposeMode(Mode::AI, juce::dontSendNotification);
    EXPECT_TRUE(bar.keyButton.isVisible());
    bar.keyButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(opened, 1);

    bar.setKeyPrompt(false, "OpenAI");
    EXPECT_FALSE(bar.keyButton.isVisible());
}

TEST_F(PromptBarTest, LayoutAtTheDefaultSize)
{
    // Any text makes the clear button visible, so the prompt field's layout includes its 30 px
    // slot.
    type("x");
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"generate", &bar.generateButton, {856, 22, 112, 36}},
        {"chords", &bar.chordsBox, {772, 22, 76, 36}},
        {"bars", &bar.barsBox, {700, 22, 64, 36}},
        {"ai", &bar.aiLabel, {16, 22, 58, 36}},
        {"switch", &bar.modeSwitch, {74, 26, 44, 28}},
        {"internal", &bar.internalLabel, {118, 22, 66, 36}},
        {"clear", &bar.clearButton, {662, 25, 30, 30}},
        {"prompt", &bar.promptEditor, {192, 22, 470, 36}},
        {"chordsLabel", &bar.chordsLabel, {772, 8, 76, 12}},
        {"barsLabel", &bar.barsLabel, {700, 8, 64, 12}},
        {"promptLabel", &bar.promptLabel, {192, 8, 500, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.component->getBounds(), c.bounds) << c.name;
    // The field spans the prompt editor and the clear button: 192 + 470 = 662 where the clear
    // button starts, 662 + 30 = 692, leaving 8 px before the Bars chooser at 700.
    EXPECT_EQ(bar.fieldBounds, juce::Rectangle<int>(192, 22, 500, 36));

    bar.setComposeMode(Mode::Internal, juce::dontSendNotification);
    EXPECT_EQ(bar.presetBox.getBounds(), juce::Rectangle<int>(192, 22, 500, 36));
    EXPECT_EQ(bar.presetLabel.getBounds(), juce::Rectangle<int>(192, 8, 500, 12));
    // In Internal mode the Preset chooser takes the whole field and no prompt field is laid out.
    EXPECT_TRUE(bar.fieldBounds.isEmpty());
}

TEST_F(PromptBarTest, NoChildGetsANegativeSizeHoweverSmallTheBar)
{
    // The key button is shown so it is laid out with the rest at every size.
    bar.setKeyPrompt(true, "Google Gemini");
    for (const int width : {0, 10, 40, 120, 200, 400, 880, 1600})
        for (const int height : {0, 8, 20, 66})
        {
            bar.setSize(width, height);
            for (auto* child : bar.getChildren())
            {
                EXPECT_GE(child->getWidth(), 0) << width << "x" << height;
                EXPECT_GE(child->getHeight(), 0) << width << "x" << height;
            }
        }
}

TEST_F(PromptBarTest, TheBusyGlowPulsesOnTheBarsOutline)
{
    bar.setGenerating(true);
    const auto& palette = theme::palette();
    // A quarter pulse brings sin(2 x phase) close to 1: the brightest outline.
    while (bar.glowPhase < 0.75f)
        bar.timerCallback();
    // At 4x scale, pixel (1600, 1) is at (400, 0.25) in the bar: on its top outline.
    const auto bright = harness.snapshot(4.0f).getPixelAt(1600, 1);
    for (int i = 0; i < 20; ++i)
        bar.timerCallback();
    const auto dim = harness.snapshot(4.0f).getPixelAt(1600, 1);
    EXPECT_GT(bright.getBrightness(), dim.getBrightness());
    EXPECT_NE(bright, palette.panel);

    for (int i = 0; i < 100; ++i)
        bar.timerCallback();
    // 6.2831855f is 2 pi as a float: the phase wraps instead of growing without bound.
    EXPECT_LE(bar.glowPhase, 6.2831855f);

    bar.setGenerating(false);
    // Stopping resets the phase, so the next busy period starts its pulse from the beginning.
    EXPECT_EQ(bar.glowPhase, 0.0f);
}

TEST_F(PromptBarTest, ScreenshotsInBothThemes)
{
    type("moody trip hop in D minor, 8 bars");
    bar.setKeyPrompt(true, "Google Gemini");
    const auto both = [&]
    {
        std::vector<juce::Image> images;
        for (const auto mode : {theme::Mode::Dark, theme::Mode::Light})
        {
            harness.switchTheme(mode);
            images.push_back(harness.snapshot());
        }
        // Switched back to Dark so the next snapshots and tests start from the same theme.
        harness.switchTheme(theme::Mode::Dark);
        return images;
    };
    auto shots = both();
    bar.setComposeMode(Mode::Internal, juce::dontSendNotification);
    bar.setGenerating(true);
    for (auto& image : both())
        shots.push_back(image);
    // Dark and Light in AI mode, then both in Internal mode while generating, one above another.
    juce::Image sheet(juce::Image::ARGB, 984, 66 * 4 + 24, true);
    juce::Graphics g(sheet);
    for (size_t i = 0; i < shots.size(); ++i)
        g.drawImageAt(shots[i], 0, int(i) * 74);
    test::writeScreenshot(sheet, "prompt-bar");
}

} // namespace
} // namespace lumvey
