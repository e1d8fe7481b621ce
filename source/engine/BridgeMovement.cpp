/*
 * Computes where a lane's sound sits in the stereo or binaural field at a given musical time, and
 * rolls random placements and movements for lanes. Reading goes from parameter atomics through
 * clamping into a movement state, which is turned into a periodic offset on the lane's stored pan
 * and depth. The dice work the other way: a category profile bounds each random draw, and the
 * results go through the setters into the same lane parameters. The moving position is derived
 * from the musical position on each call and is not accumulated, so jumping in the arrangement
 * lands on the matching point of the path.
 */
#include "core/PluginProcessor.h"

#include "library/LibraryQueries.h"

using namespace tolvane;

namespace
{
    using Range = juce::Range<float>;

    // How a freshly rolled placement and movement look for one sample category.
    struct BridgeDiceProfile
    {
        // Multiplies the lane's pan anchor, so small values hold a category near the centre
        // whichever lane it plays on, while values above 1 push it further out than the anchor.
        float panAnchorScale;
        float panJitter;
        // Pan is clamped to its range after the roll; the other five are the spans that values are
        // drawn from, with elevation in degrees.
        Range panRange, depthJitterRange, elevationRange, amountRange, leftRightRange, frontBackRange;
        // Both ends are inclusive indices into the table of bridgeMovementTimeBarsForIndex, so a
        // lower index means a faster movement.
        int lowestTimeIndex, highestTimeIndex;
        // Relative weights of signatures 0, 1 and 2; the chooser divides by their sum in effect,
        // so they need not add up to exactly 1.
        std::array<float, 3> signatureWeights;
        float rearProbability;
        bool elevationFlipAllowed;
    };

