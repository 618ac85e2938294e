// What the editor costs the message thread when the progression changes, at the lengths the
// editor is measured at (32 steps, and the longest progressions of 64-beat, 16-beat and one-beat
// chords): a progression published (the processor checks and hands it over, and the editor's
// refresh runs), and Ctrl+D on the selected step (the duplicate, its check, its undo step and
// the refresh), alone and with the whole editor painted afterwards. The duplicate starts one step
// short of the length, where it is accepted; at the length itself it is refused.
#include "../plugin/BenchmarkHome.h"
#include "../plugin/EditorScale.h"
#include "core/SequenceTimeline.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

using namespace lumvey;

// A processor in the benchmark's home folder with its editor at the default size.
struct EditorSetup
{
    EditorSetup()
    {
        processor.editorFactory = &createLumveyEditor;
        editor.reset(dynamic_cast<LumveyEditor*>(processor.createEditorIfNeeded()));
        editor->setSize(1000, 720);
    }

    ~EditorSetup()
    {
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    // Publishes the progression with the middle step selected, as after a click on it.
    void show(const Sequence& sequence)
    {
        processor.setSequence(sequence, false);
        editor->selectStep(static_cast<int>(sequence.steps.size()) / 2);
    }

    // Ctrl+D, as the key reaches the editor.
    bool duplicateSelected()
    {
        const auto before = processor.currentSequence();
        editor->keyPressed(juce::KeyPress('d', juce::ModifierKeys::commandModifier, 'd'));
        return processor.currentSequence() != before;
    }

    void paint()
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(500, 400));
    }

    juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    std::unique_ptr<LumveyEditor> editor;
    juce::Image image{juce::Image::ARGB, 1000, 720, true, juce::SoftwareImageType()};
};

// A new progression published: the check, the hand-over to the player and the editor's refresh.
void refreshAfterPublishing(benchmark::State& state)
{
    EditorSetup setup;
    const auto sequence = test::largeProgression(bench::stepsOf(state));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = sequence;
        state.ResumeTiming();
        if (!setup.processor.setSequence(std::move(copy), false))
            state.SkipWithError("the progression was refused");
    }
}

void duplicate(benchmark::State& state, bool paint)
{
    EditorSetup setup;
    const auto sequence = bench::oneShortOf(bench::stepsOf(state));
    for (auto _ : state)
    {
        state.PauseTiming();
        setup.show(sequence);
        if (paint)
            setup.paint();
        state.ResumeTiming();
        if (!setup.duplicateSelected())
            state.SkipWithError("the duplicate was refused");
        if (paint)
            setup.paint();
    }
}

// Ctrl+D: the duplicate with the editor's refresh.
void duplicateAndRefresh(benchmark::State& state)
{
    duplicate(state, false);
}

// The same, and the whole editor painted with the new progression.
void duplicateRefreshAndRepaint(benchmark::State& state)
{
    duplicate(state, true);
}

// Ctrl+D at the length itself: refused, so nothing is published or refreshed.
void refusedDuplicate(benchmark::State& state)
{
    EditorSetup setup;
    setup.show(test::largeProgression(bench::stepsOf(state)));
    for (auto _ : state)
        if (setup.duplicateSelected())
            state.SkipWithError("the duplicate was accepted");
}

// One frame while the transport plays, with the playhead in the middle of the progression and a
// new chord sounding: the display timer's tick, and the timeline and keyboard it has repainted.
void playingFrame(benchmark::State& state)
{
    EditorSetup setup;
    const auto sequence = test::largeProgression(bench::stepsOf(state));
    setup.show(sequence);
    setup.processor.playing = true;
    auto& player = setup.processor.player;
    const double middle = sequence.totalBeats() / 2;
    juce::Image timelineImage(juce::Image::ARGB, setup.editor->sequenceView.getWidth(),
                              setup.editor->sequenceView.getHeight(), true,
                              juce::SoftwareImageType());
    juce::Image keyboard(juce::Image::ARGB, setup.editor->keyboardPanel.getWidth(),
                         setup.editor->keyboardPanel.getHeight(), true, juce::SoftwareImageType());
    // Where the audio thread has the playhead, frame after frame.
    const auto timeline = timelineOf(sequence);
    std::vector<std::pair<double, int>> playheads;
    for (int i = 0; i < 64; ++i)
        playheads.emplace_back(middle + i * 0.125, stepAtBeat(timeline, middle + i * 0.125));
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        const auto [beat, step] = playheads[static_cast<std::size_t>(frame) % playheads.size()];
        player.playheadBeat = beat;
        player.currentStep = step;
        player.uiHeldNotes = {48 + frame % 12, 60 + frame % 12};
        ((juce::Timer&)*setup.editor).timerCallback();
        juce::Graphics onTimeline(timelineImage);
        setup.editor->sequenceView.paintEntireComponent(onTimeline, false);
        juce::Graphics onKeyboard(keyboard);
        setup.editor->keyboardPanel.paintEntireComponent(onKeyboard, false);
    }
}

BENCHMARK(refreshAfterPublishing)->Apply(bench::editorScale);
BENCHMARK(duplicateAndRefresh)->Apply(bench::editorScale);
BENCHMARK(duplicateRefreshAndRepaint)->Apply(bench::editorScale);
BENCHMARK(refusedDuplicate)->Apply(bench::longestProgressions);
BENCHMARK(playingFrame)->Apply(bench::editorScale);

} // namespace

int main(int argc, char** argv)
{
    return lumvey::bench::runInTemporaryHome(argc, argv);
}
