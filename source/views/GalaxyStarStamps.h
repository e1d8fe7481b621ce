#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane::galaxy
{
// Draws many small anti-aliased shapes into an ARGB image quickly: each shape is rendered once by the
// framework, per size (1/8 px steps) and sub-pixel place (1/4 px steps), into a coverage mask that later
// stamps blend with a colour exactly as the framework's own fill would. Message thread only.
class StarStamps
{
public:
    enum class Shape : uint8_t { Star, Disc };

    // A four-pointed star of the galaxy (outer radius 0.58 x size, inner 0.24 x size), or a disc of
    // diameter size, centred on centre, both in the image's pixels.
    // Returns the pixels it may have touched (empty when none).
    juce::Rectangle<int> stamp (juce::Image::BitmapData& target, Shape shape, juce::Point<float> centre, float size,
                                juce::PixelARGB premultipliedColour);

    // The star's outline as the galaxy draws it.
    static juce::Path makeStarPath (juce::Point<float> centre, float outerRadius, float innerRadius);

private:
    struct Mask
    {
        int left = 0, top = 0, width = 0, height = 0; // relative to the whole-pixel centre
        std::vector<uint8_t> coverage;
        std::vector<std::pair<int, int>> rowSpans;     // per row, the columns [first, end) with any coverage
    };

    const Mask& maskFor (Shape shape, int sizeEighths, int subX, int subY);

    std::vector<std::unique_ptr<Mask>> masks; // indexed by size, shape and sub-pixel place
};
} // namespace tolvane::galaxy
