#pragma once

#include "core/PluginProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The galaxy view's pure maths: per-star hashes, sample depth, the projection of a sample cloud onto the
// canvas and the limits of the view transform. No state; message thread or any other.
namespace tolvane::galaxy
{
// Stars of this visibility or less (still appearing, or hidden by the reveal) cannot be hit or stepped to.
inline constexpr float hittableVisibility = 0.08f;

// x - floor(x) in single precision.
inline float fractf (float x) noexcept { return x - std::floor (x); }

// fract(sin(n x 12.9898) x 43758.547), in single precision; 0..1.
float hash01 (int n) noexcept;

// The two keys of a sample id: depth jitter, and the reveal and entry order.
inline int depthHashKey (int64_t id) noexcept { return (int) (id & 0x7fffffff); }
inline int revealHashKey (int64_t id) noexcept { return (int) ((id ^ (int64_t) 0x5bd1e995) & 0x7fffffff); }

// -1..1 from the sample's analysis; nearer the viewer for more onsets, harmonicity, tail and transient.
float sampleDepthFor3D (const SamplePoint& point) noexcept;

// Angle wrapped into (-pi, pi].
float wrapAngle (float radians) noexcept;

// sin/cos argument (radians per second) x t, formed in double and wrapped to one turn before it is a float.
float angularPhase (double radiansPerSecond, double timeSeconds) noexcept;

// The canvas rectangle less 12 px on every side.
juce::Rectangle<float> frameBoundsFor (juce::Rectangle<float> bounds) noexcept;
// The canvas rectangle less 26 px horizontally and 20 px vertically, without its top 28 px.
juce::Rectangle<float> plotBoundsFor (juce::Rectangle<float> bounds) noexcept;
// The pan offset limited to the share of the canvas that the zoom allows.
juce::Point<float> clampPanOffset (juce::Point<float> offset, juce::Rectangle<float> bounds, float zoom) noexcept;

struct ProjectedStar
{
    int64_t sampleId = -1;
    juce::Point<float> position; // canvas coordinates, before the pan offset
    juce::Colour colour;
    float depth = 0.0f;          // larger is nearer
    float visibility = 0.0f;     // 0..1
    float sizeHash = 0.0f;       // 0..1, the star's share of the size range
};

// What a sample's star keeps from frame to frame: its depth and hashes.
struct StarSeed
{
    float depth = 0.0f, revealHash = 0.0f, sizeHash = 0.0f;
    float originSine = 0.0f; // sin(revealHash x 2 pi): the vertical place of its fly-in origin
};

std::vector<StarSeed> makeStarSeeds (const std::vector<SamplePoint>& samples);

struct ProjectionInput
{
    float pitch = -0.18f, yaw = -0.62f, roll = 0.07f;
    bool frozen = false;
    float zoom = 1.0f;
    float cloudReveal = 0.0f;
    float pageEntry = 1.0f;
    int64_t selectedId = -1;
};

// Every sample as a star on a canvas of the given bounds, sorted far to near (equal depths by id). The seeds
// are those of makeStarSeeds for the same samples.
void projectSamples (const std::vector<SamplePoint>& samples, const std::vector<StarSeed>& seeds,
                     const ProjectionInput& view, juce::Rectangle<float> bounds, std::vector<ProjectedStar>& out);
void projectSamples (const std::vector<SamplePoint>& samples, const ProjectionInput& view, juce::Rectangle<float> bounds,
                     std::vector<ProjectedStar>& out);

// The kind of a sample: its category, plus " / " and its content type when that says more.
juce::String sampleKindText (const SamplePoint& point);
} // namespace tolvane::galaxy
