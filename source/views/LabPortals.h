#pragma once

#include "editor/EditorDrawing.h"

#include <juce_graphics/juce_graphics.h>

// The round portal images of the LAB slot cards: a 112 x 112 procedural picture of each effect that moves
// with time and answers the slot's knobs and meters, kept in a three-slot cache. Message thread only.

namespace tolvane::portal
{
constexpr int textureSize = 112;

// fract(sin(127.1 x + 311.7 y + 74.7 seed) x 43758.547) in single precision; 0 <= h < 1.
float hash21 (float x, float y, float seed) noexcept;
// Smooth value noise on the integer lattice, 0..1.
float valueNoise2D (float x, float y, float seed) noexcept;
// Octaves of value noise at doubling frequency and halving weight, normalised to 0..1; 0 without octaves.
float fbmNoise2D (float x, float y, float seed, int octaves) noexcept;
// from blended toward to by amount clamped to 0..1, as the framework interpolates colours.
juce::Colour mixLabColours (juce::Colour from, juce::Colour to, float amount) noexcept;

// The time an image is drawn at. Waves take their time terms in double, wrapped to one turn, so the picture
// moves as smoothly after weeks of uptime as after a minute; noise drifts and cell counters run from the
// start of the process.
struct PortalTime
{
    double units = 0.0;  // 0.38 per second of the clock
    float drift = 0.0f;  // the same units, counted from the start of the process

    static PortalTime at (double clockSeconds) noexcept;
    // rate x t as a sine argument in radians, wrapped to 0..2 pi.
    float wave (double rate) const noexcept;
};

// The real clocks: seconds of the high-resolution counter and the millisecond counter the cache ages by.
struct PortalClock
{
    double seconds = 0.0;
    juce::uint32 milliseconds = 0;

    static PortalClock now() noexcept;
};

struct PortalRequest
{
    TolvaneAudioProcessor::LabEffectType type = TolvaneAudioProcessor::LabEffectType::Off;
    LabEffectPalette palette;
    float amount = 0.0f, motion = 0.0f, mix = 0.0f;
    TolvaneAudioProcessor::LabVisualState visual;
    bool active = false;
    int slot = 0;
};

// A new image of the request at the given time.
juce::Image makeLabPortalTexture (const PortalRequest& request, PortalTime time);

// An image with what its recipe computed: pixels whose pre-alpha was not a finite number (drawn clear).
struct PortalBuild
{
    juce::Image image;
    int nonFinitePixels = 0;
};
PortalBuild buildLabPortal (const PortalRequest& request, PortalTime time);

// The slot's cached image: made again when empty, 50 ms old, for another type or active flag, or when a knob
// moved by more than 0.02 or a meter (clamped to 0..1) by more than 0.03. An image that has only aged waits
// while another slot's is under 10 ms old, at most 20 ms, so the three are not all made in one paint. Valid
// until the slot is rebuilt.
const juce::Image& getCachedLabPortalTexture (const PortalRequest& request, PortalClock clock);

// portal drawn to fill width x height pixels, kept for the slot until the portal image or the size changes,
// so a paint at the display's own scale copies its pixels instead of resampling them.
const juce::Image& getScaledLabPortal (const juce::Image& portal, int slot, int width, int height);

// Makes the slot's cached image as getCachedLabPortalTexture would at the clock, and that image drawn to fill
// width x height pixels, ahead of a paint: the paint that follows then only draws them.
void prepareLabPortal (const PortalRequest& request, PortalClock clock, int width, int height);

// The build time of a slot's cached image, for tests; 0 before the first build.
juce::uint32 cachedLabPortalBuildTime (int slot) noexcept;
} // namespace tolvane::portal

// The editor's call: the cached portal of a Lab slot at the current clocks.
const juce::Image& getCachedLabPortalTexture (TolvaneAudioProcessor::LabEffectType type, const LabEffectPalette& palette,
                                              float amount, float motion, float mix,
                                              const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slot);
