#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"
#include "ui/LumveyLookAndFeel.h"
#include "ui/SequenceView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// 32 steps as the editor shows them while playing: chords in and out of key, two rests, one
// hand-edited chord, a selected step and a loop region.
std::shared_ptr<const lumvey::Sequence> thirtyTwoSteps()
{
    const lumvey::Key key{9, lumvey::Mode::Minor};
    const char* symbols[] = {"Am7", "Fmaj7", "C", "G", "Dm7", "Eb7", "E7", "Am"};
    auto sequence = std::make_shared<lumvey::Sequence>();
    sequence->key = key;
    sequence->steps.reserve(32); // `previous` points into it
    const lumvey::Voicing* previous = nullptr;
    for (int i = 0; i < 32; ++i)
    {
        lumvey::Step step;
        step.duration = lumvey::Beats{i % 3 == 0 ? 384 : 192};
        if (i % 11 != 10)
        {
            step.chord = lumvey::parseUserChord(symbols[i % 8], key);
            step.notes = lumvey::voiceChord(*step.chord, previous, {});
        }
        sequence->steps.push_back(step);
        previous = sequence->steps.back().chord ? &sequence->steps.back().notes : nullptr;
    }
    sequence->steps[4].editedNotes =
        std::vector<lumvey::EditedNote>{{50, 0, 96}, {57, 96, 96}, {62, 192, 192}};
    sequence->loopStart = 2;
    sequence->loopEnd = 30;
    return sequence;
}

struct PaintSetup
{
    PaintSetup()
    {
        view.setLookAndFeel(&look);
        view.setBounds(0, 0, 984, 150);
        view.sequence = thirtyTwoSteps();
        view.selectedIndex = 12;
        view.isPlaying = true;
        view.playheadBeat = 41.3;
        view.playheadStep = view.sequence->stepAtBeat(view.playheadBeat);
    }
    ~PaintSetup() { view.setLookAndFeel(nullptr); }

    juce::ScopedJuceInitialiser_GUI juce;
    lumvey::LumveyLookAndFeel look;
    lumvey::SequenceView view;
    juce::Image image{juce::Image::ARGB, 984, 150, true, juce::SoftwareImageType()};
};

void paintTimeline(benchmark::State& state, float fadeProgress)
{
    PaintSetup setup;
    setup.view.fadeProgress = fadeProgress;
    for (auto _ : state)
    {
        juce::Graphics g(setup.image);
        setup.view.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(setup.image.getPixelAt(500, 90));
    }
}

// What the view repaints every 33 ms while the transport runs.
void paintPlaying(benchmark::State& state)
{
    paintTimeline(state, 1.0f);
}

// Halfway through the fade-in of a new progression: every block on its own transparency layer.
void paintFading(benchmark::State& state)
{
    paintTimeline(state, 0.5f);
}

} // namespace

BENCHMARK(paintPlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(paintFading)->Unit(benchmark::kMicrosecond);
