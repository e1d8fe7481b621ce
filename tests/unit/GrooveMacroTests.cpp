/*
 * Checks how the density, humanize and accent knobs change the velocities that are played while
 * the written steps stay as they are. A pattern slot stores its own macro values, and the live
 * knob minus the stored value gives a delta. The deltas scale drum steps with weights that depend
 * on the lane, and bass steps with one set for the whole part, taken from the Core slot. Expected
 * values are written out as products, so a failing row can be traced to its factor.
 */
#include <gtest/gtest.h>

#include "TestParameters.h"

using namespace tolvane;
using Processor = TolvaneAudioProcessor;
using testparams::setParameter;

namespace
{
    void setLiveMacros (Processor& p, float density, float humanize, float accent)
    {
        setParameter (p, "density", density);
        setParameter (p, "humanize", humanize);
        setParameter (p, "accent", accent);
    }
}

TEST (GrooveMacros, LaneWeightsAndDensityFloors)
{
    // Lanes pair up: 0 and 1, 2 and 3, 4 and 5, 6 and 7 share the human and accent weights and the
    // floor, and differ only in density. Lane 9 belongs to no pair and gets the fallback weights.
    const struct { int lane; float density, human, accent, floor; } rows[] {
        { 0, 0.36f, 0.30f, 0.54f, 0.56f }, { 1, 0.32f, 0.30f, 0.54f, 0.56f },
        { 2, 0.44f, 0.40f, 0.66f, 0.56f }, { 3, 0.40f, 0.40f, 0.66f, 0.56f },
        { 4, 0.92f, 0.84f, 0.86f, 0.28f }, { 5, 0.84f, 0.84f, 0.86f, 0.28f },
        { 6, 0.74f, 0.68f, 0.78f, 0.22f }, { 7, 0.68f, 0.68f, 0.78f, 0.22f },
        { 9, 0.58f, 0.52f, 0.70f, 0.22f },
    };

    for (const auto& r : rows)
    {
        EXPECT_FLOAT_EQ (laneDensityMacroWeight (r.lane), r.density) << r.lane;
        EXPECT_FLOAT_EQ (laneHumanMacroWeight (r.lane), r.human) << r.lane;
        EXPECT_FLOAT_EQ (laneAccentMacroWeight (r.lane), r.accent) << r.lane;
        EXPECT_FLOAT_EQ (laneDensityMinimumScale (r.lane), r.floor) << r.lane;
    }

    // A negative lane gets the same fallback as lane 9 above.
    EXPECT_FLOAT_EQ (laneHumanMacroWeight (-1), 0.52f);
}

TEST (GrooveMacros, StoredStateIsClampedAndSlotNormalised)
{
    Processor p;
    // Written through slot 11 and read through slot 8, which must name the same slot. Density 1.4
    // is stored as 1 and humanize -0.3 as 0.
    p.setGrooveMacroState (DrumBank::Shadow, 11, { 1.4f, -0.3f, 0.25f });

    const auto state = p.getGrooveMacroState (DrumBank::Shadow, 8);
    EXPECT_FLOAT_EQ (state.density.load(), 1.0f);
    EXPECT_FLOAT_EQ (state.humanize.load(), 0.0f);
    EXPECT_FLOAT_EQ (state.accent.load(), 0.25f);
    // The Core slot of the same number keeps its default, so the banks do not share macro state.
    EXPECT_FLOAT_EQ (p.getGrooveMacroState (DrumBank::Core, 8).density.load(), 0.72f);

    setLiveMacros (p, 0.2f, 0.4f, 0.9f);
    const auto live = p.getCurrentGrooveMacroState();
    EXPECT_NEAR (live.density.load(), 0.2f, 1.0e-4f);
    EXPECT_NEAR (live.humanize.load(), 0.4f, 1.0e-4f);
    EXPECT_NEAR (live.accent.load(), 0.9f, 1.0e-4f);

    // Deltas are live minus stored and carry a sign: density 0.2 against 1 gives -0.8, and accent
    // 0.9 against 0.25 gives 0.65.
    EXPECT_NEAR (p.getMacroDensityDelta (DrumBank::Shadow, 8), 0.2f - 1.0f, 1.0e-4f);
    EXPECT_NEAR (p.getMacroHumanizeDelta (DrumBank::Shadow, 8), 0.4f, 1.0e-4f);
    EXPECT_NEAR (p.getMacroAccentDelta (DrumBank::Shadow, 8), 0.65f, 1.0e-4f);
}

