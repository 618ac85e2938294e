#include "ui/PictureStack.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumvey
{
namespace
{

juce::PixelARGB pixelAt(const juce::Image::BitmapData& data, int x, int y)
{
    return *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
}

bool samePixel(juce::PixelARGB a, juce::PixelARGB b)
{
    return a.getNativeARGB() == b.getNativeARGB();
}

// One picture's runs in the column being worked out, with the run at the current row.
struct Layer
{
    const std::vector<RunPicture::Run>* runs;
    std::size_t current;
    int top; // where the picture's first row lies
    int bottom;
    juce::uint8 opacity;
};

// Works out each pixel of `covered` into `out`: the pictures over it blended from the topmost
// down, until one hides whatever lies further down.
void gather(const std::vector<StackedPicture>& pictures, juce::Rectangle<int> covered,
            juce::Image::BitmapData& out)
{
    // The columns are visited from left to right, keeping the pictures over the current one,
    // topmost (last drawn) first.
    std::vector<std::size_t> byLeft(pictures.size());
    std::iota(byLeft.begin(), byLeft.end(), std::size_t{0});
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [&](std::size_t a, std::size_t b)
                     { return pictures[a].at.x < pictures[b].at.x; });
    std::vector<std::size_t> over;
    std::size_t entering = 0;
    std::vector<Layer> layers;

    for (int x = covered.getX(); x < covered.getRight(); ++x)
    {
        while (entering < byLeft.size() && pictures[byLeft[entering]].at.x <= x)
        {
            const auto added = byLeft[entering++];
            over.insert(std::find_if(over.begin(), over.end(),
                                     [added](std::size_t drawn) { return drawn < added; }),
                        added);
        }
        over.erase(std::remove_if(over.begin(), over.end(),
                                  [&](std::size_t i)
                                  { return x >= pictures[i].at.x + pictures[i].picture->width; }),
                   over.end());

        layers.clear();
        for (const auto i : over)
        {
            const auto& placed = pictures[i];
            const auto& picture = *placed.picture;
            const auto& runs = picture.columns[static_cast<std::size_t>(x - placed.at.x)];
            // A column with nothing drawn in it, as a picture's margins are, changes nothing.
            if (runs.size() == 1 && runs.front().pixel.getAlpha() == 0)
                continue;
            layers.push_back({&runs, 0, placed.at.y, placed.at.y + picture.height, placed.opacity});
        }

        // Down the column, one pixel for each stretch of rows in which no layer changes.
        for (int y = covered.getY(); y < covered.getBottom();)
        {
            int until = covered.getBottom();
            juce::PixelARGB gathered(0, 0, 0, 0);
            for (auto& layer : layers)
            {
                if (y < layer.top)
                {
                    until = std::min(until, layer.top);
                    continue;
                }
                if (y >= layer.bottom)
                    continue;
                const auto& runs = *layer.runs;
                while (layer.current + 1 < runs.size() &&
                       runs[layer.current + 1].top <= y - layer.top)
                    ++layer.current;
                until = std::min(until, layer.current + 1 < runs.size()
                                            ? layer.top + runs[layer.current + 1].top
                                            : layer.bottom);
                auto pixel = runs[layer.current].pixel;
                if (pixel.getAlpha() == 0)
                    continue;
                if (layer.opacity < 255)
                    pixel.multiplyAlpha(layer.opacity);
                // What is gathered lies over this layer.
                pixel.blend(gathered);
                gathered = pixel;
                // Nothing further down shows until a layer above changes.
                if (gathered.getAlpha() == 255)
                    break;
            }
            for (auto* target = out.getPixelPointer(x - covered.getX(), y - covered.getY());
                 y < until; ++y, target += out.lineStride)
                *reinterpret_cast<juce::PixelARGB*>(target) = gathered;
        }
    }
}

} // namespace

RunPicture runPictureOf(const juce::Image& image)
{
    RunPicture picture;
    picture.width = image.getWidth();
    picture.height = image.getHeight();
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < picture.width; ++x)
    {
        auto& runs = picture.columns.emplace_back();
        for (int y = 0; y < picture.height; ++y)
            if (const auto pixel = pixelAt(data, x, y);
                runs.empty() || !samePixel(runs.back().pixel, pixel))
                runs.push_back({y, pixel});
    }
    return picture;
}

void paintStack(juce::Graphics& g, const std::vector<StackedPicture>& pictures,
                juce::Rectangle<int> area, float scale, juce::Image& scratch)
{
    juce::Rectangle<int> covered;
    for (const auto& placed : pictures)
        covered = covered.getUnion(
            {placed.at.x, placed.at.y, placed.picture->width, placed.picture->height});
    covered = covered.getIntersection(area);
    if (covered.isEmpty())
        return;

    if (scratch.isNull() || scratch.getWidth() < covered.getWidth() ||
        scratch.getHeight() < covered.getHeight())
        scratch = juce::Image(juce::Image::ARGB, std::max(covered.getWidth(), scratch.getWidth()),
                              std::max(covered.getHeight(), scratch.getHeight()), false,
                              juce::SoftwareImageType());
    {
        juce::Image::BitmapData out(scratch, 0, 0, covered.getWidth(), covered.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
        gather(pictures, covered, out);
    }
    g.drawImageTransformed(
        scratch.getClippedImage({covered.getWidth(), covered.getHeight()}),
        juce::AffineTransform::translation(covered.getPosition().toFloat()).scaled(1.0f / scale));
}

} // namespace lumvey
