/*
 * Paints the sequence view in layers, each drawn over the last: the panel background, then,
 * clipped to the ruler strip and block band, the ruler, the step blocks, the selected step's
 * floating panel, the drag label, the loop shading and the playhead. paint builds one PaintContext
 * per call, holding the key's note spelling, its scale and the fonts, and passes it to every
 * helper. paintBlocks walks blocksToPaint in index order. Blocks at exactly the minimum width come
 * from cached pictures, keyed by their look flags and sub-pixel phase, and are collected into a
 * stack. The stack is drawn out before any block painted directly, so the layering stays in index
 * order.
 */
#include "ui/SequenceView.h"

#include "core/Key.h"
#include "core/NoteRendering.h"
#include "core/StepChordEdits.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumvey
{

namespace
{
// Bar lines drawn closer than this run into a grey smear.
constexpr double minimumBarLineSpacing = 6.0;
// The room between one bar number and the next.
constexpr double barNumberGap = 8.0;
// A block drawn from a picture sits within an eighth of a pixel of its place.
constexpr float picturePhases = 8.0f;

// A bar's number starts a few pixels right of its line, on a whole pixel.
float numberLeft(float lineX)
{
    // The cast truncates, so a line at 40.7 puts its number at 43.
    return static_cast<float>(static_cast<int>(lineX) + 3);
}

juce::Rectangle<float> insetHalf(juce::Rectangle<float> r)
{
    // Each edge moves half a pixel inward, so a 1 px stroke centred on the outline stays inside r.
    // Width and height never go below zero.
    return {r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
            std::max(r.getHeight() - 1.0f, 0.0f)};
}

// A vertical line of the given thickness, as the framework would stroke it, but without building
// a path: the grid and the playhead are drawn on every frame while playing.
void verticalLine(juce::Graphics& g, float x, float top, float bottom, float thickness)
{
    // The line is centred on x: a thickness of 1.6 at x = 100 fills 99.2 to 100.8.
    g.fillRect(juce::Rectangle<float>{x - thickness / 2.0f, top, thickness, bottom - top});
}

// The steps from fadeFromStep on fade in one after another, each over 55 % of the animation.
float fadeOpacity(int index, int fadeFromStep, float fadeProgress, int stepCount)
{
    // Step from + n starts fading at progress 0.45 * n / (fading - 1), so the last one starts at
    // 0.45 and ends exactly at 1. For example, with 4 fading steps, the last one at progress 0.725
    // has t = 0.5, which gives 0.5.
    const int fading = stepCount - fadeFromStep;
    // Fewer than two fading steps are drawn fully opaque. This also keeps fading - 1 from being
    // zero in the division.
    if (index < fadeFromStep || fadeProgress >= 1.0f || fading < 2)
        return 1.0f;
    const float t = std::clamp((fadeProgress - 0.45f / static_cast<float>(fading - 1) *
                                                   static_cast<float>(index - fadeFromStep)) /
                                   0.55f,
                               0.0f, 1.0f);
    // Smoothstep, so each fade eases in and out instead of changing at a constant rate.
    return t * t * (3.0f - 2.0f * t);
}

juce::String noteNames(const std::vector<int>& notes, bool preferFlats)
{
    juce::String names;
    for (const int note : notes)
    {
        // Names are separated by single spaces, with none before the first.
        if (names.isNotEmpty())
            names << ' ';
        names << midiNoteName(note, preferFlats);
    }
    return names;
}
} // namespace

struct SequenceView::PaintContext
{
    // Worked out once per paint: whether notes are spelled with flats, and the scale's pitch
    // classes for isInKey.
    explicit PaintContext(const Sequence& sequence)
        : preferFlats(keyPrefersFlats(sequence.key)), scale(scalePitchClasses(sequence.key))
    {
    }

    // Whether the step's chord has its root in the key's scale.
    bool isInKey(const Step& step) const
    {
        // A rest has no chord and is tested as pitch class 0.
        const int root = normalisePitchClass(step.chord ? step.chord->root : 0);
        return std::find(scale.begin(), scale.end(), root) != scale.end();
    }

    bool preferFlats;
    std::vector<int> scale;
    // The label font is the ruler's own, so ruler numbers and block labels measure the same.
    juce::Font label = rulerFont();
    juce::Font numeral = theme::fonts::sansSerif(10.5f, true, 0.1f);
    juce::Font symbol = theme::fonts::sansSerif(14.0f, true, 0.01f);
    juce::Font button = theme::fonts::sansSerif(10.5f, true, 0.11f);
};

void SequenceView::paint(juce::Graphics& g)
{
    const Palette& palette = theme::palette();
    g.setColour(palette.panel);
    // Drawn before the clip is narrowed, so the background fills the whole component.
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);

    if (!hasSteps())
    {
        // The empty view shows only a hint, whose wording depends on internalComposeMode.
        g.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
        g.setColour(palette.textMuted);
        g.drawText(internalComposeMode
                       ? "No progression yet. Pick a preset and a scale above, then press Generate."
                       : "No progression yet. Describe one above and press Generate.",
                   getLocalBounds(), juce::Justification::centred);
        return;
    }

    const int cw = contentWidth();
    const float blockH = static_cast<float>(std::max(getHeight() - 48, 0));

    const PaintContext context(*sequence);
    // Restores the full clip when paint returns, after all the layers below have drawn.
    juce::Graphics::ScopedSaveState saved(g);
    // The clip covers the content width from the ruler's top down to the bottom of the block band.
    // Anything drawn past either end of the axis is cut off.
    g.reduceClipRegion(16, 8, cw, 64 + static_cast<int>(blockH));
    g.setFont(context.label);

    paintRuler(g, context);

    paintBlocks(g, context);

    // The selected step's floating panel, over the blocks.
    const auto controls = selectionControlsFor(selectedIndex);
    // selectionControlsFor returns a panel only when the buttons did not fit inside the block.
    // Inline buttons are drawn by paintBlock instead.
    if (!controls.panel.isEmpty())
    {
        g.setColour(palette.surface);
        g.fillRoundedRectangle(controls.panel, 8.0f);
        g.setColour(palette.accentBlue);
        g.drawRoundedRectangle(insetHalf(controls.panel), 8.0f, 1.4f);
        if (!controls.editButton.isEmpty())
            drawEditButton(g, context, controls.editButton);
        for (const auto& [action, bounds] : controls.actions)
            drawActionButton(g, context, action, bounds, isActionEnabled(action, selectedIndex));
    }

    // Drawn after the panel, so the dragged block's outline and label sit over everything but the
    // loop shading and playhead.
    paintDragFeedback(g, context);

    // Outside the loop region the band is darkened.
    const double loopStart = layout().timeline.loopStartBeat;
    const double loopEnd = layout().timeline.loopEndBeat;
    // Shading is needed only where the loop leaves out part of the progression. It uses the same
    // 0.001 beat floor as the scale.
    if (loopStart > 0.0 || std::max(layoutTotalBeats(), 0.001) > loopEnd)
    {
        g.setColour(palette.background.withAlpha(static_cast<juce::uint8>(0x8C)));
        const float startX = beatToX(loopStart);
        const float endX = beatToX(loopEnd);
        // Each shaded part is clamped to zero width when its loop edge lies off that side of the
        // view.
        g.fillRect(
            juce::Rectangle<float>{axisLeft, blockTop, std::max(startX - axisLeft, 0.0f), blockH});
        g.fillRect(juce::Rectangle<float>{
            endX, blockTop, std::max(axisLeft + static_cast<float>(cw) - endX, 0.0f), blockH});
    }

    // The playhead also shows while paused, at reduced alpha, and only when it lies within the
    // content.
    if (isPlaying || isPaused)
    {
        const float x = beatToX(playheadBeat);
        if (x >= axisLeft && x <= axisLeft + static_cast<float>(cw))
        {
            g.setColour(isPaused && !isPlaying
                            ? palette.accent.withAlpha(static_cast<juce::uint8>(0x73))
                            : palette.accent);
            // The line runs from just under the ruler numbers to the band's bottom, with a 6 px
            // dot centred on it at the top.
            verticalLine(g, x, 36.0f, blockTop + blockH, 1.6f);
            g.fillEllipse(x - 3.0f, 33.0f, 6.0f, 6.0f);
        }
    }
}

