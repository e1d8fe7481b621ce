#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace tolvane
{
// Small pictures drawn once per paint, one per distinct look, then placed at whole device pixels.
// A grid of many identical anti-aliased shapes costs one rendering per look and a plain copy per use.
// An atlas lives for one paint only; nothing is kept between paints.
class StampAtlas
{
public:
    // What makes two looks the same: the painter's inputs (colours as ARGB, flags, sizes).
    using Key = std::array<juce::uint32, 16>;
    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

    // deviceScale: device pixels per local pixel of the context the stamps go to. margin: local pixels
    // kept around each look for outlines that spill over its edge.
    StampAtlas (float deviceScale, int margin);

    // The stamp of a look of a whole-pixel size; a new look is painted into (0, 0, size) by `paint`
    // at render(). Every look is asked for before render().
    template <typename Paint>
    int stampFor (const Key& key, juce::Point<int> size, Paint&& paint)
    {
        for (size_t i = 0; i < stamps.size(); ++i)
            if (stamps[i].key == key && stamps[i].size == size)
                return (int) i;
        stamps.push_back ({ key, size, {}, Painter (std::forward<Paint> (paint)) });
        return (int) stamps.size() - 1;
    }

    // Paints every stamp into the atlas; called once, before the stamps are drawn.
    void render();

    // Draws a stamp with the top-left of its look at a local whole-pixel position.
    void draw (juce::Graphics& g, int index, juce::Point<int> position) const;

    float getDeviceScale() const noexcept { return scale; }
    int getMargin() const noexcept { return margin; }

    // A rendered stamp (look plus margin) in device pixels: its slot in the atlas image.
    const juce::Image& getAtlasImage() const noexcept { return atlas; }
    juce::Rectangle<int> getSlot (int index) const;

private:
    struct Stamp
    {
        Key key;
        juce::Point<int> size;
        juce::Rectangle<int> slot; // in the atlas image, device pixels
        Painter paint;
    };

    juce::Rectangle<int> deviceSizeOf (juce::Point<int> size) const noexcept;

    float scale;
    int margin;
    std::vector<Stamp> stamps;
    juce::Image atlas;
};

// A transparent device-pixel image over a local area: stamps are laid into it with plain pixel
// operations and the whole is drawn with one blit.
class StampSheet
{
public:
    StampSheet (const StampAtlas& atlas, juce::Rectangle<int> localArea);

    // Lays a stamp over what is already there, the top-left of its look at a local position.
    void place (int index, juce::Point<int> position);

    // Draws the laid stamps: all of them, or those in a band of local rows.
    void draw (juce::Graphics& g) const;
    void drawBand (juce::Graphics& g, int localTop, int localHeight) const;

private:
    const StampAtlas& atlas;
    juce::Rectangle<int> area;
    juce::Image sheet;
};
} // namespace tolvane
