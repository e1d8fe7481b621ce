#pragma once

#include "editor/EditorDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A grain dot's lasting part: where it sits, its palette colour and how it twinkles.
struct PanelGrainSeed
{
    juce::Point<float> centre;
    float size = 1.0f;
    juce::Colour colour; // opaque palette colour
    float brightness = 0.0f, phase = 0.0f, slowRate = 0.0f, flashRate = 0.0f;
    bool haloShape = false;
};
// The lattice cells of a panel's grain, as forEachPanelGrainDot visits them, before time is applied.
void forEachPanelGrainSeed (juce::Rectangle<float> bounds, int seed, float grainStrength,
                            const std::function<void (const PanelGrainSeed&)>& visit);
// The dot as it twinkles at time t.
PanelGrainDot panelGrainDotAt (const PanelGrainSeed& seed, double timeSeconds) noexcept;

// One panel's grain as the kept still shows it: the panel, its dots' seed and strength, and the first of the
// covers (later painting over the panel) that hide some of its dots.
struct PanelGrain
{
    juce::Rectangle<float> bounds;
    float cornerRadius = 0.0f;
    int seed = 0;
    float strength = 0.0f;
    size_t firstLaterCover = 0;

    bool operator== (const PanelGrain& other) const noexcept
    {
        return bounds == other.bounds && cornerRadius == other.cornerRadius && seed == other.seed
               && strength == other.strength && firstLaterCover == other.firstLaterCover;
    }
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
    // Draws the dots as they are at the time into the still, over the still's own pixels. A dot of its own
    // pixels whose colours round as they did at the last call is left as it is.
    void apply (juce::Image& still, double timeSeconds);
    void clear();

    // The dots that show (not wholly under a cover).
    size_t dotCount() const noexcept { return dots.size(); }

private:
    // A dot that shows in the still (dots wholly under covers are not kept).
    struct Dot
    {
        PanelGrainSeed seed;
        juce::Rectangle<int> area; // still pixels the dot reaches
        size_t first = 0;          // its pixels' index into the masks and the kept pixels
        bool sharesPixels = false; // with another dot: put back and drawn with those at every paint
        bool drawn = false, drawnWithHalo = false; // how the still shows it
        juce::uint32 drawnSquare = 0, drawnHalo = 0;
    };

    // Where the dots of a set of grains lie and what they cover, for the inputs they were worked out from.
    struct Placement
    {
        float scale = 0.0f;
        juce::Point<int> origin;
        juce::Rectangle<int> stillBounds;
        std::vector<PanelGrain> grains;
        std::vector<juce::Rectangle<float>> covers;
        std::vector<Dot> dots;
        std::vector<juce::uint8> squareCoverage, haloCoverage;
    };
    void placeDots (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<juce::Rectangle<float>>& covers);

    std::vector<PanelGrain> grains;
    std::vector<Dot> dots;
    std::vector<juce::uint8> squareCoverage, haloCoverage;
    std::vector<juce::PixelRGB> stillPixels;
    // The last few placements (a page left and come back to places its grain as before), newest last.
    std::vector<Placement> placements;
};