std::vector<SequenceView::RulerMark> SequenceView::rulerMarks() const
{
    // One line per snap unit, bar lines brighter and numbered.
    std::vector<RulerMark> marks;
    // A view with no width has ppb 0, which the guard below turns into an empty ruler.
    const double ppb = pixelsPerBeat();
    const double unit = snapUnit();
    const double bar = sequence != nullptr ? sequence->timeSignature.beatsPerBar() : 4.0;
    if (!(ppb > 0.0) || !std::isfinite(unit) || !(unit > 0.0) || !std::isfinite(bar) ||
        !(bar > 0.0))
        return marks;
    // To the right-hand edge of the view, however many beats a pixel holds.
    const double scroll = shownScrollBeats();
    // One more unit past the right edge, so a line just outside the edge is still considered
    // before the loop stops.
    const double end = scroll + contentWidth() / ppb + unit;

    // Bar lines closer than a few pixels, and bar numbers closer than the widest of them, run
    // together: past that only every 2nd, 4th, 8th... bar keeps its line, and the same for its
    // number. Lines finer than a bar are always far enough apart.
    const auto everyPowerOfTwo = [](double spacing, double room)
    {
        // Doubles until the spacing times every reaches the room. For example, a spacing of 1.5 px
        // with a room of 6 gives 1, 2, 4. The cap at 2^40 stops near-zero spacings from looping
        // forever or overflowing.
        std::int64_t every = 1;
        while (spacing * static_cast<double>(every) < room && every < (std::int64_t{1} << 40))
            every *= 2;
        return every;
    };
    // With bars of 4 beats drawn at 0.5 px per beat, lines would be 2 px apart, so every 4th is
    // kept and lineStep is 16 beats.
    const std::int64_t linesEvery = everyPowerOfTwo(unit * ppb, minimumBarLineSpacing);
    const double lineStep = unit * static_cast<double>(linesEvery);
    const auto font = rulerFont();
    // The highest bar number the view can reach sets the room every number gets.
    const auto widestNumber = juce::String(static_cast<std::int64_t>(std::max(end, 0.0) / bar) + 1);
    const double numberRoom = font.getStringWidthFloat(widestNumber) + barNumberGap;
    const std::int64_t numbersEvery = everyPowerOfTwo(bar * ppb, numberRoom);
    // A number cut by either edge of the content would read as another bar's.
    const float contentLeft = axisLeft;
    const float contentRight = axisLeft + static_cast<float>(contentWidth());
    const auto showsWhole = [&](double beat, const juce::String& number)
    {
        const float left = numberLeft(beatToX(beat));
        return left >= contentLeft && left + font.getStringWidthFloat(number) <= contentRight;
    };

    // k counts multiples of lineStep, so each beat is k * lineStep rather than a running sum that
    // would drift. The first line is at or before the left edge.
    for (double k = std::floor(scroll / lineStep);; k += 1.0)
    {
        const double b = k * lineStep;
        if (b >= end)
            break;
        // Lines before beat 0 are skipped, allowing a small rounding margin.
        if (b < -0.001)
            continue;
        // A mark is a bar line when it is within a small tolerance of a multiple of the bar
        // length. The 1e-6 nudge catches values rounded to just under the multiple.
        RulerMark mark{b, b < 0.000001 || std::abs(std::fmod(b + 0.000001, bar)) < 0.0001, {}};
        // Only bars whose zero-based index is a multiple of numbersEvery are numbered. With every
        // 4th, that is bars 1, 5, 9, and so on.
        if (mark.isBar && std::llround(b / bar) % numbersEvery == 0)
        {
            auto number = juce::String(static_cast<std::int64_t>(b / bar) + 1);
            // The number is dropped, but the line is kept, when the text would cross a content
            // edge.
            if (showsWhole(b, number))
                mark.number = std::move(number);
        }
        marks.push_back(mark);
    }
    return marks;
}

