/*
 * Pins down how far a drum or bass step plays from its grid position, first in the plain groove
 * functions and then through a whole processor. Offsets are built in steps from a groove feel, a
 * lane nudge and the cell's stored offset, then limited; the Ppq calls turn the result into
 * quarter notes, at 0.25 a step on the straight grid and a third on the triplet grid. The
 * processor tests each start from a new TimingRig, so a change of parameter, nudge or macro state
 * acts on a neutral base and cannot reach another test. Humanize works by the gap between the live
 * value and the slot's stored one, which is why tests set both.
 */
#include <gtest/gtest.h>

#include "TestParameters.h"

using namespace tolvane;
using Processor = TolvaneAudioProcessor;
using testparams::setParameter;

namespace
{
    // A processor whose groove feels are all off and whose slot 0 holds the live macros.
    struct TimingRig
    {
        Processor p;

        TimingRig()
        {
            setParameter (p, "global_groove", 0.0f);
            // Swing is the amount that scales the groove feels; at 1 the table values arrive
            // unscaled.
            setParameter (p, "swing", 1.0f);

            // Both banks are cleared lane by lane, so an offset seen later comes from what the
            // test itself sets.
            for (const auto bank : { DrumBank::Core, DrumBank::Shadow })
                for (int lane = 0; lane < numLanes; ++lane)
                {
                    p.setLaneGrooveChoiceValue (bank, lane, 0);
                    p.setLaneNudgeValue (bank, lane, 0.0f);
                }

            // Equal live and stored macros leave no humanize gap, so offsets are neither shrunk,
            // stretched nor jittered until a test opens one.
            p.setGrooveMacroStateToCurrent (DrumBank::Core, 0);
            p.setGrooveMacroStateToCurrent (DrumBank::Shadow, 0);
        }

        // Reads slot 0, the slot whose macro state the constructor aligned; another slot would not
        // have that neutral base.
        float laneSteps (int lane, int step, DrumBank bank = DrumBank::Core)
        {
            return p.getLaneEffectiveTimingOffsetSteps (bank, 0, lane, step);
        }
    };

    constexpr float tolerance = 1.0e-5f;
}

TEST (GrooveTables, TripletGridInterpolatesTheSixteenthTable)
{
    // Each entry tells its own index (entry 7 is 0.07), so a result shows which entries were read.
    // The last one breaks the ramp to make reads of entry 15 stand out.
    GrooveTable ramp {};
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double> (i) * 0.01;
    ramp[15] = 0.5;

    // A triplet step is 4/3 of a sixteenth: step 1 lies at 1.333, a third of the way from entry 1
    // to entry 2, giving 0.01333. Step 3 lies exactly on entry 4.
    EXPECT_NEAR (grooveTableValueForGridStep (ramp, PatternStepGrid::Triplet, 1), 0.01 + (0.02 - 0.01) / 3.0, 1.0e-12);
    EXPECT_NEAR (grooveTableValueForGridStep (ramp, PatternStepGrid::Triplet, 3), 0.04, 1.0e-12);
    // Step 11 lies at 14.667, so it blends entries 14 and 15: 0.14 + 0.36 x 2/3 = 0.38.
    EXPECT_NEAR (grooveTableValueForGridStep (ramp, PatternStepGrid::Triplet, 11), 0.14 + (0.5 - 0.14) * 2.0 / 3.0, 1.0e-12);
    // Steps past the end hold the last step instead of wrapping: 40 reads as 11 here, and straight
    // step 99 reads as 15 below.
    EXPECT_NEAR (grooveTableValueForGridStep (ramp, PatternStepGrid::Triplet, 40), grooveTableValueForGridStep (ramp, PatternStepGrid::Triplet, 11), 1.0e-12);
    EXPECT_DOUBLE_EQ (grooveTableValueForGridStep (ramp, PatternStepGrid::Straight, 7), 0.07);
    EXPECT_DOUBLE_EQ (grooveTableValueForGridStep (ramp, PatternStepGrid::Straight, 99), 0.5);
}

