#include "plugin/PluginProcessor.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <string>

// Where keys and clicks go in the standalone app's editor, with gestures delivered through a real
// window the way the desktop delivers them: the framework picks the component under the pointer,
// moves the keyboard focus on a press, counts double-clicks by the events' times and sends keys
// to the focused component first.

namespace lumvey
{
namespace
{

using test::boundsWithin;

// The standalone app's editor on the desktop, holding C Am F G; the editor has the keyboard.
struct WindowRig
{
    WindowRig() : fixture(true)
    {
        harness.mount(editor(), 1000, 720);
        processor().setSequence(test::fourChords(), false);
        harness.showOnDesktop();
        harness.setClock(juce::Time(2'000'000'000'000));
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    std::string chords() { return test::chordNames(*processor().currentSequence()); }

    test::EditorFixture fixture;
    test::ComponentHarness harness;
};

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