juce::Font SequenceView::rulerFont()
{
    return theme::fonts::sansSerif(9.5f, true, 0.13f);
}

void SequenceView::paintRuler(juce::Graphics& g, const PaintContext& context)
{
    const Palette& palette = theme::palette();
    const float blockH = static_cast<float>(std::max(getHeight() - 48, 0));
    const juce::Colour barColour = palette.divider.brighter(0.15f);
    for (const auto& mark : rulerMarks())
    {
        const float x = beatToX(mark.beat);
        g.setColour(mark.isBar ? barColour : palette.divider);
        // Bar lines are 1 px and brighter. Finer lines are 0.6 px and use the plain divider
        // colour. Both span the block band.
        verticalLine(g, x, blockTop, blockTop + blockH, mark.isBar ? 1.0f : 0.6f);
        if (mark.number.isNotEmpty())
        {
            // Numbers of five digits and more are wider than their usual box.
            const int width = std::max(
                30,
                static_cast<int>(std::ceil(context.label.getStringWidthFloat(mark.number))) + 1);
            g.setColour(palette.textMuted);
            g.drawText(mark.number,
                       juce::Rectangle<int>{static_cast<int>(numberLeft(x)), 8, width, 28},
                       juce::Justification::centredLeft, false);
        }
    }
}