TEST (GrooveTables, ChoicesGlobalTypesAndLimits)
{
    // Choice 1 moves step 1 by 0.18 at full amount, so a zero here is due to the choice being off
    // or outside the list, or to an amount that is not positive.
    const struct { int choice; double amount; } silent[] { { 0, 1.0 }, { -1, 1.0 }, { 15, 1.0 }, { 17, 1.0 }, { 1, 0.0 }, { 1, -0.5 } };
    for (const auto& c : silent)
        EXPECT_EQ (grooveChoiceOffsetSteps (c.choice, PatternStepGrid::Straight, 1, c.amount), 0.0) << c.choice;

    EXPECT_DOUBLE_EQ (grooveChoiceOffsetSteps (1, PatternStepGrid::Straight, 1, 1.0), 0.18);
    EXPECT_DOUBLE_EQ (grooveChoiceOffsetSteps (14, PatternStepGrid::Straight, 2, 0.5), -0.02);
    EXPECT_DOUBLE_EQ (grooveChoiceOffsetSteps (5, PatternStepGrid::Straight, 3, 1.0), -0.045);

    // Global types from Swing16 on share the lane tables, one index apart.
    for (int type = 2; type <= 15; ++type)
        for (const auto grid : { PatternStepGrid::Straight, PatternStepGrid::Triplet })
            for (int step = 0; step < 16; ++step)
                EXPECT_DOUBLE_EQ (globalGrooveOffsetSteps (static_cast<GlobalGrooveType> (type), grid, step, 0.7),
                                  grooveChoiceOffsetSteps (type - 1, grid, step, 0.7));

    // Unlike the tables, this feel repeats each four steps, below zero too. The remainder of a
    // negative number is negative in C++, hence the added 4: step -3 gives -3, then 1, and 0.4 x
    // 0.5 = 0.2.
    const double triplet[] { 0.0, 0.4, 0.22, -0.18 };
    for (int step = -4; step < 20; ++step)
    {
        const auto expected = triplet[((step % 4) + 4) % 4] * 0.5;
        EXPECT_NEAR (globalGrooveOffsetSteps (GlobalGrooveType::Triplet, PatternStepGrid::Straight, step, 0.5), expected, 1.0e-12) << step;
        // The Triplet feel adds nothing on a grid that is already in triplets.
        EXPECT_EQ (globalGrooveOffsetSteps (GlobalGrooveType::Triplet, PatternStepGrid::Triplet, step, 1.0), 0.0);
        EXPECT_EQ (globalGrooveOffsetSteps (GlobalGrooveType::Neutral, PatternStepGrid::Straight, step, 1.0), 0.0);
    }

    // The Triplet feel peaks at 0.4, above the ordinary 0.36 limit, so it needs the wider one to
    // play in full.
    EXPECT_DOUBLE_EQ (globalGrooveTimingLimitSteps (GlobalGrooveType::Triplet), 0.48);
    EXPECT_DOUBLE_EQ (globalGrooveTimingLimitSteps (GlobalGrooveType::Neutral), 0.36);
    EXPECT_DOUBLE_EQ (globalGrooveTimingLimitSteps (GlobalGrooveType::Ahead), 0.36);
}

TEST (GrooveTables, AccentTableAndBias)
{
    const float expected[] { 1.0f, 0.68f, 0.82f, 0.72f, 0.92f, 0.70f, 0.76f, 0.74f, 0.98f, 0.66f, 0.81f, 0.71f, 0.90f, 0.69f, 0.77f, 0.78f };
    const auto table = makeAccentPattern();

    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_FLOAT_EQ (table[i], expected[i]);
        // The bias is the accent minus 0.78, so it is positive on strong steps and zero on step
        // 15.
        EXPECT_NEAR (accentStepBias (static_cast<int> (i)), expected[i] - 0.78f, 1.0e-6f);
    }

    EXPECT_NEAR (accentStepBias (0), 0.22f, 1.0e-6f);
    EXPECT_NEAR (accentStepBias (15), 0.0f, 1.0e-6f);
    // Steps outside the bar are clamped, not wrapped: -3 reads as step 0. Wrapping would give step
    // 13 and a bias of -0.09.
    EXPECT_NEAR (accentStepBias (-3), 0.22f, 1.0e-6f);
    EXPECT_NEAR (accentStepBias (99), 0.0f, 1.0e-6f);
}

