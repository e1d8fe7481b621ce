#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

// Easing and drawing helpers shared by the editor, its dialogs and its views. Message thread only.

// c = clamp(t, 0, 1); c^2 (3 - 2c).
float smoothStep01 (float t) noexcept;

// 2 pi x (rate x t) wrapped to one turn, formed in double precision before it becomes a float, so
// animations stay smooth however long the machine has been up.
float wrappedAnimationPhase (double rateHz, double timeSeconds) noexcept;

// The non-empty fragments in order, with the separator between consecutive ones; empty when all are empty.
juce::String joinUiFragments (std::initializer_list<juce::String> fragments, const juce::String& separator);

// Seconds of the high-resolution millisecond counter, the clock of every twinkle.
double animationClockSeconds() noexcept;

// One dot of a panel's grain, as drawRoundedPanel draws it.
struct PanelGrainDot
{
    juce::Point<float> centre;
    float size = 1.0f;      // side of the square, px
    juce::Colour colour;    // palette colour with the dot's alpha
    bool halo = false;      // a faint disc of radius 1.8 x size around it
    float haloAlpha = 0.0f;
    bool haloShape = false; // the dot has a halo whenever it is bright enough
};

juce::Rectangle<float> grainDotSquare (const PanelGrainDot& dot);
juce::Rectangle<float> grainDotHaloDisc (const PanelGrainDot& dot);

// Lattice cells of the grain for a panel, seed and strength at time t; calls visit for every dot. No dots
// for panels under 40 x 20 px or a strength of 0 or below.
void forEachPanelGrainDot (juce::Rectangle<float> bounds, int seed, float grainStrength, double timeSeconds,
                           const std::function<void (const PanelGrainDot&)>& visit);

// A rounded panel: fill, an optional seeded grain that twinkles with the clock, then a 0.9 px outline.
void drawRoundedPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill,
                       juce::Colour outline, bool withGrain, int seed, float grainStrength);
// The same at a given time in seconds.
void drawRoundedPanelAt (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill,
                         juce::Colour outline, bool withGrain, int seed, float grainStrength, double timeSeconds);
// Where and how a grain dot is drawn over a panel whose later painting (covers from index firstCover on) hides
// part of it: extent is the dot's reach with its halo; hidden: wholly under a cover; clipped: drawn within
// clipToGrainDot's clip (the rounded shape, the pixels the covers leave), otherwise straight.
struct GrainDotPlacement
{
    juce::Rectangle<float> extent;
    bool inside = false, hidden = false, clipped = false;
};
GrainDotPlacement placeGrainDot (const PanelGrainDot& dot, juce::Rectangle<float> bounds, float cornerRadius,
                                 const std::vector<juce::Rectangle<float>>& covers, size_t firstCover);
// shape: the panel's rounded outline, made on first use and kept by the caller across dots.
void clipToGrainDot (juce::Graphics& g, const GrainDotPlacement& place, juce::Rectangle<float> bounds,
                     float cornerRadius, const std::vector<juce::Rectangle<float>>& covers, size_t firstCover,
                     juce::Path& shape);
// A panel's grain alone, as drawRoundedPanelAt draws it between fill and outline, except where covers from
// index firstCover on (painting that lies over the grain) hide it.
void drawPanelGrainAt (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, int seed,
                       float grainStrength, double timeSeconds, const std::vector<juce::Rectangle<float>>& covers,
                       size_t firstCover);

// A soft round glow: five discs of the colour's RGB, alpha 0.028 x (k / 5)^2, the largest first.
void drawAmbientBloom (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour);

// The band a seam between two stacked panels covers (3.2 px high on the line between them); empty when the
// panels share no span away from their corners.
juce::Rectangle<float> sharedPanelSeamBand (juce::Rectangle<float> upper, float upperInset, juce::Rectangle<float> lower,
                                            float lowerInset);
// Hides the rounded-corner outlines where two stacked panels meet and draws one thin line instead.
void normaliseSharedPanelSeam (juce::Graphics& g, juce::Rectangle<float> upper, float upperInset,
                               juce::Rectangle<float> lower, float lowerInset, juce::Colour fill, juce::Colour line);

// Four thin corner marks in 0x52efe7dd.
void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> bounds, float armLength, float thickness);

// "TOLVANE" in text followed by the tinted wordmark, sized from the context's current font. False, and
// nothing drawn, when the wordmark is unavailable or the area empty.
bool drawTolvaneMeriduneLockup (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification,
                                juce::Colour colour);
// Where drawTolvaneMeriduneLockup would draw, for the context's current font; empty when it draws nothing.
juce::Rectangle<float> tolvaneMeriduneLockupBox (const juce::Graphics& g, juce::Rectangle<float> area,
                                                 juce::Justification justification);

// Six colours of one Lab effect type.
struct LabEffectPalette
{
    juce::Colour primary, secondary, tertiary, highlight, deep, haze;
};

LabEffectPalette labEffectPaletteForType (TolvaneAudioProcessor::LabEffectType type) noexcept;
juce::Colour meriduneCategoryColour (TolvaneAudioProcessor::SampleCategory category) noexcept;
juce::Colour laneAccentColourForLane (int lane) noexcept;

// Where a Lab cloud gets its portal image: the slot's cached procedural image, or a stand-in in tests.
using LabPortalSource = std::function<const juce::Image& (TolvaneAudioProcessor::LabEffectType, const LabEffectPalette&,
                                                          float amount, float motion, float mix,
                                                          const TolvaneAudioProcessor::LabVisualState&, bool active, int slot)>;

// The effect cloud of a Lab slot card: backdrop, glows, the round portal with the effect's image, rims,
// three knob arcs (amount, motion, mix), two ripples and a pulsing core. An inactive slot draws at 45 %.
// Nothing is drawn, and no portal asked for, when the area is empty.
void drawLabCloudVisualizer (juce::Graphics& g, juce::Rectangle<float> area, TolvaneAudioProcessor::LabEffectType type,
                             const LabEffectPalette& palette, float amount, float motion, float mix,
                             const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slotIndex);
// The same at a clock in seconds, with its portal from the given source.
void drawLabCloudVisualizerAt (juce::Graphics& g, juce::Rectangle<float> area, TolvaneAudioProcessor::LabEffectType type,
                               const LabEffectPalette& palette, float amount, float motion, float mix,
                               const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slotIndex,
                               double clockSeconds, const LabPortalSource& portal);

// Where a knob arc of the cloud ends, in radians clockwise from 12 o'clock: value 0 just above 9 o'clock,
// value 1 just below 3 o'clock.
float labCloudArcEndAngle (float value) noexcept;
// Ripple k (0, 1) of a slot's cloud: how far through its cycle it is, 0..1, formed in double so the rings
// keep their pace however long the clock has run.
float labCloudRipplePhase (double clockSeconds, int slotIndex, int ripple) noexcept;

// Meter position of a linear gain: 0 at 1e-5 or below, else -60..0 dB mapped onto 0..1, clamped.
float inputMeterPosition (float gain) noexcept;

// A MIDI note's pitch class and octave, note 60 = "C3".
juce::String midiNoteWithOctaveLabel (int note);