SequenceView::BlockLook SequenceView::lookOf(int index) const
{
    BlockLook look;
    look.block = blockBoundsFor(index);
    // Blocks that are not fading in get opacity 1.
    look.opacity =
        fadeOpacity(index, fadeFromStep, fadeProgress, static_cast<int>(sequence->steps.size()));
    look.sounding = isPlaying && index == playheadStep;
    look.selected = index == selectedIndex;
    look.hovered = index == hoveredIndex;
    const bool resizing = activeDragMode() == DragMode::Resize;
    // While any step is being resized, every block shows its handle. Only the dragged block, or
    // the one under the pointer's resize zone, lights it fully.
    look.handle = look.hovered || look.selected || resizing;
    look.handleActive =
        (pointer && isInResizeZone(look.block, *pointer)) || (resizing && draggedStep() == index);
    return look;
}

bool SequenceView::drawnFromPicture(int index, const BlockLook& look) const
{
    // Only blocks at exactly the minimum width share pictures. At that width the numeral and
    // symbol rows have no room and draw nothing. Edited notes, a drag, or paintsEveryBlock always
    // send a block to direct drawing.
    return !paintsEveryBlock && look.block.getWidth() == minimumBlockWidth &&
           look.block.getHeight() > 0.0f && look.opacity > 0.0f &&
           !sequence->steps[static_cast<size_t>(index)].editedNotes.has_value() &&
           index != draggedStep();
}

const RunPicture& SequenceView::blockPicture(const PaintContext& context, int index,
                                             const BlockLook& look, float scale, float phase)
{
    const Step& step = sequence->steps[static_cast<size_t>(index)];
    // The phase is stored in eighths. The seven look flags take bits 0 to 6 and the phase starts
    // at bit 8, so phase 0.375 adds 3 << 8.
    const int phaseStep = juce::roundToInt(phase * picturePhases);
    const int key = (step.chord ? 1 : 0) | (context.isInKey(step) ? 2 : 0) |
                    (look.sounding ? 4 : 0) | (look.selected ? 8 : 0) | (look.hovered ? 16 : 0) |
                    (look.handle ? 32 : 0) | (look.handleActive ? 64 : 0) | (phaseStep << 8);
    const float height = look.block.getHeight();
    const Palette& palette = theme::palette();
    // The cache holds pictures for one block height, one display scale and one set of palette
    // colours. A change to any of them clears every picture.
    const BlockPicturesFor wanted{height,
                                  scale,
                                  {palette.surface.getARGB(), palette.accent.getARGB(),
                                   palette.accentAmber.getARGB(), palette.accentBlue.getARGB(),
                                   palette.restBlock.getARGB(), palette.textMuted.getARGB()}};
    if (wanted != blockPicturesFor)
    {
        blockPictures.clear();
        blockPicturesFor = wanted;
    }
    // The map creates an empty entry on first use. Empty columns mean the picture has not been
    // rendered yet.
    auto& picture = blockPictures[key];
    if (picture.columns.empty())
    {
        // In the display's pixels, with a pixel of room around the block for its outline and one
        // more for the phase.
        const int margin = static_cast<int>(std::ceil(scale));
        juce::Image image(juce::Image::ARGB,
                          static_cast<int>(std::ceil(minimumBlockWidth * scale)) + 2 * margin + 1,
                          static_cast<int>(std::ceil(height * scale)) + 2 * margin, true,
                          juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            // The translation is applied after the scale, so the margin and phase are in display
            // pixels.
            g.addTransform(juce::AffineTransform::scale(scale).translated(
                static_cast<float>(margin) + static_cast<float>(phaseStep) / picturePhases,
                static_cast<float>(margin)));
            // Drawn at the origin and fully opaque. The block's real opacity is applied as the
            // stacked picture's alpha.
            auto drawn = look;
            drawn.block = {0.0f, 0.0f, minimumBlockWidth, height};
            drawn.opacity = 1.0f;
            paintBlock(g, context, index, drawn);
        }
        picture = runPictureOf(image);
    }
    return picture;
}