TEST (EventHash, IsFixedAndMapsOntoTheSignedUnit)
{
    // The humanize jitter is drawn from this hash, so a change to its mixing would shift the
    // timing of humanized patterns. Negative arguments are valid input, and an unknown bank hashes
    // as Core.
    EXPECT_EQ (Processor::patternEventHash (DrumBank::Core, 0, 0, 0, 0), 0x7f7b1015u);
    EXPECT_EQ (Processor::patternEventHash (DrumBank::Shadow, 3, 5, 2, 7), 0xadd49543u);
    EXPECT_EQ (Processor::patternEventHash (DrumBank::Core, -1, -600, -800, -2000), 0xa20699ecu);
    EXPECT_EQ (Processor::patternEventHash (static_cast<DrumBank> (5), 3, 5, 2, 7), Processor::patternEventHash (DrumBank::Core, 3, 5, 2, 7));

    // The low 24 bits are spread over -1 to 1. The top eight are ignored, which is why 0xFF000000
    // gives the same as 0.
    EXPECT_FLOAT_EQ (hashToSignedUnit (0u), -1.0f);
    EXPECT_FLOAT_EQ (hashToSignedUnit (0xFFFFFFu), 1.0f);
    EXPECT_FLOAT_EQ (hashToSignedUnit (0xFF000000u), -1.0f);
}

TEST (StepTiming, LaneSwing16DelaysOddSixteenthsOnlyWhileTheAmountIsUp)
{
    TimingRig rig;
    rig.p.setLaneGrooveChoiceValue (DrumBank::Core, 3, 1);

    for (int step = 0; step < numSteps; ++step)
    {
        // Swing16 moves odd steps by 0.18 of a step, and 0.18 x 0.25 = 0.045 quarter notes.
        const auto expectedPpq = step % 2 == 1 ? 0.045 : 0.0;
        EXPECT_NEAR (rig.p.getLaneTimingOffsetPpqForPattern (DrumBank::Core, 0, 3, step), expectedPpq, 1.0e-9) << step;
        // Lane 2 has no feel, so a groove choice must stay with its own lane.
        EXPECT_EQ (rig.laneSteps (2, step), 0.0f);
    }

    // No groove amount: no feel moves the step, the nudge and the stored offset still do.
    setParameter (rig.p, "swing", 0.0f);
    // With the amount at 0 the global Swing16 is silent as well as the lane's.
    setParameter (rig.p, "global_groove", 2.0f);
    rig.p.setLaneNudgeValue (DrumBank::Core, 3, 0.5f);
    rig.p.setStepTimingOffset (DrumBank::Core, 0, 3, 1, 0.1f);
    // A nudge of 1 is worth 0.2 steps, so 0.5 gives 0.1; step 1 adds its stored 0.1, while step 2
    // has the nudge alone.
    EXPECT_NEAR (rig.laneSteps (3, 1), 0.2f, tolerance);
    EXPECT_NEAR (rig.laneSteps (3, 2), 0.1f, tolerance);
}

TEST (StepTiming, Swing16OnTheTripletGrid)
{
    TimingRig rig;
    rig.p.setPatternStepGrid (DrumBank::Core, 0, PatternStepGrid::Triplet);
    // Triplet step 1 lies a third of the way from the table's 0.18 to the 0 after it, which leaves
    // 0.12. Step 3 lands on an even sixteenth and stays put.
    rig.p.setLaneGrooveChoiceValue (DrumBank::Core, 0, 1);

    // Logical step 1 is storage step 1; logical step 3 is storage step 4.
    EXPECT_NEAR (rig.laneSteps (0, 1), 0.12f, tolerance);
    EXPECT_NEAR (rig.p.getLaneTimingOffsetPpqForPattern (DrumBank::Core, 0, 0, 1), 0.12 / 3.0, 1.0e-9);
    EXPECT_NEAR (rig.laneSteps (0, 4), 0.0f, tolerance);
    // The unplayed storage step 2 reads as its nearest logical step, 1.
    EXPECT_NEAR (rig.laneSteps (0, 2), 0.12f, tolerance);
}