    const BridgeDiceProfile& bridgeDiceProfileForCategory (SampleCategory category)
    {
        // Rows are selected by the numeric value of the category, so their order must follow the
        // enum. The table is static, which keeps the returned reference valid after the call.
        static const BridgeDiceProfile profiles[] {
            { 0.12f, 0.04f, { -0.12f, 0.12f }, { -0.04f, 0.04f }, { 0.0f, 4.0f },   { 0.08f, 0.18f }, { 0.08f, 0.2f },  { 0.04f, 0.12f }, 3, 4, { 0.76f, 0.18f, 0.06f }, 0.0f,  false },
            { 0.4f,  0.1f,  { -0.28f, 0.28f }, { -0.06f, 0.08f }, { 4.0f, 12.0f },  { 0.16f, 0.32f }, { 0.16f, 0.34f }, { 0.1f, 0.24f },  2, 3, { 0.46f, 0.34f, 0.2f },  0.02f, false },
            { 0.58f, 0.12f, { -0.4f, 0.4f },   { -0.04f, 0.1f },  { 8.0f, 16.0f },  { 0.22f, 0.4f },  { 0.22f, 0.46f }, { 0.12f, 0.28f }, 1, 3, { 0.3f, 0.42f, 0.28f },  0.06f, false },
            { 1.0f,  0.12f, { -0.82f, 0.82f }, { -0.04f, 0.1f },  { 10.0f, 20.0f }, { 0.28f, 0.5f },  { 0.3f, 0.62f },  { 0.14f, 0.3f },  0, 2, { 0.28f, 0.46f, 0.26f }, 0.14f, false },
            { 1.06f, 0.14f, { -0.86f, 0.86f }, { -0.02f, 0.12f }, { 12.0f, 24.0f }, { 0.32f, 0.58f }, { 0.36f, 0.72f }, { 0.18f, 0.38f }, 0, 2, { 0.24f, 0.34f, 0.42f }, 0.18f, false },
            { 0.76f, 0.18f, { -0.78f, 0.78f }, { -0.06f, 0.12f }, { 6.0f, 18.0f },  { 0.22f, 0.5f },  { 0.24f, 0.6f },  { 0.16f, 0.4f },  1, 3, { 0.36f, 0.3f, 0.34f },  0.12f, false },
            { 0.68f, 0.16f, { -0.62f, 0.62f }, { -0.05f, 0.1f },  { 2.0f, 12.0f },  { 0.16f, 0.38f }, { 0.18f, 0.46f }, { 0.12f, 0.3f },  1, 3, { 0.44f, 0.34f, 0.22f }, 0.08f, false },
            { 0.18f, 0.05f, { -0.16f, 0.16f }, { -0.03f, 0.06f }, { 0.0f, 6.0f },   { 0.1f, 0.22f },  { 0.1f, 0.26f },  { 0.1f, 0.22f },  2, 4, { 0.64f, 0.24f, 0.12f }, 0.0f,  false },
            { 1.08f, 0.16f, { -0.9f, 0.9f },   { 0.0f, 0.14f },   { 14.0f, 28.0f }, { 0.3f, 0.6f },   { 0.34f, 0.76f }, { 0.2f, 0.44f },  0, 2, { 0.26f, 0.24f, 0.5f },  0.22f, false },
            { 1.12f, 0.2f,  { -0.92f, 0.92f }, { 0.04f, 0.18f },  { 12.0f, 32.0f }, { 0.4f, 0.78f },  { 0.42f, 0.88f }, { 0.28f, 0.7f },  1, 4, { 0.26f, 0.18f, 0.56f }, 0.48f, true },
            { 0.92f, 0.18f, { -0.86f, 0.86f }, { 0.02f, 0.16f },  { 8.0f, 24.0f },  { 0.3f, 0.62f },  { 0.34f, 0.76f }, { 0.22f, 0.54f }, 1, 4, { 0.34f, 0.2f, 0.46f },  0.28f, true },
            { 0.86f, 0.16f, { -0.82f, 0.82f }, { 0.02f, 0.16f },  { 10.0f, 26.0f }, { 0.3f, 0.62f },  { 0.34f, 0.74f }, { 0.22f, 0.56f }, 1, 4, { 0.28f, 0.2f, 0.52f },  0.34f, true },
            { 0.96f, 0.18f, { -0.9f, 0.9f },   { 0.04f, 0.18f },  { 8.0f, 28.0f },  { 0.34f, 0.7f },  { 0.36f, 0.82f }, { 0.24f, 0.6f },  1, 4, { 0.24f, 0.18f, 0.58f }, 0.38f, true },
            { 1.04f, 0.16f, { -0.92f, 0.92f }, { 0.08f, 0.2f },   { 10.0f, 30.0f }, { 0.36f, 0.72f }, { 0.34f, 0.78f }, { 0.3f, 0.68f },  2, 4, { 0.38f, 0.12f, 0.5f },  0.44f, true },
            { 0.72f, 0.18f, { -0.76f, 0.76f }, { -0.04f, 0.14f }, { 4.0f, 18.0f },  { 0.22f, 0.52f }, { 0.24f, 0.62f }, { 0.14f, 0.4f },  1, 3, { 0.4f, 0.28f, 0.32f },  0.12f, false },
        };

        const auto index = static_cast<int> (category);
        // Values 0 to 13 have a row of their own; anything else, negative values included, shares
        // the last row, 14.
        return profiles[index >= 0 && index < 14 ? index : 14];
    }

    // One anchor per lane, negative for left and positive for right. It is indexed by lane without
    // a check, so the lane must be validated first and a new lane needs a new entry.
    constexpr float bridgeDiceLanePanAnchors[] { 0.0f, -0.22f, 0.12f, -0.18f, -0.56f, 0.6f, -0.32f, 0.46f };

    bool isLowCategory (SampleCategory category)
    {
        return category == SampleCategory::Kick || category == SampleCategory::Bass;
    }

    float randomSignedValue (juce::Random& rng, float amount) { return (2.0f * rng.nextFloat() - 1.0f) * amount; }
    float randomValueInRange (juce::Random& rng, Range range) { return range.getStart() + rng.nextFloat() * (range.getEnd() - range.getStart()); }

    float readClamped (const std::atomic<float>* ref, float fallback, float low, float high)
    {
        const auto value = ref != nullptr ? ref->load() : fallback;
        // The finite test comes before the clamp because a NaN passes through comparisons and
        // would reach the placement. The fallback itself is returned unclamped in that case, so
        // callers must pass one inside the range.
        return std::isfinite (value) ? juce::jlimit (low, high, value) : fallback;
    }
}