void SequenceView::paintBlocks(juce::Graphics& g, const PaintContext& context)
{
    // Blocks drawn from pictures are gathered into a stack, which is drawn whenever a block that
    // needs drawing of its own comes next, so that every block stays in index order. The stack
    // works in the display's pixels.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int margin = static_cast<int>(std::ceil(scale));
    std::vector<StackedPicture> stack;
    // The same region that paint clips to, converted to display pixels.
    const auto area =
        juce::Rectangle<float>{static_cast<float>(axisLeft), 8.0f,
                               static_cast<float>(contentWidth()),
                               static_cast<float>(64 + std::max(getHeight() - 48, 0))} *
        scale;
    const auto drawStack = [&]
    {
        paintStack(g, stack, area.getSmallestIntegerContainer(), scale, stackScratch);
        stack.clear();
    };
    // blocksToPaint is already culled to the view and sorted by index.
    for (const int i : blocksToPaint())
    {
        const auto look = lookOf(i);
        if (!drawnFromPicture(i, look))
        {
            drawStack();
            paintBlock(g, context, i, look);
            continue;
        }
        // Splits the display x into a whole column and a phase rounded to eighths. For example,
        // 100.95 rounds to a phase of 1, which carries into column 101 with phase 0.
        const float x = look.block.getX() * scale;
        const float left = std::floor(x);
        float phase = std::round((x - left) * picturePhases) / picturePhases;
        const int column = static_cast<int>(left) + (phase >= 1.0f ? 1 : 0);
        phase = phase >= 1.0f ? 0.0f : phase;
        // The same downward shift of up to 12 px that paintBlock gives a fading block, so a
        // picture lands where direct drawing would.
        const float lowered = (1.0f - look.opacity) * 12.0f;
        stack.push_back(
            {&blockPicture(context, i, look, scale, phase),
             {column - margin, juce::roundToInt((look.block.getY() + lowered) * scale) - margin},
             static_cast<juce::uint8>(juce::roundToInt(look.opacity * 255.0f))});
    }
    // Draws any pictures still gathered after the last block.
    drawStack();
}

void SequenceView::paintBlock(juce::Graphics& g, const PaintContext& context, int index,
                              const BlockLook& look)
{
    const Palette& palette = theme::palette();
    const Step& step = sequence->steps[static_cast<size_t>(index)];
    const float opacity = look.opacity;
    if (opacity <= 0.0f)
        return;

    const auto block = look.block;
    // A fading block rises 12 px into place as it appears. The handle below uses the unshifted
    // block.
    const auto r = block.translated(0.0f, (1.0f - opacity) * 12.0f);
    const bool sounding = look.sounding;
    const bool selected = look.selected;
    const bool hovered = look.hovered;
    // Needed for the inline buttons and for what paintChordText has to avoid.
    const auto controls = selectionControlsFor(index);

    // A fading block draws through a transparency layer the size of its own area only.
    juce::Graphics::ScopedSaveState saved(g);
    const bool layered = opacity < 1.0f;
    if (layered)
    {
        // The clip is kept to the block's two positions plus 2 px, so the transparency layer stays
        // small.
        g.reduceClipRegion(r.getUnion(block).getSmallestIntegerContainer().expanded(2));
        g.beginTransparencyLayer(opacity);
    }

    if (step.chord)
    {
        // In-key chords use the accent colour and chords outside the key use amber. The fill,
        // border, top strip and note miniature all follow this choice.
        const juce::Colour base = context.isInKey(step) ? palette.accent : palette.accentAmber;

        // Each state mixes more colour into the fill: hover first, then sounding, then selected.
        auto fill = palette.surface.interpolatedWith(base, hovered ? 0.2f : 0.16f);
        if (sounding)
            fill = fill.interpolatedWith(palette.accent, 0.34f);
        if (selected)
            fill = fill.interpolatedWith(palette.accentBlue, 0.22f);
        g.setColour(fill);
        g.fillRoundedRectangle(r, 5.0f);

        g.setColour(selected   ? palette.accentBlue
                    : sounding ? palette.accent
                               : base.withAlpha(static_cast<juce::uint8>(0x8C)));
        g.drawRoundedRectangle(insetHalf(r), 5.0f, selected ? 1.8f : sounding ? 1.4f : 1.0f);

        g.setColour(sounding ? palette.accent : base.withAlpha(static_cast<juce::uint8>(0xE6)));
        // A 3.5 px strip along the top, inset 5 px from each rounded corner.
        g.fillRoundedRectangle(
            {r.getX() + 5.0f, r.getY(), std::max(r.getWidth() - 10.0f, 0.0f), 3.5f}, 1.5f);
        if (selected)
        {
            g.setColour(palette.accentBlue);
            // Selection also adds a bar down the left edge.
            g.fillRoundedRectangle(
                {r.getX(), r.getY() + 5.0f, 3.5f, std::max(r.getHeight() - 10.0f, 0.0f)}, 1.5f);
        }

        paintChordText(g, context, step, index, r, sounding, base);
    }
    else
    {
        // A rest is a translucent block, stronger while it sounds, labelled REST in the button
        // font.
        g.setColour(palette.restBlock.withAlpha(static_cast<juce::uint8>(sounding ? 0x47 : 0x29)));
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(selected   ? palette.accentBlue
                    : sounding ? palette.accent.withAlpha(static_cast<juce::uint8>(0xB2))
                               : palette.restBlock.withAlpha(static_cast<juce::uint8>(0x80)));
        g.drawRoundedRectangle(insetHalf(r), 5.0f, selected ? 1.8f : 1.0f);
        g.setColour(selected ? palette.accentBlue : palette.restBlock);
        g.setFont(context.button);
        g.drawText("REST", r, juce::Justification::centred, false);
    }

    // Buttons are drawn here only when they sit inside the block. Panel buttons are drawn by paint
    // over all blocks.
    if (controls.panel.isEmpty())
        for (const auto& [action, bounds] : controls.actions)
            drawActionButton(g, context, action, bounds, isActionEnabled(action, index));

    if (look.handle)
    {
        g.setColour(look.handleActive
                        ? palette.accentBlue
                        : palette.accentBlue.withAlpha(static_cast<juce::uint8>(0x8C)));
        // The resize handle is an 8.8 px bar at the block's right edge.
        g.fillRoundedRectangle({block.getRight() - 8.8f, block.getY() + 4.0f, 8.8f,
                                std::max(block.getHeight() - 8.0f, 0.0f)},
                               2.0f);
    }

    if (layered)
        g.endTransparencyLayer();
}