TEST (GrooveMacros, ASlotSetToTheLiveMacrosPlaysAsWritten)
{
    Processor p;
    setLiveMacros (p, 0.1f, 0.95f, 0.3f);
    // Must follow the knob settings, since it copies the values they have at this moment. Nothing
    // moves afterwards, so the deltas are exactly 0 and are compared without tolerance.
    p.setGrooveMacroStateToCurrent (DrumBank::Core, 3);
    p.setGrooveMacroStateToCurrent (DrumBank::Shadow, 3);

    EXPECT_EQ (p.getMacroDensityDelta (DrumBank::Core, 3), 0.0f);
    EXPECT_EQ (p.getMacroHumanizeDelta (DrumBank::Core, 3), 0.0f);
    EXPECT_EQ (p.getMacroAccentDelta (DrumBank::Core, 3), 0.0f);

    // The lane number doubles as the step, so accented and weak steps are both covered without a
    // further loop.
    for (const auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < numLanes; ++lane)
            for (const auto v : { 0.05f, 0.5f, 1.0f })
            {
                p.setStepVelocity (bank, 3, lane, lane, v);
                EXPECT_FLOAT_EQ (p.getEffectiveStepVelocity (bank, 3, lane, lane), v) << lane;
                p.setBassStepVelocity (3, lane, v);
                EXPECT_FLOAT_EQ (p.getEffectiveBassStepVelocity (3, lane), v) << lane;
            }
}

TEST (GrooveMacros, DrumVelocityFollowsTheMacroDeltas)
{
    // Stored macros 0.5 / 0.5 / 0.5; each row sets the live knobs and checks one lane and step.
    const struct { float density, humanize, accent; int lane, step; float v, expected; } rows[] {
        { 1.0f, 0.5f, 0.5f, 4, 2, 0.2f, 0.2f * (1.0f + 0.5f * 0.92f * 0.796f) + 0.5f * 0.92f * 0.03f * 0.8f },
        { 0.0f, 0.5f, 0.5f, 6, 2, 0.1f, 0.1f * (1.0f - 0.5f * 0.74f * 0.873f) },
        { 0.5f, 0.5f, 1.0f, 0, 0, 0.5f, 0.5f * (1.0f + 0.5f * 0.54f * 0.22f * 1.75f) },
        { 0.5f, 0.5f, 1.0f, 0, 9, 0.5f, 0.5f * (1.0f - 0.5f * 0.54f * 0.12f * 1.75f) },
        { 0.5f, 0.5f, 0.0f, 0, 0, 0.5f, 0.5f * (1.0f - 0.5f * 0.54f * 0.22f * 1.75f) },
        { 0.5f, 1.0f, 0.5f, 4, 1, 0.5f, 0.5f * (1.0f + 0.5f * 0.84f * (0.1f - 0.03f)) },
        { 0.5f, 0.0f, 0.5f, 4, 1, 0.5f, 0.5f * (1.0f - 0.5f * 0.84f * (0.14f - 0.04f)) },
        { 1.0f, 0.5f, 0.5f, 0, 1, 0.95f, 0.95f * (1.0f + 0.5f * 0.36f * (0.95f - 0.77f * 0.95f)) }, // no lift below lane 4
        { 1.0f, 0.5f, 0.5f, 2, 5, 0.0008f, 0.0f },                                               // density never adds steps
    };

    for (const auto& r : rows)
    {
        // A new processor per row, so only the one step and the macros set here count.
        Processor p;
        p.setStepVelocity (DrumBank::Shadow, 1, r.lane, r.step, r.v);
        p.setGrooveMacroState (DrumBank::Shadow, 1, { 0.5f, 0.5f, 0.5f });
        setLiveMacros (p, r.density, r.humanize, r.accent);
        EXPECT_NEAR (p.getEffectiveStepVelocity (DrumBank::Shadow, 1, r.lane, r.step), r.expected, 1.0e-4f)
            << "lane " << r.lane << " step " << r.step;
    }
}