int tolvane::chooseWeightedBridgeSignature (juce::Random& rng, const std::array<float, 3>& weights)
{
    const auto total = std::max (0.001f, weights[0] + weights[1] + weights[2]);
    auto r = rng.nextFloat() * total;

    for (int i = 0; i < 3; ++i)
    {
        r -= weights[static_cast<size_t> (i)];
        if (r <= 0.0f)
            return i;
    }

    // Reached when rounding leaves a tiny positive remainder after the last weight, or when the
    // weights are all zero and the total is the 0.001 floor.
    return 2;
}

double tolvane::bridgeMovementTimeBarsForIndex (int index) noexcept
{
    static constexpr double bars[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    return bars[juce::jlimit (0, 4, index)];
}

// A triangle wave with the period and zero crossings of a sine: asin undoes the curve and 2 / pi
// scales it to -1..1. At pi / 4 it gives 0.5 where the sine gives about 0.71.
double tolvane::triangleMotionValue (double x) noexcept
{
    return std::asin (std::sin (x)) * 2.0 / juce::MathConstants<double>::pi;
}

double TolvaneAudioProcessor::getCurrentBridgePpq() const
{
    // Counts four quarter notes to a bar, so bar 2 at position 0.5 is 10.
    return 4.0 * currentArrangementBar.load() + 4.0 * barPosition.load();
}

TolvaneAudioProcessor::BridgeMovementState TolvaneAudioProcessor::getLaneBridgeMovementState (DrumBank bank, int lane) const
{
    BridgeMovementState state;
    if (! isValidLane (lane))
        return state;

    const auto& refs = getLaneParameterRefs (bank, lane);
    state.enabled = refs.movement != nullptr && refs.movement->load() > 0.5f;
    // Indices are stored as floats, so they are clamped and then rounded to a whole number, which
    // leaves 0 to 4 here and 0 to 2 for the signature.
    state.timeIndex = juce::roundToInt (readClamped (refs.movementTime, 2.0f, 0.0f, 4.0f));
    state.signature = juce::roundToInt (readClamped (refs.movementSignature, 0.0f, 0.0f, 2.0f));
    state.amount = readClamped (refs.movementAmount, 0.55f, 0.0f, 1.0f);
    state.leftRight = readClamped (refs.movementLr, 0.72f, 0.0f, 1.0f);
    state.frontBack = readClamped (refs.movementFb, 0.46f, 0.0f, 1.0f);
    return state;
}

float TolvaneAudioProcessor::getLaneDepth (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return 0.0f;

    return readClamped (getLaneParameterRefs (bank, lane).depth, getLaneParameterDefaults (bank, lane).depth, 0.0f, 1.0f);
}

TolvaneAudioProcessor::LaneBridgePlacement TolvaneAudioProcessor::getLaneBridgePlacement (DrumBank bank, int lane, double ppq) const
{
    const auto snapshot = getLaneSnapshot (bank, lane);
    LaneBridgePlacement placement { snapshot.pan, getLaneDepth (bank, lane), snapshot.elevation, snapshot.rear };

    const auto movement = getLaneBridgeMovementState (bank, lane);
    // A lane that is not moving keeps its stored placement; a position that is not finite would
    // otherwise put NaN into pan and depth.
    if (! isValidLane (lane) || ! movement.enabled || ! std::isfinite (ppq))
        return placement;

    const auto bars = std::max (0.125, bridgeMovementTimeBarsForIndex (movement.timeIndex));
    // One full turn takes `bars` bars of four quarter notes: at index 2, one bar, position 1 is a
    // quarter turn.
    const auto phase = ppq / (4.0 * bars) * juce::MathConstants<double>::twoPi;
    double x = 0.0, y = 0.0;

    switch (movement.signature)
    {
        // The default path is an ellipse. Signature 1 moves evenly from side to side instead of
        // slowing at the edges. Signature 2 swings along an arc and back, since cos (2p) = 1 - 2
        // sin² (p): y is 0.85 at the centre and -0.85 at both sides.
        case 1:  x = triangleMotionValue (phase); y = std::cos (phase); break;
        case 2:  x = std::sin (phase); y = 0.85 * std::cos (2.0 * phase); break;
        default: x = std::sin (phase); y = std::cos (phase); break;
    }

    const auto a = juce::jlimit (0.0f, 1.0f, movement.amount);
    // The movement is an offset around the stored pan, so a swing past the edge is held there.
    // With pan 0.2, left-right 0.72 and amount 0.55, the furthest right is 0.2 + 0.396 = 0.596.
    placement.pan = juce::jlimit (-1.0f, 1.0f, placement.pan + static_cast<float> (x) * movement.leftRight * a);
    // Depth spans 0..1 where pan spans -1..1, so its swing is scaled to about half. Elevation and
    // rear do not move.
    placement.depth = juce::jlimit (0.0f, 1.0f, placement.depth + static_cast<float> (y) * movement.frontBack * a * 0.52f);
    return placement;
}

TolvaneAudioProcessor::LaneBridgePlacement TolvaneAudioProcessor::getLaneBridgePlacement (DrumBank bank, int lane) const
{
    return getLaneBridgePlacement (bank, lane, getCurrentBridgePpq());
}

//============================================================================== setters
void TolvaneAudioProcessor::setLaneRearHemisphere (DrumBank bank, int lane, bool rear)
{
    writeLaneParameter (bank, lane, "rear", rear ? 1.0f : 0.0f, false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementEnabled (DrumBank bank, int lane, bool enabled)
{
    writeLaneParameter (bank, lane, "movement", enabled ? 1.0f : 0.0f, false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementTimeIndex (DrumBank bank, int lane, int index)
{
    writeLaneParameter (bank, lane, "movement_time", static_cast<float> (juce::jlimit (0, 4, index)), false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementSignature (DrumBank bank, int lane, int signature)
{
    writeLaneParameter (bank, lane, "movement_signature", static_cast<float> (juce::jlimit (0, 2, signature)), false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementAmount (DrumBank bank, int lane, float amount)
{
    // A value that is not finite is written as 0, which stops the movement without disabling it;
    // the same rule holds for the two depths below.
    writeLaneParameter (bank, lane, "movement_amount", std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.0f, false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementLeftRight (DrumBank bank, int lane, float depth)
{
    writeLaneParameter (bank, lane, "movement_lr", std::isfinite (depth) ? juce::jlimit (0.0f, 1.0f, depth) : 0.0f, false);
}

void TolvaneAudioProcessor::setLaneBridgeMovementFrontBack (DrumBank bank, int lane, float depth)
{
    writeLaneParameter (bank, lane, "movement_fb", std::isfinite (depth) ? juce::jlimit (0.0f, 1.0f, depth) : 0.0f, false);
}

//============================================================================== the dice
void TolvaneAudioProcessor::generateBridgeMovementForLane (DrumBank bank, int lane)
{
    if (! isValidLane (lane))
        return;

    auto category = getAssignedSampleCategory (bank, lane);
    // An unassigned lane takes the first category preferred for it, and Perc if that is unknown
    // too, so the profile is not chosen by an unknown category.
    if (category == SampleCategory::Unknown)
        category = preferredCategoriesForLane (lane)[0];
    if (category == SampleCategory::Unknown)
        category = SampleCategory::Perc;

    juce::Random rng (nextSharedRandomInt());
    const bool shadow = isShadowBank (bank);
    const bool binaural = getPanMode() == PanMode::Binaural;
    const auto& profile = bridgeDiceProfileForCategory (category);
    const bool low = isLowCategory (category);
    const bool nonDrum = isNonDrumSampleCategory (category);

    auto anchor = bridgeDiceLanePanAnchors[lane];
    auto bias = 0.0f;
    if (shadow)
    {
        // A shadow bank mirrors the anchor to the other side, slightly narrower, so that it does
        // not sit on top of the same lane's main position: -0.56 becomes about 0.49. Near-central
        // anchors stay put.
        if (std::abs (anchor) > 0.1f)
            anchor = -0.88f * anchor;
        // Tested on the mirrored value, so -0.22 becomes 0.194 and gets the outward nudge, while
        // 0.12 becomes -0.106 and does not.
        if (std::abs (anchor) > 0.12f)
            bias = anchor > 0.0f ? 0.03f : -0.03f;
    }

    const auto pan = juce::jlimit (profile.panRange.getStart(), profile.panRange.getEnd(),
                                   anchor * profile.panAnchorScale + randomSignedValue (rng, profile.panJitter) + bias);

    auto depth = defaultBridgeDepthForLane (lane, shadow) + randomValueInRange (rng, profile.depthJitterRange)
               + (shadow ? 0.04f : 0.0f) + (nonDrum ? 0.03f : 0.0f);
    depth = juce::jlimit (0.0f, 1.0f, depth);
    // The cap comes after all the offsets, so low sounds stay near the front whatever the lane
    // default and jitter add up to.
    if (low)
        depth = std::min (depth, shadow ? 0.38f : 0.28f);

    auto elevation = randomValueInRange (rng, profile.elevationRange);
    if (profile.elevationFlipAllowed && binaural)
    {
        // About three rolls in ten go below the horizon, at 0.4 to 0.78 of the rolled height: 20
        // degrees becomes -8 to -15.6.
        if (rng.nextFloat() < 0.3f)
            elevation = -elevation * (0.4f + 0.38f * rng.nextFloat());
    }
    else if (! binaural)
    {
        elevation *= 0.35f;
    }
    if (! binaural && low)
        elevation = 0.0f;

    auto rearChance = binaural ? profile.rearProbability : 0.0f;
    if (shadow && binaural && ! low)
        rearChance = juce::jlimit (0.0f, 0.72f, rearChance + 0.1f);
    // nextFloat can return 0 but the comparison is strict, so a chance of 0, as in every mode but
    // binaural, can't put the lane behind.
    const bool rear = rearChance > rng.nextFloat() && ! low;

    const auto amount = juce::jlimit (0.0f, 1.0f, randomValueInRange (rng, profile.amountRange) + (shadow ? 0.05f : 0.0f));
    const auto leftRight = juce::jlimit (0.0f, 1.0f, randomValueInRange (rng, profile.leftRightRange) + (shadow ? 0.04f : 0.0f));
    const auto frontBack = juce::jlimit (0.0f, 1.0f, randomValueInRange (rng, profile.frontBackRange)
                                                     + (shadow ? 0.04f : 0.0f) + (nonDrum ? 0.04f : 0.0f));
    // nextInt excludes its argument, so the + 1 makes the highest index reachable: 1 and 4 give 1
    // + (0..3). Its argument must be positive, hence the floor of 1.
    const auto timeIndex = juce::jlimit (0, 4, profile.lowestTimeIndex
                                                   + rng.nextInt (std::max (1, profile.highestTimeIndex - profile.lowestTimeIndex + 1)));
    const auto signature = chooseWeightedBridgeSignature (rng, profile.signatureWeights);

    setLanePanValue (bank, lane, pan);
    setLaneDepthValue (bank, lane, depth);
    setLaneElevationDegrees (bank, lane, elevation);
    setLaneRearHemisphere (bank, lane, rear);
    // Rolling also switches the movement on, even for a lane where it was off.
    setLaneBridgeMovementEnabled (bank, lane, true);
    setLaneBridgeMovementTimeIndex (bank, lane, timeIndex);
    setLaneBridgeMovementSignature (bank, lane, signature);
    setLaneBridgeMovementAmount (bank, lane, amount);
    setLaneBridgeMovementLeftRight (bank, lane, leftRight);
    setLaneBridgeMovementFrontBack (bank, lane, frontBack);
}

void TolvaneAudioProcessor::generateBridgeMovementForBank (DrumBank bank)
{
    // Each lane seeds its own generator and reads its own category, so the lanes' rolls don't
    // depend on one another's results.
    for (int lane = 0; lane < numLanes; ++lane)
        generateBridgeMovementForLane (bank, lane);
}
