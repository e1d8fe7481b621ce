#include "views/GalaxyStarStamps.h"

#include <cmath>

namespace tolvane::galaxy
{
juce::Path StarStamps::makeStarPath (juce::Point<float> centre, float outerRadius, float innerRadius)
{
    juce::Path path;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = (float) i / 8.0f * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::halfPi;
        const float radius = (i % 2 == 0) ? outerRadius : innerRadius;
        const juce::Point<float> vertex { centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle) };
        if (i == 0)
            path.startNewSubPath (vertex);
        else
            path.lineTo (vertex);
    }
    path.closeSubPath();
    return path;
}

const StarStamps::Mask& StarStamps::maskFor (Shape shape, int sizeEighths, int subX, int subY)
{
    const auto index = ((size_t) sizeEighths * 2 + (size_t) shape) * 16 + (size_t) (subX * 4 + subY);
    if (index >= masks.size())
        masks.resize (index + 1);
    if (masks[index] != nullptr)
        return *masks[index];

    const float size = (float) sizeEighths / 8.0f;
    const float reach = shape == Shape::Star ? 0.58f * size : 0.5f * size;
    const int half = (int) std::ceil (reach) + 1;
    const int extent = 2 * half + 1;

    juce::Image image (juce::Image::SingleChannel, extent, extent, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const juce::Point<float> centre { (float) half + (float) subX * 0.25f, (float) half + (float) subY * 0.25f };
        if (shape == Shape::Star)
            g.fillPath (makeStarPath (centre, 0.58f * size, 0.24f * size));
        else
            g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (centre));
    }

    auto mask = std::make_unique<Mask>();
    mask->left = mask->top = -half;
    mask->width = mask->height = extent;
    mask->coverage.resize ((size_t) (extent * extent));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < extent; ++y)
    {
        int first = extent, end = 0;
        for (int x = 0; x < extent; ++x)
        {
            const auto level = *data.getPixelPointer (x, y);
            mask->coverage[(size_t) (y * extent + x)] = level;
            if (level != 0)
            {
                first = juce::jmin (first, x);
                end = x + 1;
            }
        }
        mask->rowSpans.emplace_back (first, end);
    }
    masks[index] = std::move (mask);
    return *masks[index];
}

juce::Rectangle<int> StarStamps::stamp (juce::Image::BitmapData& target, Shape shape, juce::Point<float> centre, float size,
                                        juce::PixelARGB colour)
{
    const int sizeEighths = juce::roundToInt (size * 8.0f);
    if (sizeEighths <= 0 || ! std::isfinite (centre.x) || ! std::isfinite (centre.y)
        || std::abs (centre.x) > 1.0e6f || std::abs (centre.y) > 1.0e6f)
        return {};

    // Quarter-pixel places: the whole pixel and the quarter within it.
    const auto quartersX = (int) std::lround (centre.x * 4.0f), quartersY = (int) std::lround (centre.y * 4.0f);
    const int pixelX = quartersX >> 2, pixelY = quartersY >> 2;
    const auto& mask = maskFor (shape, sizeEighths, quartersX & 3, quartersY & 3);

    const int originX = pixelX + mask.left, originY = pixelY + mask.top;
    const int y0 = juce::jmax (0, originY), y1 = juce::jmin (target.height, originY + mask.height);
    for (int y = y0; y < y1; ++y)
    {
        const auto [first, end] = mask.rowSpans[(size_t) (y - originY)];
        const int x0 = juce::jmax (0, originX + first), x1 = juce::jmin (target.width, originX + end);
        const auto* coverage = mask.coverage.data() + (size_t) ((y - originY) * mask.width) - originX;
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y)) + x0;
        for (int x = x0; x < x1; ++x, ++pixel)
        {
            const uint32_t level = coverage[x];
            if (level >= 0xff)
                pixel->blend (colour);
            else if (level != 0)
                pixel->blend (colour, level);
        }
    }
    return juce::Rectangle<int> (originX, originY, mask.width, mask.height).getIntersection ({ target.width, target.height });
}
} // namespace tolvane::galaxy
