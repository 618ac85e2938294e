#pragma once

// The timeline's picture worked out from its formulas alone: where the blocks are drawn, which
// beat each pixel shows and what a gesture's rules make of a pointer position there. Tests hold
// the view's answers to the pointer against it, so that what the pointer does follows what is
// drawn, whatever the view does inside to get there.
//
// The formulas: content width cw = width - 84; pixels per beat ppb = 1.55^zoom x cw / total beats,
// in single precision; x(beat) = 16 + (beat - scroll) x ppb; block i = (x(start), 40,
// max(length x ppb - 4, 10), height - 48), drawn in index order and clipped to the content. A block
// shows in every pixel it covers any part of.

#include "core/Sequence.h"
#include "core/SequenceBounds.h"
#include "ui/SequenceView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumvey::test
{

// Whether a rectangle covers any part of the pixel whose top left corner is p.
inline bool coversPixel(juce::Rectangle<float> r, juce::Point<int> p)
{
    const auto x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    return r.getX() < x + 1.0f && r.getRight() > x && r.getY() < y + 1.0f && r.getBottom() > y &&
           !r.isEmpty();
}

class DrawnTimeline
{
public:
    DrawnTimeline(const Sequence& sequence, int width, int height, int zoomLevel,
                  double scrollBeats)
        : contentWidth(std::max(width - 84, 0)),
          blockHeight(static_cast<float>(std::max(height - 48, 0))), scroll(scrollBeats),
          beatsPerBar(sequence.timeSignature.beatsPerBar())
    {
        // Each step where the progression's own timing puts it.
        auto timed = sequence;
        materialiseStepStarts(timed);
        for (const Step& step : timed.steps)
        {
            starts.push_back(step.start->beats());
            lengths.push_back(step.duration.beats());
            totalBeats = std::max(totalBeats, starts.back() + lengths.back());
        }
        pixelsPerBeat = std::pow(1.55f, static_cast<float>(zoomLevel)) *
                        static_cast<float>(contentWidth) /
                        static_cast<float>(std::max(totalBeats, 0.001));
    }

    // The picture the view shows now (no drag under way).
    static DrawnTimeline of(const SequenceView& view)
    {
        return {*view.sequence, view.getWidth(), view.getHeight(), view.zoomLevel,
                view.scrollBeats};
    }

    float x(double beat) const
    {
        return static_cast<float>(16 + (beat - scroll) * static_cast<double>(pixelsPerBeat));
    }

    // The beat drawn at a pixel position: x(beat) turned round.
    double beatAt(float pixel) const
    {
        return scroll + (static_cast<double>(pixel) - 16.0) / static_cast<double>(pixelsPerBeat);
    }

    int count() const { return static_cast<int>(starts.size()); }

    juce::Rectangle<float> block(int i) const
    {
        const auto index = static_cast<std::size_t>(i);
        return {x(starts[index]), 40.0f,
                std::max(static_cast<float>(lengths[index] * pixelsPerBeat) - 4.0f, 10.0f),
                blockHeight};
    }

    bool isDrawnAt(juce::Point<int> p) const
    {
        return p.x >= 16 && p.x < 16 + contentWidth && p.y >= 40 &&
               static_cast<float>(p.y) < 40.0f + blockHeight;
    }

    // The block drawn in a pixel: of those whose rectangles cover any of it, the one drawn last;
    // -1 where none is drawn.
    int blockAt(juce::Point<int> p) const
    {
        if (!isDrawnAt(p))
            return -1;
        for (int i = count() - 1; i >= 0; --i)
            if (coversPixel(block(i), p))
                return i;
        return -1;
    }

    // How many blocks are drawn over one another in a pixel.
    int blocksAt(juce::Point<int> p) const
    {
        int under = 0;
        for (int i = 0; i < count(); ++i)
            under += isDrawnAt(p) && coversPixel(block(i), p) ? 1 : 0;
        return under;
    }

    // The right-hand strip of a block that takes a resize: clamp(width / 2, 8, 16) wide, from the
    // integer part of its left edge.
    bool isOnResizeHandle(int i, juce::Point<int> p) const
    {
        const auto b = block(i);
        const float zone = std::clamp(b.getWidth() / 2.0f, 8.0f, 16.0f);
        return coversPixel(b, p) && static_cast<float>(p.x) >= std::trunc(b.getRight() - zone);
    }

    // The unit drags snap to, from the pixels a beat is drawn over.
    double snapUnit() const
    {
        if (pixelsPerBeat >= 96.0f)
            return 0.25;
        if (pixelsPerBeat >= 48.0f)
            return 0.5;
        if (pixelsPerBeat >= 24.0f)
            return 1.0;
        return beatsPerBar;
    }

    double snap(double beats) const { return std::round(beats / snapUnit()) * snapUnit(); }

    static std::int32_t ticks(double beats)
    {
        return static_cast<std::int32_t>(std::trunc(beats * ticksPerBeat + 0.5));
    }

    // The length a resize drag of step i gives, pressed at `from` and released at `to`: the step's
    // end follows the pointer at the distance it had at the press, the length snapped, no further
    // than the next later start, 64 beats at most, a snap unit at least.
    std::int32_t resizedTicks(int i, float from, float to) const
    {
        const double start = starts[static_cast<std::size_t>(i)];
        const double heldAt = beatAt(from) - (start + lengths[static_cast<std::size_t>(i)]);
        double longest = 64.0;
        for (int j = 0; j < count(); ++j)
            if (j != i && starts[static_cast<std::size_t>(j)] > start)
                longest = std::min(longest, starts[static_cast<std::size_t>(j)] - start);
        longest = std::max(longest, 0.25);
        return ticks(std::min(std::max(snap(beatAt(to) - heldAt - start), snapUnit()), longest));
    }

    // The start a move drag of step i gives, pressed at `from` and released at `to`: the beat under
    // the pointer less where it took hold of the step, snapped, from 0 up to the latest start a
    // step may have, and pushed past each step it would overlap (walking the others in index
    // order up to the first that starts after it ends).
    std::int32_t movedTicks(int i, float from, float to) const
    {
        const auto index = static_cast<std::size_t>(i);
        const double heldAt = beatAt(from) - ticks(starts[index]) / double{ticksPerBeat};
        const double latest = static_cast<double>(bounds::latestStartTicks) / ticksPerBeat;
        double target = std::clamp(snap(beatAt(to) - heldAt), 0.0, latest);
        for (int j = 0; j < count(); ++j)
        {
            if (j == i)
                continue;
            const auto other = static_cast<std::size_t>(j);
            if (starts[other] >= target + lengths[index])
                break;
            target = std::max(starts[other] + lengths[other], target);
        }
        return ticks(target);
    }

    int contentWidth;
    float blockHeight;
    double scroll;
    double beatsPerBar;
    float pixelsPerBeat = 0.0f;
    double totalBeats = 0.0;
    std::vector<double> starts, lengths;
};

} // namespace lumvey::test
