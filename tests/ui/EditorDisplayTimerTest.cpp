/*
 * Tests that one tick of the editor's display timer copies the processor's state into the editor's
 * views. Transport flags go to the play button and the timeline, and the tempo parameter or the
 * host's tempo goes to the tempo control. The playing-style parameters go to the chord editor and
 * the timeline, and the notes the player publishes under its spin lock go to the keyboard. Each
 * case builds a fresh TimerRig, sets processor fields or parameters directly, calls tick() and
 * then reads the views' fields, so the state must be set before the tick that is checked.
 */
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterValues.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumvey
{
namespace
{

using lumvey::test::chord;
using lumvey::test::chordStep;
using lumvey::test::sequenceOf;

// The editor's processor and editor in a plug-in host, the processor's state set by hand as the
// audio thread and the handlers would leave it, and one tick of the display timer at a time.
struct TimerRig
{
    TimerRig()
    {
        harness.mount(editor(), 1000, 720);
        // Three chord steps, so the playhead step 2 set in the transport test falls on the last of
        // them.
        processor().setSequence(
            sequenceOf({chordStep(chord(0)), chordStep(chord(5)), chordStep(chord(7))}), false);
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }

    // The timer's base is private to the editor; the framework reaches it through the base.
    void tick() { ((juce::Timer&)editor()).timerCallback(); }

    // Takes the plain value, such as 96 for bpm or 0 and 1 for the switches, and leaves converting
    // it for the parameter to setPlainValue.
    void set(const char* id, float plainValue)
    {
        test::setPlainValue(processor().parameters, id, plainValue);
    }

    // Holds the same lock the audio thread takes while publishing, so the notes are written as the
    // player would write them.
    void publishSoundingNotes(std::vector<int> notes)
    {
        const juce::SpinLock::ScopedLockType lock(processor().player.uiLock);
        processor().player.uiHeldNotes = std::move(notes);
    }

    // Members are destroyed in reverse order, so the harness is torn down before the fixture
    // deletes the editor it mounted.
    test::EditorFixture fixture;
    test::ComponentHarness harness;
};

TEST(EditorDisplayTimer, PlayButtonTimelineAndPlayheadFollowTheTransport)
{
    struct Case
    {
        const char* name;
        bool playing, paused, hostPlaying;
        const char* buttonText;
        bool viewPlaying;
    };
    // In the host case the button still reads Play while the view plays: the button follows only
    // the processor's own playing flag, and the view also follows the host.
    const Case cases[] = {
        {"stopped", false, false, false, "Play", false},
        {"playing", true, false, false, "Pause", true},
        {"paused", false, true, false, "Play", false},
        {"the host plays", false, false, true, "Play", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimerRig rig;
        auto& processor = rig.processor();
        processor.playing = c.playing;
        processor.paused = c.paused;
        processor.hostPlaying = c.hostPlaying;
        // Values other than the defaults, so the checks prove the tick copied them.
        processor.player.currentStep = 2;
        processor.player.playheadBeat = 9.25;
        rig.tick();

        const auto& view = rig.editor().sequenceView;
        EXPECT_EQ(rig.editor().transportBar.playButton.getButtonText(), c.buttonText);
        EXPECT_EQ(view.isPlaying, c.viewPlaying);
        EXPECT_EQ(view.isPaused, c.paused);
        EXPECT_EQ(view.playheadStep, 2);
        EXPECT_DOUBLE_EQ(view.playheadBeat, 9.25);
    }
}

// Counts the repaints a component asks for: the framework tells a component's cached image of
// every area that needs painting again, before any window paints it.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    // Each invalidation request adds one, and returning true tells the framework that the image
    // handled it.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}

    int count = 0;
};

TEST(EditorDisplayTimer, TimelineIsRepaintedWhenPlayingStopsOrPauseChanges)
{
    struct Case
    {
        const char* name;
        bool playingBefore, pausedBefore, playingAfter, pausedAfter, repainted;
    };
    const Case cases[] = {
        {"stop (Space while playing)", true, false, false, false, true},
        {"pause", true, false, false, true, true},
        {"resume from pause", false, true, true, false, true},
        {"still stopped", false, false, false, false, false},
        // While playing the timeline repaints itself on its own timer.
        {"start", false, false, true, false, false},
        {"still playing", true, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimerRig rig;
        auto& view = rig.editor().sequenceView;
        rig.processor().playing = c.playingBefore;
        rig.processor().paused = c.pausedBefore;
        // The first tick records the before state, so the second tick sees only the change under
        // test.
        rig.tick();

        // The view takes ownership; it is removed with nullptr before the rig is destroyed.
        auto* counter = new RepaintCounter; // owned by the view
        view.setCachedComponentImage(counter);
        counter->count = 0; // installing it asks for one
        rig.processor().playing = c.playingAfter;
        rig.processor().paused = c.pausedAfter;
        rig.tick();
        // Only whether any repaint was asked for counts, not how many.
        EXPECT_EQ(counter->count > 0, c.repainted);
        view.setCachedComponentImage(nullptr);
    }
}

TEST(EditorDisplayTimer, TempoShowsTheHostsWhileFollowingIt)
{
    TimerRig rig;
    auto& transport = rig.editor().transportBar;
    rig.set("followHost", 0.0f);
    rig.set("bpm", 96.0f);
    rig.tick();
    EXPECT_EQ(transport.tempoLabel.getText(), "TEMPO");
    EXPECT_TRUE(transport.tempoSlider.isEnabled());
    EXPECT_DOUBLE_EQ(transport.tempoSlider.getValue(), 96.0);

    // The host tempo is set first, so the first tick with following on already shows 128.
    rig.processor().hostBpm = 128.0;
    rig.set("followHost", 1.0f);
    rig.tick();
    EXPECT_EQ(transport.tempoLabel.getText(), "HOST TEMPO");
    EXPECT_FALSE(transport.tempoSlider.isEnabled());
    EXPECT_DOUBLE_EQ(transport.tempoSlider.getValue(), 128.0);

    rig.processor().hostBpm = 140.0;
    rig.tick();
    EXPECT_DOUBLE_EQ(transport.tempoSlider.getValue(), 140.0);
    // The slider shows 140 while the parameter keeps the 96 set by hand.
    EXPECT_EQ(rig.processor().parameters.getRawParameterValue("bpm")->load(), 96.0f)
        << "showing the host's tempo must not write the tempo parameter";

    rig.set("followHost", 0.0f);
    rig.tick();
    EXPECT_EQ(transport.tempoLabel.getText(), "TEMPO");
    EXPECT_TRUE(transport.tempoSlider.isEnabled());
    EXPECT_DOUBLE_EQ(transport.tempoSlider.getValue(), 96.0);
}

TEST(EditorDisplayTimer, ExplorerSeesTheHostPlayingOnlyWhileFollowingIt)
{
    struct Case
    {
        bool follow, hostPlaying, expected;
    };
    // Of the four combinations, only following on with the host playing gives true.
    for (const auto c : {Case{false, false, false}, Case{false, true, false},
                         Case{true, false, false}, Case{true, true, true}})
    {
        SCOPED_TRACE(juce::String("follow ") + (c.follow ? "on" : "off") + ", host " +
                     (c.hostPlaying ? "playing" : "stopped"));
        TimerRig rig;
        rig.set("followHost", c.follow ? 1.0f : 0.0f);
        rig.processor().hostPlaying = c.hostPlaying;
        rig.tick();
        EXPECT_EQ(rig.editor().chordEditor.explorer.hostPlaying, c.expected);
    }
}

TEST(EditorDisplayTimer, PlayingStyleReachesTheChordEditorAndTheTimeline)
{
    TimerRig rig;
    auto& editor = rig.editor();
    rig.tick();
    EXPECT_FALSE(editor.chordEditor.arpActive);
    EXPECT_FALSE(editor.sequenceView.bassOnlyMode);

    rig.set("arpMode", 1.0f);
    rig.set("bassOnly", 1.0f);
    rig.tick();
    EXPECT_TRUE(editor.chordEditor.arpActive);
    EXPECT_TRUE(editor.sequenceView.bassOnlyMode);

    // With the chord editor open its hint follows the arpeggiator at the next tick.
    editor.chordEditor.sequence = rig.processor().currentSequence();
    editor.chordEditor.stepIndex = 0;
    editor.chordEditor.setVisible(true);
    editor.chordEditor.refresh(true);
    const auto arpHint = editor.chordEditor.hintLabel.getText();
    rig.set("arpMode", 0.0f);
    rig.tick();
    EXPECT_FALSE(editor.chordEditor.arpActive);
    // Only checks that the hint changed, not its wording.
    EXPECT_NE(editor.chordEditor.hintLabel.getText(), arpHint);
}

TEST(EditorDisplayTimer, SoundingNotesReachTheKeyboardAndABusyListKeepsThemLit)
{
    TimerRig rig;
    auto& editor = rig.editor();
    rig.publishSoundingNotes({48, 52, 55});
    rig.tick();
    EXPECT_EQ(editor.keyboardPanel.soundingNotes, (std::vector<int>{48, 52, 55}));

    {
        // The audio thread is publishing: the timer must neither wait nor blank the keyboard.
        const juce::SpinLock::ScopedLockType busy(rig.processor().player.uiLock);
        rig.processor().player.uiHeldNotes = {60};
        rig.tick();
        EXPECT_EQ(editor.keyboardPanel.soundingNotes, (std::vector<int>{48, 52, 55}));
    }
    // Once the scope releases the lock, the next tick picks up the note published while it was
    // held.
    rig.tick();
    EXPECT_EQ(editor.keyboardPanel.soundingNotes, (std::vector<int>{60}));

    // An empty published list must clear the keyboard, unlike a busy lock, which leaves the old
    // notes lit.
    rig.publishSoundingNotes({});
    rig.tick();
    EXPECT_TRUE(editor.keyboardPanel.soundingNotes.empty());
}

} // namespace
} // namespace lumvey