void SequenceView::paintChordText(juce::Graphics& g, const PaintContext& context, const Step& step,
                                  int index, juce::Rectangle<float> r, bool sounding,
                                  juce::Colour base)
{
    const Palette& palette = theme::palette();
    const auto controls = selectionControlsFor(index);
    // The inline edit button is the only one the text has to make room for.
    const auto edit = controls.panel.isEmpty() ? controls.editButton : juce::Rectangle<float>{};

    // The text area is the block less 8 px on every side.
    const float W = std::max(r.getWidth() - 16.0f, 0.0f);
    const float H = std::max(r.getHeight() - 16.0f, 0.0f);
    float used = 0.0f;
    // The next text row of at most `height` px, below the rows drawn so far.
    const auto nextRow = [&](float height)
    {
        // A row gets its full height only while the area has room left. With H = 30, the numeral
        // row gets 14 and the symbol row 16 instead of 20. Later rows get zero.
        const float rowHeight = std::min(std::max(H - used, 0.0f), height);
        const juce::Rectangle<float> row{r.getX() + 8.0f, r.getY() + 8.0f + used, W, rowHeight};
        used += rowHeight;
        return row;
    };
    // Rows beside the inline edit button stop short of it.
    const auto cutAtEdit = [&edit](juce::Rectangle<float> row)
    {
        // Rows that start below the button keep their full width. The others end 4 px left of it,
        // and their width falls to zero if the button starts left of the row.
        if (edit.isEmpty() || edit.getBottom() <= row.getY())
            return row;
        const float right = edit.getX() - 4.0f;
        const float x = std::min(row.getX(), right);
        return row.withX(x).withWidth(right - x);
    };

    // A row with no room draws nothing: its text is not even spelled (a zoomed-out view holds
    // hundreds of blocks narrower than their margins).
    const auto numeralRow = cutAtEdit(nextRow(14.0f));
    if (!numeralRow.toNearestInt().isEmpty())
    {
        g.setFont(context.numeral);
        g.setColour(palette.textMuted);
        g.drawFittedText(juce::String(step.chord->roman), numeralRow.toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);
    }

    const auto symbolRow = cutAtEdit(nextRow(20.0f));
    if (!symbolRow.toNearestInt().isEmpty())
    {
        g.setFont(context.symbol);
        g.setColour(palette.text);
        g.drawFittedText(juce::String(step.chord->symbol(context.preferFlats)),
                         symbolRow.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
    }
    // Where the miniature of edited notes may start, moved down if a third row is drawn.
    float lastRowBottom = symbolRow.getBottom();

    if (!edit.isEmpty())
        drawEditButton(g, context, edit);

    // The note-name row appears only in blocks taller than 74 px.
    if (r.getHeight() > 74.0f)
    {
        auto row = nextRow(14.0f);
        lastRowBottom = row.getBottom();
        if (hasCustomVoicing(*sequence, index))
        {
            // The mark of a hand-voiced chord: a 6 px dot, then a 5 px gap.
            const float dot = std::min(W, 6.0f);
            g.setColour(palette.accentAmber);
            g.fillEllipse(row.getX() + (dot - 6.0f) / 2.0f,
                          row.getY() + (row.getHeight() - 6.0f) / 2.0f, 6.0f, 6.0f);
            // Removes the dot and gap, but never more than W. With W = 8 that is 6 + 2.
            row.removeFromLeft(dot + std::min(W - dot, 5.0f));
        }
        const auto& font = context.label;
        g.setFont(font);
        auto colour = palette.textSecondary;
        // In bass-only mode the bass note leads in full colour, and the chord's note names after
        // it are dimmed.
        if (bassOnlyMode && row.getWidth() > 0.0f)
        {
            const juce::String bass(midiNoteName(bassOnlyNote(step), context.preferFlats));
            const float boxWidth = std::min(font.getStringWidthFloat(bass) + 6.0f, row.getWidth());
            g.setColour(palette.text);
            g.drawText(bass, row.removeFromLeft(boxWidth).toNearestInt(),
                       juce::Justification::centredLeft, false);
            colour = palette.textMuted.withAlpha(static_cast<juce::uint8>(0x80));
        }
        g.setColour(colour);
        // Passing true here shortens the note names with an ellipsis when they do not fit.
        if (!row.toNearestInt().isEmpty())
            g.drawText(noteNames(step.notes.notes, context.preferFlats), row.toNearestInt(),
                       juce::Justification::centredLeft, true);
    }

    // A miniature of the hand-edited notes: pitches 36..96 from the bottom to the top.
    if (!step.editedNotes || step.editedNotes->empty())
        return;
    // The miniature sits 4 px under the last row. It ends 6 px above the inline buttons, or 8 px
    // above the block's bottom when there are none.
    const float top = lastRowBottom + 4.0f;
    const float bottom = controls.actions.empty() ? r.getBottom() - 8.0f
                                                  : controls.actions.front().second.getY() - 6.0f;
    const float mh = std::max(bottom - top, 0.0f);
    // It needs more than 24 px of height, or it is not drawn.
    if (mh <= 24.0f)
        return;

    // The length is at least one tick, so the fractions below never divide by zero.
    const float length = static_cast<float>(std::max(step.duration.ticks, 1));
    g.setColour(bassOnlyMode ? palette.textMuted.withAlpha(static_cast<juce::uint8>(0x66))
                             : base.withAlpha(static_cast<juce::uint8>(sounding ? 0xF2 : 0xB8)));
    for (const EditedNote& note : *step.editedNotes)
    {
        // Both ends are clamped to the step's end. Notes starting at or after it give start >= end
        // and are skipped.
        const float start = std::min(static_cast<float>(note.offset) / length, 1.0f);
        const float end = std::min(static_cast<float>(note.offset + note.length) / length, 1.0f);
        if (start >= end)
            continue;
        // For example, pitch 66 sits halfway up. Pitches outside 36 to 96 are pinned to the bottom
        // or top.
        const float height =
            std::clamp((static_cast<float>(note.pitch) - 36.0f) / 60.0f, 0.0f, 1.0f);
        // Each note is a 3.5 px bar centred on its height and at least 3 px wide, so very short
        // notes stay visible.
        g.fillRoundedRectangle({r.getX() + 8.0f + start * W, bottom - height * mh - 1.75f,
                                std::max((end - start) * W, 3.0f), 3.5f},
                               1.5f);
    }
}

void SequenceView::paintDragFeedback(juce::Graphics& g, const PaintContext& context)
{
    const int dragged = draggedStep();
    // A move draws nothing until the pointer has actually moved. A resize shows its length at
    // once.
    if (dragged < 0 || (dragMode == DragMode::Move && !dragMoved))
        return;

    const Palette& palette = theme::palette();
    const auto r = blockBoundsFor(dragged);
    // The label lies along the block's bottom and is at most 18 px tall.
    const int height = std::min(juce::roundToInt(r.getHeight()), 18);
    const juce::Rectangle<int> label{juce::roundToInt(r.getX()),
                                     juce::roundToInt(r.getY()) + juce::roundToInt(r.getHeight()) -
                                         height,
                                     juce::roundToInt(r.getWidth()), height};

    juce::String text;
    if (dragMode == DragMode::Move)
    {
        g.setColour(palette.accentBlue);
        g.drawRoundedRectangle({r.getX() - 1.5f, r.getY() - 1.5f,
                                std::max(r.getWidth() + 3.0f, 0.0f),
                                std::max(r.getHeight() + 3.0f, 0.0f)},
                               5.0f, 1.5f);
        // Beats are shown counting from 1: a preview start of 4.5 beats reads "Beat 5.50".
        text = "Beat " + juce::String(previewStart.beats() + 1.0, 2);
    }
    else
    {
        text = juce::String(previewLength.beats(), 2) + " beats";
    }
    g.setColour(palette.text);
    g.setFont(context.label);
    g.drawText(text, label, juce::Justification::centred, false);
}

void SequenceView::drawEditButton(juce::Graphics& g, const PaintContext& context,
                                  juce::Rectangle<float> e) const
{
    const Palette& palette = theme::palette();
    // Hover is judged from the last pointer position the view holds.
    const bool hovered = pointer && e.contains(pointer->toFloat());
    g.setColour(hovered ? palette.controlHover : palette.control);
    g.fillRoundedRectangle(e, 4.0f);
    g.setColour(hovered ? palette.text : palette.textSecondary);
    g.setFont(context.label);
    g.drawText("EDIT", e.toNearestInt(), juce::Justification::centred, false);
}

void SequenceView::drawActionButton(juce::Graphics& g, const PaintContext& context,
                                    StepAction action, juce::Rectangle<float> r, bool enabled) const
{
    const Palette& palette = theme::palette();
    // A disabled button never shows hover.
    const bool hovered = enabled && pointer && r.contains(pointer->toFloat());
    g.setColour(hovered ? palette.controlHover : palette.control);
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(hovered   ? palette.text
                : enabled ? palette.textSecondary
                          : palette.textMuted.withAlpha(static_cast<juce::uint8>(0x80)));

    // The icon's 10 x 10 box, centred in the button.
    const juce::Point<float> c{r.getX() + (r.getWidth() - 10.0f) / 2.0f,
                               r.getY() + (r.getHeight() - 10.0f) / 2.0f};
    switch (action)
    {
    case StepAction::MoveEarlier:
    case StepAction::MoveLater:
        g.setFont(context.button);
        // The left and right arrow characters, drawn as text in the button font.
        g.drawText(juce::String::charToString(action == StepAction::MoveEarlier ? 0x2190 : 0x2192),
                   r, juce::Justification::centred, false);
        break;
    case StepAction::Duplicate:
        // Two overlapping 7 px squares, offset by 3 px.
        g.drawRoundedRectangle({c.x, c.y, 7.0f, 7.0f}, 1.5f, 1.2f);
        g.drawRoundedRectangle({c.x + 3.0f, c.y + 3.0f, 7.0f, 7.0f}, 1.5f, 1.2f);
        break;
    case StepAction::InsertRest:
    {
        juce::Path square;
        square.addRoundedRectangle(c.x, c.y, 10.0f, 10.0f, 1.5f);
        const float dashes[] = {2.0f, 1.6f};
        juce::Path dashed;
        // A dashed outline, 2 px on and 1.6 px off, filled as a path.
        juce::PathStrokeType(1.2f).createDashedStroke(dashed, square, dashes, 2);
        g.fillPath(dashed);
        break;
    }
    case StepAction::Delete:
    {
        juce::Path cross;
        // A cross from corner to corner, 1 px inside the 10 px icon box.
        cross.startNewSubPath(c.translated(1.0f, 1.0f));
        cross.lineTo(c.translated(9.0f, 9.0f));
        cross.startNewSubPath(c.translated(9.0f, 1.0f));
        cross.lineTo(c.translated(1.0f, 9.0f));
        g.strokePath(cross, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
        break;
    }
    }
}

} // namespace lumvey
