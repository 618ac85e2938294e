#include "plugin/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Where keys and clicks go in the standalone app's editor, with gestures delivered through a real
// window the way the desktop delivers them: the framework picks the component under the pointer,
// moves the keyboard focus on a press, counts double-clicks by the events' times and sends keys
// to the focused component first.

namespace lumvey
{
namespace
{

using Key = juce::KeyPress;
using test::boundsWithin;
using test::key;

Key typed(char letter)
{
    return key(letter, 0, static_cast<juce::juce_wchar>(letter));
}

bool menuShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

// The standalone app's editor on the desktop, holding C Am F G; the editor has the keyboard.
struct WindowRig
{
    WindowRig() : fixture(true)
    {
        harness.mount(editor(), 1000, 720);
        processor().setSequence(test::fourChords(), false);
        harness.showOnDesktop();
        // The display timer's first tick settles the keyboard on the editor, as it does once the
        // app's window shows: run it now, so that it does not come in the middle of a test. (The
        // timer is a private base, reached as the display timer's tests reach it.)
        ((juce::Timer&)editor()).timerCallback();
        harness.setClock(juce::Time(2'000'000'000'000));
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    std::string chords() { return test::chordNames(*processor().currentSequence()); }
    juce::Point<int> centreOf(const juce::Component& c)
    {
        return boundsWithin(c, editor()).getCentre();
    }

    void tabTo(const juce::Component& control)
    {
        for (int presses = 0; presses < 80 && !control.hasKeyboardFocus(false); ++presses)
            press(key(Key::tabKey));
        ASSERT_TRUE(control.hasKeyboardFocus(false));
    }

    void click(juce::Point<int> at)
    {
        harness.clickThroughWindow(at);
        harness.advanceClock(1000); // the next click is a click of its own
    }
    bool press(const Key& k) { return harness.pressKeyThroughWindow(k); }

    // A chooser opens its menu a moment after the press; Escape closes it unused.
    void closeMenu()
    {
        ASSERT_TRUE(test::pumpUntil([] { return menuShowing(); }));
        press(key(Key::escapeKey));
        EXPECT_TRUE(test::pumpUntil([] { return !menuShowing(); }));
    }

    test::EditorFixture fixture;
    test::ComponentHarness harness;
};

// A key picked with the mouse must not leave the keyboard with the Key chooser, where Right
// transposes the whole progression once more instead of moving the selected chord.
TEST(EditorFocus, AKeyPickedWithTheMouseLeavesTheArrowsToTheShortcuts)
{
    WindowRig rig;
    auto& keyBox = rig.editor().scaleFeelBar.keyBox;
    rig.click(rig.centreOf(keyBox));
    ASSERT_TRUE(test::pumpUntil([] { return menuShowing(); }));
    // The menu opens on C: Down and Return pick C#.
    rig.press(key(Key::downKey));
    rig.press(key(Key::returnKey));
    ASSERT_TRUE(test::pumpUntil([&] { return keyBox.getSelectedId() == 2 && !menuShowing(); }));
    ASSERT_EQ(rig.chords(), "C# A#m F# G#");
    const int undoSteps = rig.processor().undoCount();

    rig.editor().sequenceView.selectedIndex = 1;
    EXPECT_TRUE(rig.press(key(Key::rightKey)));
    EXPECT_EQ(rig.chords(), "C# F# A#m G#");
    EXPECT_EQ(keyBox.getSelectedId(), 2);
    EXPECT_EQ(rig.processor().undoCount(), undoSteps + 1);
}

// One of each kind of control on each bar, and the header's and timeline's buttons, by name.
std::vector<std::pair<std::string, juce::Component*>> barControls(LumveyEditor& e)
{
    return {
        {"Key chooser", &e.scaleFeelBar.keyBox},
        {"Voicing chooser", &e.scaleFeelBar.voicingBox},
        {"Bass +8ve switch", &e.scaleFeelBar.bassOctaveToggle},
        {"Octave knob", &e.scaleFeelBar.octaveKnob->slider()},
        {"Arp mode chooser", &e.creativeBar.modeBox},
        {"Legato switch", &e.creativeBar.legatoToggle},
        {"Strum knob", &e.creativeBar.strumKnob->slider()},
        {"Loop switch", &e.transportBar.loopToggle},
        {"Play button", &e.transportBar.playButton},
        {"Beats-per-bar chooser", &e.transportBar.numeratorBox},
        {"Instrument chooser", &e.transportBar.instrumentBox},
        {"Tempo knob, whose value box can be typed in", &e.transportBar.tempoSlider},
        {"Output knob", &e.transportBar.outputKnob->slider()},
        {"Vary button", &e.editBar.varyButton},
        {"Rhythm pattern chooser", &e.editBar.patternBox},
        {"Rhythm amount knob", &e.editBar.amountSlider},
        {"Bars chooser", &e.promptBar.barsBox},
        {"Compose mode switch", &e.promptBar.modeSwitch},
        {"Compose tab", e.pageTabs[0]},
        {"Timeline's zoom-in button", &e.sequenceView.zoomInButton},
    };
}

TEST(EditorFocus, ChoosersButtonsSwitchesAndKnobsUsedWithTheMouseGiveTheKeyboardBack)
{
    // Each control in an editor of its own; the first editor tells how many there are.
    size_t count = 1;
    for (size_t i = 0; i < count; ++i)
    {
        WindowRig rig;
        const auto controls = barControls(rig.editor());
        count = controls.size();
        const auto [name, control] = controls[i];
        SCOPED_TRACE(name);
        ASSERT_TRUE(control->isShowing());
        // A knob is pressed on its face, not on its value box.
        auto area = control->getLocalBounds();
        if (auto* knob = dynamic_cast<juce::Slider*>(control))
            area = knob->getLookAndFeel().getSliderLayout(*knob).sliderBounds;
        rig.click(rig.editor().getLocalArea(control, area).getCentre());
        if (dynamic_cast<juce::ComboBox*>(control) != nullptr)
            rig.closeMenu();
        EXPECT_TRUE(rig.editor().hasKeyboardFocus(false));
    }
}

// The prompt field and a value box that can be typed in keep what is typed.
TEST(EditorFocus, TextFieldsKeepTheKeyboardWhileTypedIn)
{
    WindowRig rig;
    auto& prompt = rig.editor().promptBar.promptEditor;
    rig.click(rig.centreOf(prompt));
    EXPECT_TRUE(prompt.hasKeyboardFocus(false));
    rig.press(typed('r'));
    EXPECT_EQ(prompt.getText(), "r");
    EXPECT_EQ(rig.chords(), "C Am F G");

    auto& tempo = rig.editor().transportBar.tempoSlider;
    auto valueBox = boundsWithin(tempo, rig.editor()).removeFromBottom(8);
    rig.click(valueBox.getCentre());
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE(dynamic_cast<const juce::TextEditor*>(focused), nullptr);
    EXPECT_TRUE(tempo.isParentOf(focused));
    rig.press(typed('r'));
    EXPECT_EQ(rig.chords(), "C Am F G");
}

// The framework moves the keyboard to the next control on Tab; a user who gets to a chooser that
// way uses it with the arrows, until the mouse is used on it.
TEST(EditorFocus, AChooserReachedWithTabKeepsTheKeyboard)
{
    WindowRig rig;
    auto& keyBox = rig.editor().scaleFeelBar.keyBox;
    rig.tabTo(keyBox);

    rig.editor().sequenceView.selectedIndex = 1;
    EXPECT_TRUE(rig.press(key(Key::rightKey)));
    EXPECT_EQ(keyBox.getSelectedId(), 2);
    // The chooser tells of the change by a message of its own.
    EXPECT_TRUE(test::pumpUntil([&] { return rig.chords() == "C# A#m F# G#"; }));

    rig.click(rig.centreOf(keyBox));
    rig.closeMenu();
    EXPECT_TRUE(rig.editor().hasKeyboardFocus(false));
}

// Another window of the app takes the keyboard, as the window's options menu does when it is
// clicked: the framework's focus stays where it was until the editor's window hears that it lost
// the keyboard, and the window notes that place. A click in the prompt field later activates the
// window again: the framework gives the field the keyboard at once, and then handles the
// activation, which hands the keyboard back to the noted place. The field must keep it.
TEST(EditorFocus, AClickInAFieldOfAWindowThatWasNotActiveGivesTheFieldTheKeyboard)
{
    struct Case
    {
        const char* name;
        bool tabToKeyChooser;
    };
    for (const auto& c : {Case{"the editor had the keyboard", false},
                          Case{"a chooser reached with Tab had it", true}})
    {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        auto& prompt = rig.editor().promptBar.promptEditor;
        if (c.tabToKeyChooser)
            rig.tabTo(rig.editor().scaleFeelBar.keyBox);
        {
            juce::Component menu;
            menu.setBounds(1100, 40, 200, 100);
            menu.addToDesktop(juce::ComponentPeer::windowIsTemporary);
            menu.setVisible(true);
            menu.getPeer()->grabFocus();
            rig.harness.syncWithDesktop();
            ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
        }

        rig.harness.clickThroughDesktop(rig.centreOf(prompt));
        test::drainMessages();
        EXPECT_TRUE(prompt.hasKeyboardFocus(false));
        rig.press(typed('r'));
        EXPECT_EQ(prompt.getText(), "r");
        EXPECT_EQ(rig.chords(), "C Am F G");
    }
}

// The first click on a block selects it and brings up its step controls under the pointer: a
// second click there soon after is the second half of a double-click, not a press of a control.
TEST(EditorFocus, ADoubleClickOnABlockOpensTheChordEditorAndPressesNoControl)
{
    using Action = SequenceView::StepAction;
    struct Case
    {
        const char* name;
        Action control;
        bool selectedBefore;
        int clicks;
        int millisecondsBetween;
        bool opensEditor;
        std::string after;
    };
    const auto interval = juce::MouseEvent::getDoubleClickTimeout();
    const Case cases[] = {
        {"a double-click where Delete appears", Action::Delete, false, 2, 150, true, "C Am F G"},
        {"a double-click where Move later appears", Action::MoveLater, false, 2, interval - 1, true,
         "C Am F G"},
        {"two clicks further apart than a double-click", Action::Delete, false, 2, interval, false,
         "C F G"},
        {"a click on controls already shown", Action::Delete, true, 1, 0, false, "C F G"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        auto& view = rig.editor().sequenceView;
        int opened = 0;
        view.onEditStep = [&opened, edit = view.onEditStep](int index)
        {
            ++opened;
            edit(index);
        };
        // Where the control of step 1 shows once the step is selected.
        view.selectedIndex = 1;
        juce::Point<int> at;
        for (const auto& [action, bounds] : view.selectionControlsFor(1).actions)
            if (action == c.control)
                at =
                    boundsWithin(view, rig.editor()).getTopLeft() + bounds.getCentre().roundToInt();
        view.selectedIndex = c.selectedBefore ? 1 : -1;
        ASSERT_EQ(rig.editor().getComponentAt(at), &view);

        for (int click = 0; click < c.clicks; ++click)
        {
            rig.harness.clickThroughWindow(at);
            rig.harness.advanceClock(c.millisecondsBetween);
        }

        EXPECT_EQ(rig.editor().chordEditor.isVisible(), c.opensEditor);
        EXPECT_EQ(opened, c.opensEditor ? 1 : 0);
        EXPECT_EQ(rig.chords(), c.after);
    }
}

} // namespace
} // namespace lumvey
