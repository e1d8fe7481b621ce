#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace tolvane::galaxy
{
// Draws many small anti-aliased shapes into an ARGB image quickly: each shape is rendered once by the
// framework, per size (1/8 px steps) and sub-pixel place (1/4 px steps), into a coverage mask that later
// stamps blend with a colour exactly as the framework's own fill would. Shapes are queued and blended band
// by band, so that the image rows being drawn stay in the cache; every pixel still sees the shapes in the
// order they were queued. Message thread only.
class StarStamps
{
public:
    enum class Shape : uint8_t { Star, Disc };

    // Queues a four-pointed star of the galaxy (outer radius 0.58 x size, inner 0.24 x size), or a disc of
    // diameter size, centred on centre, both in the image's pixels.
    void add (Shape shape, juce::Point<float> centre, float size, juce::PixelARGB premultipliedColour);
    // Blends the queued shapes into the image in their order and empties the queue.
    void flush (juce::Image::BitmapData& target);

    // One shape at once. Returns the pixels it may have touched (empty when none).
    juce::Rectangle<int> stamp (juce::Image::BitmapData& target, Shape shape, juce::Point<float> centre, float size,
                                juce::PixelARGB premultipliedColour);

    // The star's outline as the galaxy draws it.
    static juce::Path makeStarPath (juce::Point<float> centre, float outerRadius, float innerRadius);

private:
    // A mask lives in the pool at offset: per row, the first column with coverage and the number of groups of
    // four columns from there (a byte each), then each row's coverage for those groups.
    struct Mask
    {
        int16_t left = 0, top = 0; // relative to the whole-pixel centre
        uint16_t width = 0, height = 0;
        uint32_t offset = 0;
        bool ready = false;
    };

    struct Queued
    {
        uint32_t offset;     // the mask's place in the pool
        int16_t x, y;        // top-left pixel of the mask in the image
        uint16_t width, height;
        juce::PixelARGB colour;
    };

    const Mask& maskFor (Shape shape, int sizeEighths, int subX, int subY);
    void blendRows (juce::Image::BitmapData& target, const Queued& shape, int firstRow, int endRow) const;

    std::vector<Mask> masks; // indexed by size, shape and sub-pixel place
    std::vector<uint8_t> pool;
    std::vector<Queued> queue;
    std::vector<uint32_t> bandStarts, bandEntries; // the queue sorted into bands of rows, order kept
};

// A filled disc blended into an ARGB image, anti-aliased (a premultiplied colour, image pixels).
void blendDisc (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, juce::PixelARGB colour);
// The ambient bloom of drawAmbientBloom (five discs of radius r x k / 5 at alpha 0.028 x (k / 5)^2) blended into
// an ARGB image.
void blendBloom (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, juce::Colour colour);
} // namespace tolvane::galaxy
