/*
 * Works out where the rings, steps and satellites of the sequencer view lie, and turns a point
 * back into the thing under it. computeGeometry derives the radii from the component's current
 * size, the step helpers turn lane rate, pattern length and timing offset into angles, and
 * hitTestPolarTarget searches with the same numbers. Three step numbers are in play: the visual
 * step on a ring, the grid step of the pattern and the storage step the processor works with.
 * Geometry is computed afresh on request, but the satellite bounds are stored and have to be
 * rebuilt on resizing.
 */
#include "views/CircularSequencerComponent.h"
#include "views/CircularSequencerMath.h"

#include <cmath>
#include <limits>

using tolvane::rings::normaliseDegrees;

CircularSequencerComponent::CircularSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow)
    : processor (owner), bank (bankToShow)
{
    laneRates.fill (LaneRate::Normal);
    auto& tree = processor.getValueTreeState();
    for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
    {
        // The pointers to the live parameter values are kept so that later reads need no lookup by
        // name. getRawParameterValue gives null for an unknown id, so the pointer has to be tested
        // before it is loaded.
        laneNudgeParams[lane] = tree.getRawParameterValue (tolvane::makeLaneParameterId (bank, (int) lane, "nudge"));
        laneMuteParams[lane] = tree.getRawParameterValue (tolvane::makeLaneParameterId (bank, (int) lane, "mute"));
        laneSoloParams[lane] = tree.getRawParameterValue (tolvane::makeLaneParameterId (bank, (int) lane, "solo"));
    }
}

CircularSequencerComponent::~CircularSequencerComponent() = default;

//============================================================================== rates
void CircularSequencerComponent::setLaneRates (const std::array<LaneRate, tolvane::numLanes>& rates)
{
    // The editor hands the rates over at every refresh tick; only a change is worth a repaint.
    if (rates == laneRates)
        return;
    laneRates = rates;
    repaint();
}

void CircularSequencerComponent::setLaneRate (int lane, LaneRate rate)
{
    if (! tolvane::isValidLane (lane))
        return;
    laneRates[(size_t) lane] = rate;
    repaint();
}

CircularSequencerComponent::LaneRate CircularSequencerComponent::getLaneRate (int lane) const noexcept
{
    return tolvane::isValidLane (lane) ? laneRates[(size_t) lane] : LaneRate::Normal;
}

void CircularSequencerComponent::setSelectedBassStep (int storageStep)
{
    const int step = tolvane::isValidStep (storageStep) ? storageStep : -1;
    if (step != selectedBassStep)
    {
        selectedBassStep = step;
        repaint();
    }
}

//============================================================================== geometry
CircularSequencerComponent::Geometry CircularSequencerComponent::computeGeometry() const
{
    Geometry g;
    const auto area = getLocalBounds().toFloat().reduced (8.0f);
    const float side = juce::jmax (140.0f, juce::jmin (area.getWidth(), area.getHeight()));
    g.bounds = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    g.centre = g.bounds.getCentre();

    g.satelliteRadius = juce::jlimit (12.0f, 15.5f, 0.027f * side);
    // The farthest a satellite centre may lie, which leaves its outer edge 8 pixels inside the
    // square. At side 584 the satellite radius is 15.5, the limit 268.5 and the fit radius min
    // (261.975, 244) = 244.
    const float limit = side * 0.5f - g.satelliteRadius - 8.0f;
    const float fitRadius = juce::jmin (side * 0.5f - 1.55f * g.satelliteRadius - 6.0f, limit - g.satelliteRadius - 9.0f);

    if (showsBassLayer())
    {
        g.bassRadius = fitRadius;
        g.innerRadius = juce::jmax (34.0f, 0.24f * g.bassRadius);
        // Eight gaps: seven between the eight lanes and one out to the bass ring. With the bass
        // ring at 244 the inner radius is 58.56 and the spacing 23.18, which puts the outermost
        // lane at 220.82.
        g.laneSpacing = (g.bassRadius - g.innerRadius) / 8.0f;
        g.outerLaneRadius = g.bassRadius - g.laneSpacing;
        g.ringThickness = juce::jmax (8.0f, 0.56f * g.laneSpacing);
        g.outerRadius = juce::jmin (g.bassRadius + 0.52f * g.ringThickness, limit - g.satelliteRadius - 2.0f);
    }
    else
    {
        g.innerRadius = juce::jmax (22.0f, 0.1f * side);
        g.outerLaneRadius = fitRadius;
        // Without a bass ring the outermost lane takes the full fit radius, so the eight lanes
        // leave seven gaps.
        g.laneSpacing = (g.outerLaneRadius - g.innerRadius) / 7.0f;
        g.ringThickness = juce::jmax (8.0f, 0.58f * g.laneSpacing);
        g.outerRadius = juce::jmin (g.outerLaneRadius + 0.64f * g.ringThickness, limit - g.satelliteRadius - 2.0f);
    }

    g.satelliteOrbitRadius = juce::jmin (g.outerRadius + g.satelliteRadius + 2.0f, limit);
    return g;
}

