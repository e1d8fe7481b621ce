/*
 * Checks where a lane is placed when bridge movement is on, by asking the processor for the
 * placement at a given position in quarter notes. No audio is rendered. The first tests compare
 * still, orbiting, ping and figure-eight lanes with values worked out by hand, the next ones take
 * the helper functions by themselves, and the last rolls random movements and checks the limits
 * they have to keep.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;

namespace
{
    void setMovement (Processor& p, int lane, int signature, int timeIndex, float pan, float depth)
    {
        // Pan and depth are the centre the figure moves around. The amount and both axes are at
        // full, so the expected values need no further scaling. Signatures 0, 1 and 2 are orbit,
        // ping and figure eight.
        p.setLanePanValue (DrumBank::Core, lane, pan);
        p.setLaneDepthValue (DrumBank::Core, lane, depth);
        p.setLaneBridgeMovementEnabled (DrumBank::Core, lane, true);
        p.setLaneBridgeMovementSignature (DrumBank::Core, lane, signature);
        p.setLaneBridgeMovementTimeIndex (DrumBank::Core, lane, timeIndex);
        p.setLaneBridgeMovementAmount (DrumBank::Core, lane, 1.0f);
        p.setLaneBridgeMovementLeftRight (DrumBank::Core, lane, 1.0f);
        p.setLaneBridgeMovementFrontBack (DrumBank::Core, lane, 1.0f);
    }
}

TEST (BridgeMovement, StillLaneKeepsItsParameters)
{
    Processor p;
    p.setLanePanValue (DrumBank::Shadow, 3, -0.4f);
    p.setLaneDepthValue (DrumBank::Shadow, 3, 0.3f);
    p.setLaneElevationDegrees (DrumBank::Shadow, 3, 20.0f);
    p.setLaneRearHemisphere (DrumBank::Shadow, 3, true);

    // Movement was not switched on for this lane, so the position 2.7 must have no influence.
    const auto placement = p.getLaneBridgePlacement (DrumBank::Shadow, 3, 2.7);
    EXPECT_NEAR (placement.pan, -0.4f, 1.0e-6f);
    EXPECT_NEAR (placement.depth, 0.3f, 1.0e-6f);
    EXPECT_NEAR (placement.elevation, 20.0f, 1.0e-6f);
    EXPECT_TRUE (placement.rear);

    const auto defaults = p.getLaneBridgeMovementState (DrumBank::Core, 9);
    EXPECT_FALSE (defaults.enabled);
    EXPECT_EQ (defaults.timeIndex, 2);
    EXPECT_FLOAT_EQ (defaults.amount, 0.55f);
}

TEST (BridgeMovement, OrbitFigures)
{
    Processor p;
    setMovement (p, 2, 0, 2, 0.0f, 0.5f);

    struct Row { double ppq; float pan, depth; };
    // Time index 2 is one bar, a period of four quarter notes. Position 1.0 is a quarter turn: pan
    // is at its right peak and depth back at its centre. Half a turn later, at 3.0, pan is at its
    // left peak.
    for (const auto& row : { Row { 1.0, 1.0f, 0.5f }, Row { 2.0, 0.0f, 0.0f }, Row { 0.0, 0.0f, 1.0f }, Row { 3.0, -1.0f, 0.5f } })
    {
        const auto placement = p.getLaneBridgePlacement (DrumBank::Core, 2, row.ppq);
        EXPECT_NEAR (placement.pan, row.pan, 1.0e-5f) << row.ppq;
        EXPECT_NEAR (placement.depth, row.depth, 1.0e-5f) << row.ppq;
    }

    // A non-finite position leaves the lane where its parameters put it.
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 2, std::numeric_limits<double>::quiet_NaN()).depth, 0.5f, 1.0e-6f);
}

TEST (BridgeMovement, PingAndFigureEight)
{
    Processor p;
    setMovement (p, 4, 1, 2, 0.0f, 0.5f);
    // Ping: a triangle across the period, equal to the sine at its peaks and linear between.
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 4, 1.0).pan, 1.0f, 1.0e-5f);
    // Half a quarter note is an eighth of the period. The triangle gives 0.5 there, where a sine
    // would give about 0.707.
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 4, 0.5).pan, 0.5f, 1.0e-5f);

    setMovement (p, 4, 2, 2, 0.0f, 0.5f);
    // Figure 8: front-back twice per period at 0.85 of its depth.
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 4, 0.0).depth, 0.5f + 0.85f * 0.52f, 1.0e-5f);
    // One quarter note is half a front-back cycle, so the depth has swung to the other side: 0.5 -
    // 0.442 = 0.058, against 0.942 at positions 0 and 2.
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 4, 1.0).depth, 0.5f - 0.85f * 0.52f, 1.0e-5f);
    EXPECT_NEAR (p.getLaneBridgePlacement (DrumBank::Core, 4, 2.0).depth, 0.5f + 0.85f * 0.52f, 1.0e-5f);
}

TEST (BridgeMovement, TimeIndexAndShapes)
{
    // Indices 0 to 4 double the period from a quarter bar to four bars. Those outside are held at
    // the nearest end, as -1 and 7 show.
    const std::pair<int, double> rows[] { { -1, 0.25 }, { 0, 0.25 }, { 1, 0.5 }, { 2, 1.0 }, { 3, 2.0 }, { 4, 4.0 }, { 7, 4.0 } };
    for (const auto& [index, bars] : rows)
        EXPECT_DOUBLE_EQ (tolvane::bridgeMovementTimeBarsForIndex (index), bars) << index;

    // The input is a phase in radians: the peak lies at a quarter turn and half the height at an
    // eighth.
    EXPECT_NEAR (tolvane::triangleMotionValue (juce::MathConstants<double>::halfPi), 1.0, 1.0e-12);
    EXPECT_NEAR (tolvane::triangleMotionValue (juce::MathConstants<double>::pi / 4.0), 0.5, 1.0e-12);

    Processor p;
    // The setter limits the index as well, so the stored state holds 4 and not 7.
    p.setLaneBridgeMovementTimeIndex (DrumBank::Core, 1, 7);
    EXPECT_EQ (p.getLaneBridgeMovementState (DrumBank::Core, 1).timeIndex, 4);
}

TEST (BridgeMovement, WeightedSignature)
{
    juce::Random rng (99);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ (tolvane::chooseWeightedBridgeSignature (rng, { 1.0f, 0.0f, 0.0f }), 0);
        EXPECT_EQ (tolvane::chooseWeightedBridgeSignature (rng, { 0.0f, 0.0f, 1.0f }), 2);
        // With no weight at all there are no proportions to draw from. The result must still be a
        // valid signature, and 1 is not accepted.
        const auto zero = tolvane::chooseWeightedBridgeSignature (rng, { 0.0f, 0.0f, 0.0f });
        EXPECT_TRUE (zero == 2 || zero == 0);
    }

    int counts[3] {};
    for (int i = 0; i < 3000; ++i)
        ++counts[tolvane::chooseWeightedBridgeSignature (rng, { 0.5f, 0.5f, 0.0f })];
    EXPECT_EQ (counts[2], 0);
    // The spread of 3000 even draws is about 27, so a margin of 150 is more than five times that,
    // and the fixed seed makes the run repeatable.
    EXPECT_NEAR (counts[0], 1500, 150);
}

TEST (BridgeMovement, DiceRollsFollowTheCategory)
{
    Processor p;
    // A roll is random, so one could meet the limits by luck. Twenty rolls have to stay inside
    // them.
    for (int i = 0; i < 20; ++i)
    {
        // THUMP without a sample rolls as a kick: in stereo no elevation, never behind, and close.
        p.generateBridgeMovementForLane (DrumBank::Core, 0);
        const auto placement = p.getLaneBridgePlacement (DrumBank::Core, 0, 0.0);
        const auto state = p.getLaneBridgeMovementState (DrumBank::Core, 0);
        EXPECT_EQ (p.getLaneSnapshot (DrumBank::Core, 0).elevation, 0.0f);
        EXPECT_FALSE (placement.rear);
        EXPECT_LE (p.getLaneDepth (DrumBank::Core, 0), 0.2805f);
        EXPECT_TRUE (state.enabled);
        // Index 3 is two bars, so the kick moves slowly, while the Shadow lane below stays at one
        // bar or less.
        EXPECT_GE (state.timeIndex, 3);

        // Shadow TICK sits mirrored: anchor -0.56 becomes 0.4928, plus its bias and jitter.
        p.generateBridgeMovementForLane (DrumBank::Shadow, 4);
        const auto pan = p.getLaneSnapshot (DrumBank::Shadow, 4).pan;
        // The limits come to about 0.398 and 0.648 around a middle of 0.5228. The mirrored anchor
        // is 0.56 x 0.88.
        EXPECT_GE (pan, 0.4928f + 0.03f - 0.12f - 0.0051f);
        EXPECT_LE (pan, 0.4928f + 0.03f + 0.12f + 0.0051f);
        EXPECT_LE (p.getLaneBridgeMovementState (DrumBank::Shadow, 4).timeIndex, 2);
    }

    // Of these lanes only lane 4 was rolled before, so the others show that the bank roll reaches
    // them too.
    p.generateBridgeMovementForBank (DrumBank::Shadow);
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_TRUE (p.getLaneBridgeMovementState (DrumBank::Shadow, lane).enabled);
}