TEST (StepTiming, GlobalTripletFeelAndItsLimit)
{
    TimingRig rig;
    setParameter (rig.p, "global_groove", 1.0f);
    // The expected values below belong to this feel, so the test stops here if the parameter maps
    // to another.
    ASSERT_EQ (rig.p.getGlobalGrooveType(), GlobalGrooveType::Triplet);

    const float expected[] { 0.0f, 0.4f, 0.22f, -0.18f };
    for (int step = 0; step < numSteps; ++step)
        EXPECT_NEAR (rig.laneSteps (5, step), expected[step % 4], tolerance) << step;

    setParameter (rig.p, "swing", 0.5f);
    // Steps 5 and 7 repeat steps 1 and 3 at half amount: 0.4 x 0.5 and -0.18 x 0.5.
    EXPECT_NEAR (rig.laneSteps (5, 5), 0.2f, tolerance);
    EXPECT_NEAR (rig.laneSteps (5, 7), -0.09f, tolerance);

    setParameter (rig.p, "swing", 1.0f);
    rig.p.setLaneNudgeValue (DrumBank::Core, 5, 1.0f);
    // 0.4 from the feel and 0.2 from the nudge make 0.6, which is cut to the Triplet feel's limit.
    EXPECT_NEAR (rig.laneSteps (5, 1), 0.48f, tolerance);

    rig.p.setPatternStepGrid (DrumBank::Core, 0, PatternStepGrid::Triplet);
    // On the triplet grid the feel drops out and the nudge remains.
    EXPECT_NEAR (rig.laneSteps (5, 1), 0.2f, tolerance);
}

TEST (StepTiming, NudgeStoredOffsetsAndTheirLimits)
{
    TimingRig rig;
    setParameter (rig.p, "humanize", 0.9f); // raised humanize must not touch wide offsets

    // Where the stored humanize is 0.1 the live value is 0.8 above it, which would stretch an
    // ordinary offset; wide ones must still come out as a plain sum with the nudge. 0.96 + 0.2 =
    // 1.16 is cut to 1.04, while -0.96 + 0.2 = -0.76 is within the limit. The rows with 0.9 have
    // no gap.
    const struct { float stored; float humanizeStored; float expectedSteps; } cases[] {
        { 0.2f, 0.9f, 0.36f },  // 0.2 + 0.2 nudge, limited
        { 0.6f, 0.1f, 0.8f },   // beatbox offset plays unshaped
        { 0.96f, 0.1f, 1.04f }, // the wide limit
        { -0.96f, 0.1f, -0.76f },
        { 0.0f, 0.9f, 0.2f },
    };

    rig.p.setLaneNudgeValue (DrumBank::Core, 1, 1.0f);

    for (const auto& c : cases)
    {
        rig.p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, c.humanizeStored, 0.55f });
        rig.p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 1, 6, c.stored);
        EXPECT_NEAR (rig.laneSteps (1, 6), c.expectedSteps, tolerance) << c.stored;
    }

    rig.p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, 0.9f, 0.55f });
    // The last case left this cell at 0. With 0.2 it plays at the limited 0.36 steps, or 0.09
    // quarter notes.
    rig.p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 1, 6, 0.2f);
    EXPECT_NEAR (rig.p.getLaneTimingOffsetPpqForPattern (DrumBank::Core, 0, 1, 6), 0.09, 1.0e-6);

    // The explicit-offset form (retriggers) ignores the stored cell.
    EXPECT_NEAR (rig.p.getLaneTimingOffsetPpqForPattern (DrumBank::Core, 0, 1, 6, 0.6f), 0.8 * 0.25, 1.0e-6);
    // A lane that does not exist gives exactly 0, even with an offset passed in.
    EXPECT_EQ (rig.p.getLaneTimingOffsetPpqForPattern (DrumBank::Core, 0, 9, 6, 0.6f), 0.0);
}