void CircularSequencerComponent::rebuildSatelliteBounds (const Geometry& g)
{
    const float diameter = 2.0f * g.satelliteRadius;
    // Satellites sit 45 degrees apart, so eight of them fill the circle evenly. Hit testing reads
    // these stored rectangles, not the geometry.
    for (size_t lane = 0; lane < satelliteBounds.size(); ++lane)
        satelliteBounds[lane] = juce::Rectangle<float> (diameter, diameter)
                                    .withCentre (getPointOnCircle (g.centre, g.satelliteOrbitRadius, 45.0f * (float) lane));
}

void CircularSequencerComponent::resized()
{
    rebuildSatelliteBounds (computeGeometry());
}

juce::Rectangle<float> CircularSequencerComponent::getSatelliteBounds (int lane) const noexcept
{
    return tolvane::isValidLane (lane) ? satelliteBounds[(size_t) lane] : juce::Rectangle<float>();
}

float CircularSequencerComponent::getLaneRadius (const Geometry& g, int lane) const noexcept
{
    // Clamping gives lane -1 the innermost radius and a lane number that is too large the
    // outermost.
    return g.innerRadius + (float) juce::jlimit (0, tolvane::numLanes - 1, lane) * g.laneSpacing;
}

//============================================================================== steps and angles
int CircularSequencerComponent::getBasePatternStepCount() const noexcept
{
    return juce::jmax (1, processor.getPatternStepCount (bank));
}

float CircularSequencerComponent::getPatternGridSliceDegrees() const noexcept
{
    return 360.0f / (float) getBasePatternStepCount();
}

int CircularSequencerComponent::getVisualStepCount (int lane) const noexcept
{
    const int n = getBasePatternStepCount();
    switch (getLaneRate (lane))
    {
        // With 16 pattern steps a lane shows 8, 16 or 32 cells. The cap means that a 24-step
        // pattern at Double also shows 32, not 48.
        case LaneRate::Half:   return juce::jmax (1, n / 2);
        case LaneRate::Double: return juce::jmin (32, 2 * n);
        case LaneRate::Normal: break;
    }
    return n;
}

float CircularSequencerComponent::getStepBaseAngleDegrees (int lane, int visualStep) const noexcept
{
    return 360.0f / (float) juce::jmax (1, getVisualStepCount (lane)) * (float) visualStep;
}

int CircularSequencerComponent::visualStepToPatternStep (int lane, int visualStep) const noexcept
{
    const int n = getBasePatternStepCount();
    const int c = juce::jmax (1, getVisualStepCount (lane));
    // Integer division rounds down: with 16 steps, visual step 3 at Half gives 3 * 16 / 8 = 6,
    // while visual steps 4 and 5 at Double both give 2, so two cells on the ring share one pattern
    // step. The result is a grid step, which still has to be mapped to storage for the active
    // slot.
    const int logical = juce::jlimit (0, n - 1, visualStep * n / c);
    return processor.mapPatternGridStepToStorageStep (bank, processor.getActivePatternSlot(), logical);
}

float CircularSequencerComponent::getStepAngleDegrees (int lane, int visualStep) const noexcept
{
    const auto offset = processor.getLaneEffectiveTimingOffsetSteps (bank, lane, visualStepToPatternStep (lane, visualStep));
    // The offset counts pattern steps, so it is scaled by the pattern slice at Half and Double
    // too: with 16 steps, an offset of 0.2 turns the step by 0.2 * 22.5 = 4.5 degrees.
    return normaliseDegrees (getStepBaseAngleDegrees (lane, visualStep) + offset * getPatternGridSliceDegrees());
}

