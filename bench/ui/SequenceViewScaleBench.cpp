// The timeline at every progression length the program allows, from the typical 32 chords to the
// most a saved state holds: what the view does on the message thread while playing (a paint
// every 33 ms, zoomed out to the whole progression and zoomed in half-way along), for a sweep of
// the pointer across it and for a click on a block. The work should follow what is on screen, so
// every figure here should stay close to its figure at 32 steps.
#include "support/LargeProgressions.h"
#include "ui/LumveyLookAndFeel.h"
#include "ui/SequenceView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace lumvey;

constexpr int width = 984;
constexpr int height = 150;

// A pointer event at a point of the view, as the framework delivers it after hit-testing.
juce::MouseEvent pointerAt(juce::Component& view, juce::Point<int> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at.toFloat(),
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &view,
            &view,
            now,
            at.toFloat(),
            now,
            1,
            false};
}

enum class Zoom
{
    Out, // the whole progression fits
    In,  // the deepest zoom, scrolled half-way along
};

// The view as the editor shows a progression of the given length while it plays: the middle step
// selected and sounding under the playhead.
struct PlayingView
{
    PlayingView(int steps, Zoom zoom)
    {
        view.setLookAndFeel(&look);
        view.setBounds(0, 0, width, height);
        view.sequence = std::make_shared<const Sequence>(test::largeProgression(steps));
        const double middle = view.layoutTotalBeats() / 2.0;
        view.selectedIndex = steps / 2;
        view.isPlaying = true;
        view.playheadBeat = middle + 0.5;
        view.playheadStep = view.sequence->stepAtBeat(view.playheadBeat);
        if (zoom == Zoom::In)
        {
            view.zoomLevel = SequenceView::maxZoomLevel;
            view.scrollBeats = middle - view.visibleSpanBeats() / 2.0;
            view.clampScroll();
        }
    }
    ~PlayingView() { view.setLookAndFeel(nullptr); }

    void paint()
    {
        juce::Graphics g(image);
        view.paintEntireComponent(g, false);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    LumveyLookAndFeel look;
    SequenceView view;
    juce::Image image{juce::Image::ARGB, width, height, true, juce::SoftwareImageType()};
};

int stepsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

Zoom zoomOf(const benchmark::State& state)
{
    return state.range(1) == 0 ? Zoom::Out : Zoom::In;
}

// One frame of the playhead's animation.
void paintWhilePlaying(benchmark::State& state)
{
    PlayingView setup(stepsOf(state), zoomOf(state));
    for (auto _ : state)
    {
        setup.paint();
        benchmark::DoNotOptimize(setup.image.getPixelAt(500, 90));
    }
    state.counters["blocks"] = static_cast<double>(setup.view.blocksToPaint().size());
}

// The pointer crossing the whole band of blocks, one move a pixel (the figure is per move),
// then the frame that shows the last hover.
void pointerSweep(benchmark::State& state)
{
    PlayingView setup(stepsOf(state), zoomOf(state));
    auto& view = setup.view;
    for (auto _ : state)
    {
        for (int x = 16; x < width - 68; ++x)
            view.mouseMove(pointerAt(view, {x, 90}, {}));
        benchmark::DoNotOptimize(view.hoveredIndex);
    }
    state.SetItemsProcessed(state.iterations() * (width - 84));
}

// A click on a block, a press and its release, alternating between two blocks so that every
// click changes the selection.
void clickOnBlock(benchmark::State& state)
{
    PlayingView setup(stepsOf(state), zoomOf(state));
    auto& view = setup.view;
    const auto button = juce::ModifierKeys::leftButtonModifier;
    bool left = false;
    for (auto _ : state)
    {
        const juce::Point<int> at{left ? 300 : 600, 60};
        left = !left;
        view.mouseDown(pointerAt(view, at, button));
        view.mouseUp(pointerAt(view, at, {}));
        benchmark::DoNotOptimize(view.selectedIndex);
    }
}

void everyScale(benchmark::internal::Benchmark* benchmark)
{
    for (const auto& size : test::editorScale)
        for (const int zoom : {0, 1})
            benchmark->Args({size.steps, zoom});
    benchmark->ArgNames({"steps", "zoomedIn"})->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(paintWhilePlaying)->Apply(everyScale);
BENCHMARK(pointerSweep)->Apply(everyScale);
BENCHMARK(clickOnBlock)->Apply(everyScale);
