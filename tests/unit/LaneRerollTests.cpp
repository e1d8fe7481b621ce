// Lane reroll: refusals, the Triplet grid, hit limits, timing range and THUMP's downbeat.
#include "unit/PlaybackTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using playbacktest::Processor;
using tolvane::DrumBank;

struct LaneSteps
{
    std::array<float, 16> velocity {}, timing {};
    int hits() const { return (int) std::count_if (velocity.begin(), velocity.end(), [] (float v) { return v > 0.001f; }); }
};

LaneSteps readLane (Processor& p, DrumBank bank, int lane, int slot = 0)
{
    LaneSteps steps;
    for (int s = 0; s < 16; ++s)
    {
        steps.velocity[(size_t) s] = p.getStepVelocity (bank, slot, lane, s);
        steps.timing[(size_t) s] = p.getStepTimingOffset (bank, slot, lane, s);
    }
    return steps;
}
} // namespace

TEST (LaneReroll, RefusesLockedAndOutOfRangeLanes)
{
    Processor p;
    p.debugSetGrooveSeed (7);
    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.7f);
    p.setLaneLockMode (DrumBank::Core, 2, TolvaneAudioProcessor::LaneLockMode::Both);
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, 2));
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 4), 0.7f);
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, 8));
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Shadow, -1));
}

TEST (LaneReroll, RewritesTheEditSlotWithinTheRoleLimits)
{
    Processor p;
    p.setActivePatternSlot (3);
    p.setPatternStepGrid (DrumBank::Shadow, 3, tolvane::PatternStepGrid::Triplet);
    for (int seed = 1; seed <= 12; ++seed)
    {
        p.debugSetGrooveSeed (seed);
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            for (int lane = 0; lane < 8; ++lane)
            {
                const auto before = readLane (p, bank, lane, 3);
                const bool rewritten = p.rerollLanePattern (bank, lane);
                const auto after = readLane (p, bank, lane, 3);
                const auto context = "seed " + std::to_string (seed) + " bank " + std::to_string ((int) bank) + " lane " + std::to_string (lane);
                EXPECT_EQ (rewritten, before.velocity != after.velocity || before.timing != after.timing) << context;
                EXPECT_LE (after.hits(), lane == 4 ? 12 : 5) << context;
                for (int s = 0; s < 16; ++s)
                {
                    EXPECT_LE (std::abs (after.timing[(size_t) s]), 0.24f) << context;
                    if (bank == DrumBank::Shadow && s % 4 == 2)
                    {
                        EXPECT_EQ (after.velocity[(size_t) s], 0.0f) << context << " step " << s;
                    }
                }
                if (lane == 0)
                {
                    EXPECT_GT (after.velocity[0], 0.001f) << context;
                }
            }
        }
    }
    // Slot 0 was not the edit slot: untouched.
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (readLane (p, DrumBank::Core, lane, 0).hits(), 0);
}
