#pragma once

#include "editor/EditorDrawing.h"

#include <array>
#include <functional>

// The layers of a LAB effect cloud, in the order drawLabCloudVisualizerAt paints them, and a cache that keeps
// every layer that moves only with the slot's knobs, meters and portal image between paints.

namespace labcloud
{
// Where the cloud's parts lie inside its area.
struct Geometry
{
    juce::Rectangle<float> area, inner, portal;
    juce::Point<float> centre;
    float radius = 0.0f; // of the portal
};
Geometry geometryFor (juce::Rectangle<float> area) noexcept;

// What the layers read besides the clock: meters clamped to 0..1, strength 1 active or 0.45 inactive.
struct Look
{
    LabEffectPalette palette;
    float amount = 0.0f, motion = 0.0f, mix = 0.0f;
    float peak = 0.0f, energy = 0.0f, activity = 0.0f, movement = 0.0f;
    float strength = 1.0f;
};
Look lookFor (const LabEffectPalette& palette, float amount, float motion, float mix,
              const TolvaneAudioProcessor::LabVisualState& visual, bool active) noexcept;

// Backdrop, inner outline, the two glows and the dark discs beneath the portal: drawBackdrop then drawGlows.
void drawBase (juce::Graphics& g, const Geometry& geo, const Look& look);
void drawBackdrop (juce::Graphics& g, const Geometry& geo, const Look& look);
void drawGlows (juce::Graphics& g, const Geometry& geo, const Look& look);
// The slot's portal image inside its disc, with its sheen.
void drawPortal (juce::Graphics& g, const Geometry& geo, const Look& look, const juce::Image& image, int slotIndex);
// The rims, the three knob rings with their arcs and value dots.
void drawDial (juce::Graphics& g, const Geometry& geo, const Look& look);
// The two ripples at the clock.
void drawRipples (juce::Graphics& g, const Geometry& geo, const Look& look, double clockSeconds, int slotIndex);
// The pulsing core.
void drawCore (juce::Graphics& g, const Geometry& geo, const Look& look);
// The faint outline of the area.
void drawFrame (juce::Graphics& g, const Geometry& geo, const Look& look);

// Where the glows and dark discs lie.
juce::Rectangle<float> glowsExtentOf (const Geometry& geo, const Look& look) noexcept;
// Every pixel any layer may touch.
juce::Rectangle<int> extentOf (const Geometry& geo, const Look& look) noexcept;
// The whole pixels inside the area that the backdrop covers, away from its rounded corners: the area less 18 px
// at the sides, and less 18 px at top and bottom.
std::array<juce::Rectangle<int>, 2> interiorOf (const Geometry& geo) noexcept;
} // namespace labcloud

// A LAB card's (or its cloud's) picture at rest while it slides in: made when the slide first shows it and then
// drawn faded and slid as withLabCardReveal would draw it afresh, so each step of the slide only copies it. What
// moves on it (grain, portal, ripples, meters) stands still for the slide's fraction of a second. Message thread
// only.
class LabSlideLayer
{
public:
    // What the picture shows besides time and meters: another key makes it again.
    using Key = std::array<float, 8>;

    // Paints draw's picture (every pixel of it inside reach, at rest) at the reveal, 0 < reveal < 1.
    void paint (juce::Graphics& g, float reveal, juce::Rectangle<int> reach, const Key& key,
                const std::function<void (juce::Graphics&)>& draw);
    void clear() { image = {}; }
    // Lets the picture go unless its card is sliding in on the LAB page: the next slide makes it afresh.
    void keepOnlyWhileSliding (bool onLabPage, float reveal)
    {
        if (! onLabPage || reveal <= 0.0f || reveal >= 1.0f)
            clear();
    }
    // How often the picture was made, and whether one is held, for tests.
    int getBuilds() const noexcept { return builds; }
    bool isHeld() const noexcept { return image.isValid(); }

private:
    juce::Image image;
    juce::Rectangle<int> reach;
    float scale = 0.0f;
    Key key {};
    int builds = 0;
};

// The clouds of the three LAB slots kept between paints. For each slot it keeps an opaque image of the picture
// beneath the cloud (a crop of the editor's still) with the backdrop, glows, portal, dial and frame painted on
// it; a paint copies that image over the cloud's interior and draws only the ripples and the core there. The
// rounded corners and whatever lies outside the area, where the panels' grain shows, are drawn live.
// Message thread only.
class LabCloudCache
{
public:
    // The picture the cloud is painted over: the still at the window's origin, one pixel per point, with a
    // number that changes whenever its pixels do.
    struct Beneath
    {
        const juce::Image* still = nullptr;
        juce::Point<int> origin;
        juce::uint32 generation = 0;
    };

    // Paints slot's cloud as drawLabCloudVisualizerAt would over beneath (grain aside). g must draw at one
    // pixel per point with no more than a whole-pixel offset.
    void paint (juce::Graphics& g, const Beneath& beneath, juce::Rectangle<float> area,
                TolvaneAudioProcessor::LabEffectType type, float amount, float motion, float mix,
                const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slot, double clockSeconds,
                const LabPortalSource& portalSource);
    void clear();

    // The slot's cloud as it slides in.
    LabSlideLayer& slideLayer (int slot) noexcept;
    const LabSlideLayer& slideLayer (int slot) const noexcept;

    // How often the slot's layers were made, for tests: the base beneath the portal, and the image with portal
    // and dial.
    int getBaseBuilds (int slot) const noexcept;
    int getLayerBuilds (int slot) const noexcept;

private:
    struct Slot
    {
        // The base: beneath and its generation, the area, the extent, and what the base layer reads.
        juce::Image base;
        juce::uint32 generation = 0;
        juce::Rectangle<float> area;
        juce::Rectangle<int> extent;
        TolvaneAudioProcessor::LabEffectType type {};
        float strength = -1.0f, energy = -1.0f, activity = -1.0f;
        int baseBuilds = 0;

        // The image with portal, dial and frame over the base, and what they read.
        juce::Image layer, portal;
        float amount = -1.0f, motion = -1.0f, mix = -1.0f, peak = -1.0f;
        int layerBuilds = 0;
        bool layerValid = false;
    };
    std::array<Slot, 3> slots;
    std::array<LabSlideLayer, 3> sliding;
};
