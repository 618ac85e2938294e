#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lumvey
{

// A small picture kept as runs of equal pixels down each of its columns: the blocks of a
// timeline are the same colour for most of their height.
struct RunPicture
{
    struct Run
    {
        int top; // the first row of the run; it lasts until the next run's first row
        juce::PixelARGB pixel;
    };

    int width = 0;
    int height = 0;
    std::vector<std::vector<Run>> columns;
};

RunPicture runPictureOf(const juce::Image& image);

// One picture of a stack, placed at whole pixels, drawn at an opacity.
struct StackedPicture
{
    const RunPicture* picture = nullptr;
    juce::Point<int> at;
    juce::uint8 opacity = 255;
};

// Draws the pictures over the context within `area`, each over the ones before it, as drawing
// them one after another would, but in one pass: every pixel is worked out from the topmost
// picture down, stopping at the first that hides the rest (once for each run of rows where no
// picture changes), and the stack is drawn as one image. For hundreds of small overlapping
// pictures of which only a sliver of each shows, where drawing each through the context costs
// far more than its pixels. `scratch` is kept between calls.
// Places and area are in the display's pixels, `scale` of them to a unit of the context.
void paintStack(juce::Graphics& g, const std::vector<StackedPicture>& pictures,
                juce::Rectangle<int> area, float scale, juce::Image& scratch);

} // namespace lumvey