int CircularSequencerComponent::getBassVisualStepCount() const noexcept
{
    return juce::jmax (1, processor.getPatternStepCount (DrumBank::Core));
}

int CircularSequencerComponent::bassVisualStepToStorageStep (int visualStep) const noexcept
{
    return processor.mapPatternGridStepToStorageStep (DrumBank::Core, processor.getActivePatternSlot(), visualStep);
}

float CircularSequencerComponent::getBassStepBaseAngleDegrees (int visualStep) const noexcept
{
    return getPatternGridSliceDegrees() * (float) juce::jlimit (0, getBassVisualStepCount() - 1, visualStep);
}

float CircularSequencerComponent::getBassStepAngleDegrees (int storageStep) const noexcept
{
    // This method takes a storage step, unlike getStepAngleDegrees, so the visual step is found by
    // searching the mapping. The first match wins, and a step that is not on the ring falls back
    // to position 0.
    int visual = 0;
    for (int i = 0; i < getBassVisualStepCount(); ++i)
        if (bassVisualStepToStorageStep (i) == storageStep)
        {
            visual = i;
            break;
        }

    // The limit keeps a shifted step within 0.24 of a slice from its grid place, which is 5.4
    // degrees at 16 steps.
    const auto offset = juce::jlimit (-0.24f, 0.24f, processor.getBassEffectiveTimingOffsetSteps (storageStep));
    return normaliseDegrees (getBassStepBaseAngleDegrees (visual) + offset * getPatternGridSliceDegrees());
}

//============================================================================== points and angles
juce::Point<float> CircularSequencerComponent::getPointOnCircle (juce::Point<float> centre, float radius, float angleDegrees) noexcept
{
    return tolvane::rings::pointOnCircle (centre, radius, angleDegrees);
}

float CircularSequencerComponent::getAngleDegreesForPosition (juce::Point<float> position, juce::Point<float> centre) const noexcept
{
    return tolvane::rings::angleDegreesAround (position, centre);
}

float CircularSequencerComponent::getDistanceFromCenter (juce::Point<float> position, juce::Point<float> centre) const noexcept
{
    return position.getDistanceFrom (centre);
}

//============================================================================== lanes
juce::Colour CircularSequencerComponent::getLaneColour (int lane) const noexcept
{
    static constexpr juce::uint32 colours[tolvane::numLanes] = { 0xff72a6ff, 0xff4f84ff, 0xffef7259, 0xfff4a04b,
                                                                0xffd7dde8, 0xfff5f7fb, 0xff4dc87f, 0xffad72ff };
    return juce::Colour (colours[juce::jlimit (0, tolvane::numLanes - 1, lane)]);
}

bool CircularSequencerComponent::isLaneMuted (int lane) const noexcept
{
    // The parameter is a float used as a switch, hence the test at 0.5. An invalid lane or a null
    // pointer counts as not muted.
    return tolvane::isValidLane (lane) && laneMuteParams[(size_t) lane] != nullptr && laneMuteParams[(size_t) lane]->load() > 0.5f;
}

bool CircularSequencerComponent::isLaneSoloed (int lane) const noexcept
{
    return tolvane::isValidLane (lane) && laneSoloParams[(size_t) lane] != nullptr && laneSoloParams[(size_t) lane]->load() > 0.5f;
}