TEST (StepTiming, HumanizeShapesOrdinaryOffsets)
{
    TimingRig rig;
    // Two lanes hold the same offset because humanize weighs lanes differently.
    rig.p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 0, 3, 0.2f);
    rig.p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 4, 3, 0.2f);

    // Humanize one below the stored value: lane 0 keeps 1 - 0.734 of its offset, with no jitter.
    rig.p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, 1.0f, 0.55f });
    setParameter (rig.p, "humanize", 0.0f);
    EXPECT_NEAR (rig.laneSteps (0, 3), 0.2f * 0.266f, tolerance);
    EXPECT_NEAR (rig.laneSteps (4, 3), 0.2f * 0.18f, tolerance); // 1 - 0.8312 is raised to the floor 0.18
    // Lowering humanize adds no jitter, so an empty cell stays exactly on the grid.
    EXPECT_EQ (rig.laneSteps (0, 5), 0.0f);

    // Humanize raised: offsets stretch and pick up a small jitter that repeats on every pass.
    setParameter (rig.p, "humanize", 1.0f);
    rig.p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, 0.5f, 0.55f });
    // Here up is the live 1.0 minus the stored 0.5, and w is the weight of lane 4. The stretch
    // gives about 0.3106 steps, and the jitter bound is 0.42 x 0.01467, about 0.0062. Larger
    // offsets get less jitter, and the sum stays under 0.36, so the limit does not hide the
    // result.
    const auto up = 0.5f, w = 0.84f;
    const auto stretched = 0.2f * (1.0f + up * (0.82f + 0.34f * w));
    const auto jitterBound = up * w * (0.028f - 0.2f * 0.016f / 0.24f);
    const auto value = rig.laneSteps (4, 3);

    EXPECT_NEAR (value, stretched, jitterBound + tolerance);
    EXPECT_EQ (value, rig.laneSteps (4, 3));

    // The hash is fed from slot, step, lane and step again, each with its own added constant.
    // Nothing in it changes between passes, so the jitter belongs to the place in the pattern.
    const auto hash = Processor::patternEventHash (DrumBank::Core, 0 + 17, 3 + 41, 4 + 11, 3 + 7);
    EXPECT_NEAR (value, stretched + hashToSignedUnit (hash) * jitterBound, tolerance);

    // An empty offset is jittered by at most 0.028 x up x w steps.
    EXPECT_LE (std::abs (rig.laneSteps (4, 9)), up * w * 0.028f + tolerance);
}

TEST (StepTiming, LaneGrooveOutsideTheListGivesNoOffset)
{
    TimingRig rig;
    // Writing the raw value skips the lane setter, so 17 reaches the timing code as it is.
    rig.p.getValueTreeState().getRawParameterValue ("lane2_groove")->store (17.0f);
    EXPECT_EQ (rig.laneSteps (2, 1), 0.0f);

    rig.p.getValueTreeState().getRawParameterValue ("lane2_groove")->store (0.6f); // rounds to Swing16
    EXPECT_NEAR (rig.laneSteps (2, 1), 0.18f, tolerance);
}

TEST (StepTiming, BassFollowsTheGlobalFeelAndItsOwnShape)
{
    TimingRig rig;
    // Lane 0 gets a nudge and a feel that the bass must not pick up: step 1 would otherwise move
    // by up to 0.38.
    rig.p.setLaneNudgeValue (DrumBank::Core, 0, 1.0f);
    rig.p.setLaneGrooveChoiceValue (DrumBank::Core, 0, 1);
    rig.p.setBassStepTimingOffset (0, 2, 0.2f);

    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (0, 2), 0.2f, tolerance);
    EXPECT_EQ (rig.p.getBassEffectiveTimingOffsetSteps (0, 1), 0.0f);

    setParameter (rig.p, "global_groove", 2.0f); // Swing16
    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (0, 1), 0.18f, tolerance);
    EXPECT_NEAR (rig.p.getBassTimingOffsetPpqForPattern (0, 1), 0.045, 1.0e-6);
    // The form without a slot gives the same result here. Step 2 is even, so Swing16 adds nothing
    // to its 0.2.
    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (2), 0.2f, tolerance);
    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (0, 3), 0.18f, tolerance);

    rig.p.setBassStepTimingOffset (0, 3, 0.24f);
    // 0.18 + 0.24 = 0.42, cut to the ordinary limit.
    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (0, 3), 0.36f, tolerance);

    // Humanize one below the Core slot's value shrinks the bass offset to 0.36 of itself.
    setParameter (rig.p, "global_groove", 0.0f);
    rig.p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, 1.0f, 0.55f });
    setParameter (rig.p, "humanize", 0.0f);
    EXPECT_NEAR (rig.p.getBassEffectiveTimingOffsetSteps (0, 2), 0.2f * 0.36f, tolerance);

    // The bass takes its step length from the Core slot's grid: 0.072 steps over 3 is 0.024
    // quarter notes.
    rig.p.setPatternStepGrid (DrumBank::Core, 0, PatternStepGrid::Triplet);
    EXPECT_NEAR (rig.p.getBassTimingOffsetPpqForPattern (0, 2), 0.2 * 0.36 / 3.0, 1.0e-6);
}
