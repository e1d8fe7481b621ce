#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

// Small pictures that a view draws again and again unchanged: each is rendered once per pixel scale and
// quarter-pixel place into an image and then drawn as that image. A picture is named by a key that holds
// everything it depends on apart from its place. Message thread only.
class SpriteCache
{
public:
    // Paints the picture around anchor (in the graphics' own coordinates, anchor at (0, 0) of extent).
    using Render = std::function<void (juce::Graphics&, juce::Point<float> anchor)>;

    // Draws the picture named key, which render paints around anchor within extent (relative to anchor).
    // The anchor is placed to a quarter of a physical pixel. Leaves the graphics' opacity at 1.
    void draw (juce::Graphics& g, const juce::String& key, juce::Point<float> anchor, juce::Rectangle<float> extent,
               const Render& render);

    size_t size() const noexcept { return images.size(); }

private:
    std::map<juce::String, juce::Image> images;
};