//============================================================================== hit testing
CircularSequencerComponent::HitTarget CircularSequencerComponent::hitTestPolarTarget (juce::Point<float> p) const
{
    using tolvane::rings::distanceToArcStroke;

    // A target is filled in the order lane, step, satellite, bass, laneRing. Its step is a visual
    // step for a lane but a storage step for the bass, so callers convert the first and not the
    // second. Satellites are tested first and win over a ring at the same point.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        if (satelliteBounds[(size_t) lane].contains (p))
            return { lane, -1, true, false, false };

    const auto g = computeGeometry();
    float best = std::numeric_limits<float>::max();
    const int selectedLane = processor.getSelectedLane (bank);
    const float distance = getDistanceFromCenter (p, g.centre);

    int bassCandidate = -1;
    if (showsBassLayer())
    {
        const float tolerance = 0.78f * g.ringThickness * 0.8f + 5.0f;
        float nearest = std::numeric_limits<float>::max();
        int nearestStep = -1;
        for (int i = 0; i < getBassVisualStepCount(); ++i)
        {
            const int s = bassVisualStepToStorageStep (i);
            // The distance is the smaller of that to the grid place and, for a sounding step, that
            // to the place shifted by its timing, so the step can be hit at either.
            float d = distanceToArcStroke (p, g.centre, g.bassRadius, getBassStepBaseAngleDegrees (i), 8.2f);
            if (processor.getEffectiveBassStepVelocity (s) > 0.001f)
                d = juce::jmin (d, distanceToArcStroke (p, g.centre, g.bassRadius, getBassStepAngleDegrees (s), 8.2f));
            if (d < nearest)
            {
                nearest = d;
                nearestStep = s;
            }
        }
        if (nearestStep >= 0 && nearest <= tolerance)
        {
            best = nearest;
            bassCandidate = nearestStep;
        }
    }

    int ringLane = -1, stepLane = -1, stepVisual = -1;
    float bestRadial = std::numeric_limits<float>::max();
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const float r = getLaneRadius (g, lane);
        const float radial = std::abs (distance - r);
        // The nearest ring is remembered apart from the steps, as a fallback for points in the
        // gaps between them.
        if (radial <= 0.82f * g.ringThickness + 4.0f && radial < bestRadial)
        {
            bestRadial = radial;
            ringLane = lane;
        }

        const int c = getVisualStepCount (lane);
        // Works out at 111.6 / c: 6.975 degrees for 16 steps, held at 12.5 for 8 steps and at 5
        // for 32.
        const float halfSpan = juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) c);
        // The selected lane gets a wider stroke and so a larger tolerance: at a ring thickness of
        // 12.5 it is 11.66 pixels against 10.76.
        const float width = g.ringThickness * (lane == selectedLane ? 0.74f : 0.64f);
        const float tolerance = 0.72f * width + 5.0f;
        float nearest = std::numeric_limits<float>::max();
        int nearestVisual = -1;
        for (int v = 0; v < c; ++v)
        {
            float d = distanceToArcStroke (p, g.centre, r, getStepBaseAngleDegrees (lane, v), halfSpan);
            if (processor.getEffectiveStepVelocity (bank, lane, visualStepToPatternStep (lane, v)) > 0.001f)
                d = juce::jmin (d, distanceToArcStroke (p, g.centre, r, getStepAngleDegrees (lane, v), halfSpan));
            if (d < nearest)
            {
                nearest = d;
                nearestVisual = v;
            }
        }
        // best already holds the bass distance if a bass step was near enough, so a lane step has
        // to be strictly closer to take over, and a tie stays with the earlier find.
        if (nearestVisual >= 0 && nearest <= tolerance && nearest < best)
        {
            best = nearest;
            stepLane = lane;
            stepVisual = nearestVisual;
            bassCandidate = -1;
        }
    }

    if (bassCandidate >= 0)
        return { -1, bassCandidate, false, true, false };
    if (stepLane >= 0)
        return { stepLane, stepVisual, false, false, false };
    if (ringLane >= 0)
        return { ringLane, -1, false, false, true };
    return {};
}

float CircularSequencerComponent::velocityFromPointer (juce::Point<float> position, const Geometry& g, int lane) const noexcept
{
    const float r = getLaneRadius (g, lane);
    const float d = getDistanceFromCenter (position, g.centre);
    const float k = 0.72f * g.ringThickness;
    // Maps the distance across the ring to a velocity. With r = 100 and a thickness of 12.5, k is
    // 9, so a distance of 91 gives 0.18, 100 gives 0.59 and 109 gives 1. Farther in, the floor of
    // 0.15 applies, so drawing a velocity leaves the step on.
    return juce::jlimit (0.15f, 1.0f, 0.18f + (d - (r - k)) / (2.0f * k) * (1.0f - 0.18f));
}
