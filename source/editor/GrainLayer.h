#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One panel's grain as the kept still shows it: the panel, its dots' seed and strength, and the first of the
// covers (later painting over the panel) that hide some of its dots.
struct PanelGrain
{
    juce::Rectangle<float> bounds;
    float cornerRadius = 0.0f;
    int seed = 0;
    float strength = 0.0f;
    size_t firstLaterCover = 0;
};

// The panels' grain drawn into the kept still. Dots never move, only their colour twinkles: each dot's
// coverage of its few pixels (within the clip drawPanelGrainAt gives it) is worked out once per still, so a
// paint puts back those pixels and blends each dot's colour of the moment into them, as the renderer would.
class GrainLayer
{
public:
    // Works out the dots of the grains over the still, painted with the given scale from the window's origin.
    void build (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<PanelGrain>& grains,
                const std::vector<juce::Rectangle<float>>& covers);
    // Draws the dots as they are at the time into the still, over the still's own pixels.
    void apply (juce::Image& still, double timeSeconds);
    void clear();

    size_t dotCount() const noexcept { return dots.size(); }

private:
    struct Dot
    {
        juce::Rectangle<int> area; // still pixels the dot reaches; empty: wholly under a cover
        size_t first = 0;          // its pixels' index into the masks and the kept pixels
        bool halo = false;
    };

    std::vector<PanelGrain> grains;
    std::vector<Dot> dots; // in the order forEachPanelGrainDot visits them, grain by grain
    std::vector<juce::uint8> squareCoverage, haloCoverage;
    std::vector<juce::PixelRGB> stillPixels;
};