// Humanize and accent are stored equal to the live knobs, which leaves a density delta of -1 as
// the only influence.
TEST (GrooveMacros, FullDensityDropMeetsEachLaneFloor)
{
    Processor p;
    p.setGrooveMacroState (DrumBank::Core, 0, { 1.0f, 0.35f, 0.55f });
    setLiveMacros (p, 0.0f, 0.35f, 0.55f);

    // Lane 4 would scale by 1 - 0.92 x 0.873 = 0.197, below its floor, so 0.28 applies. Lane 6
    // comes to 0.354 and lane 0 to 0.686, both above their floors of 0.22 and 0.56, so the formula
    // stands.
    const std::pair<int, float> scales[] { { 6, 1.0f - 0.74f * 0.873f }, { 4, 0.28f }, { 0, 1.0f - 0.36f * 0.873f } };

    for (const auto& [lane, scale] : scales)
    {
        p.setStepVelocity (DrumBank::Core, lane, 2, 0.1f);
        EXPECT_NEAR (p.getEffectiveStepVelocity (DrumBank::Core, lane, 2), 0.1f * scale, 1.0e-5f) << lane;
    }
}

// Density uses 0.52 - 0.36 v here: v = 0.5 gives 0.34, so a delta of 0.5 turns 0.5 into 0.585.
// Turning the accent down raises the weak step 9, because two negative factors meet. Humanize is
// not symmetric, with 0.07 upwards and 0.06 downwards.
TEST (GrooveMacros, BassVelocityFollowsTheCoreSlotDeltas)
{
    const struct { float density, humanize, accent; int step; float v, expected; } rows[] {
        { 1.0f, 0.5f, 0.5f, 2, 0.5f, 0.5f * (1.0f + 0.5f * (0.52f - 0.18f)) },
        { 0.0f, 0.5f, 0.5f, 2, 0.0f + 0.1f, 0.1f * (1.0f - 0.5f * (0.52f - 0.036f)) },
        { 0.5f, 0.5f, 1.0f, 0, 0.5f, 0.5f * (1.0f + 0.5f * 0.22f * 1.4f) },
        { 0.5f, 0.5f, 0.0f, 9, 0.5f, 0.5f * (1.0f + 0.5f * 0.12f * 1.4f) },
        { 0.5f, 1.0f, 0.5f, 3, 0.5f, 0.5f * (1.0f + 0.07f * 0.5f) },
        { 0.5f, 0.0f, 0.5f, 3, 0.5f, 0.5f * (1.0f - 0.06f * 0.5f) },
        { 1.0f, 1.0f, 1.0f, 0, 1.0f, 1.0f },      // clamped to 1
        { 1.0f, 0.5f, 0.5f, 4, 0.0005f, 0.0f },   // too quiet to play
    };

    for (const auto& r : rows)
    {
        Processor p;
        p.setBassStepVelocity (2, r.step, r.v);
        p.setGrooveMacroState (DrumBank::Core, 2, { 0.5f, 0.5f, 0.5f });
        p.setGrooveMacroState (DrumBank::Shadow, 2, { 0.0f, 0.0f, 0.0f }); // the Shadow slot plays no part
        setLiveMacros (p, r.density, r.humanize, r.accent);
        EXPECT_NEAR (p.getEffectiveBassStepVelocity (2, r.step), r.expected, 1.0e-4f) << "step " << r.step;

        // The overload without a slot reads the active one, so it must agree once slot 2 is
        // chosen.
        p.setActivePatternSlot (2);
        EXPECT_NEAR (p.getEffectiveBassStepVelocity (r.step), r.expected, 1.0e-4f);
    }

    // The accent clamp: a full accent rise on the downbeat gives at most 1.22.
    Processor p;
    // Density and humanize match the live values, leaving an accent delta of 1. Unclamped, the
    // factor would be 1 + 0.22 x 1.4 = 1.308. The clamp holds it at 1.22, so 0.5 plays at 0.61.
    p.setBassStepVelocity (0, 0, 0.5f);
    p.setGrooveMacroState (DrumBank::Core, 0, { 0.72f, 0.35f, 0.0f });
    setLiveMacros (p, 0.72f, 0.35f, 1.0f);
    EXPECT_NEAR (p.getEffectiveBassStepVelocity (0, 0), 0.5f * 1.22f, 1.0e-4f);
}
