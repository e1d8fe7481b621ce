#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Angle arithmetic of the ring sequencer. Angles are in degrees, 0 at twelve o'clock, clockwise on screen.
namespace tolvane::rings
{
// Into [0, 360).
inline float normaliseDegrees (float degrees) noexcept
{
    if (! std::isfinite (degrees))
        return 0.0f;
    degrees = std::fmod (degrees, 360.0f);
    if (degrees < 0.0f)
        degrees += 360.0f;
    return degrees >= 360.0f ? 0.0f : degrees;
}

// a - b on the shorter way round, in (-180, 180].
inline float signedAngularDeltaDegrees (float a, float b) noexcept
{
    float delta = normaliseDegrees (a) - normaliseDegrees (b);
    while (delta <= -180.0f)
        delta += 360.0f;
    while (delta > 180.0f)
        delta -= 360.0f;
    return delta;
}

inline juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angleDegrees) noexcept
{
    const float a = juce::degreesToRadians (angleDegrees - 90.0f);
    return { centre.x + radius * std::cos (a), centre.y + radius * std::sin (a) };
}

inline float angleDegreesAround (juce::Point<float> position, juce::Point<float> centre) noexcept
{
    return normaliseDegrees (juce::radiansToDegrees (std::atan2 (position.y - centre.y, position.x - centre.x)) + 90.0f);
}

// Distance from a point to the nearest point of the arc of a circle spanning centreAngle +- halfSpan.
inline float distanceToArcStroke (juce::Point<float> point, juce::Point<float> centre, float radius,
                                  float centreAngleDegrees, float halfSpanDegrees) noexcept
{
    const float delta = juce::jlimit (-halfSpanDegrees, halfSpanDegrees,
                                      signedAngularDeltaDegrees (angleDegreesAround (point, centre), centreAngleDegrees));
    return point.getDistanceFrom (pointOnCircle (centre, radius, normaliseDegrees (centreAngleDegrees + delta)));
}
} // namespace tolvane::rings
