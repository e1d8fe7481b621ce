// Lane reroll: refusals, the Triplet grid, hit limits, timing range, THUMP's beats, macros and determinism.
#include "unit/GenerationTestSupport.h"
#include "unit/PlaybackTestSupport.h"

#include "generation/ArchetypeBanks.h"
#include "generation/GrooveCandidates.h"

#include <gtest/gtest.h>

namespace
{
using playbacktest::Processor;
using tolvane::DrumBank;

// Both arrays start at zero, so a default LaneSteps stands for an empty lane and can be passed to
// writeLane to erase one.
struct LaneSteps
{
    std::array<float, 16> velocity {}, timing {};
    // A step counts as a hit above 0.001, the same threshold the tests use when they look at
    // single steps. A velocity of 0.0005 would count as silence.
    int hits() const { return (int) std::count_if (velocity.begin(), velocity.end(), [] (float v) { return v > 0.001f; }); }
};

// The slot defaults to 0 and does not follow the active slot, so a test that makes another slot
// active has to name it here or it reads the wrong pattern.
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
    // The step is written before the lock goes on. Its 0.7 then serves as a marker: if it is still
    // there after the refusal, the reroll did not touch that step.
    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.7f);
    p.setLaneLockMode (DrumBank::Core, 2, TolvaneAudioProcessor::LaneLockMode::Both);
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, 2));
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 4), 0.7f);
    // Lanes run from 0 to 7, so 8 and -1 are the nearest indices outside the range on either side.
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, 8));
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Shadow, -1));
}

TEST (LaneReroll, RewritesTheEditSlotWithinTheRoleLimits)
{
    Processor p;
    p.setActivePatternSlot (3);
    // Only Shadow gets the Triplet grid. Core keeps the grid it started with, which is why the
    // check on unplayed cells below is limited to Shadow.
    p.setPatternStepGrid (DrumBank::Shadow, 3, tolvane::PatternStepGrid::Triplet);
    for (int seed = 1; seed <= 12; ++seed)
    {
        p.debugSetGrooveSeed (seed);
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            for (int lane = 0; lane < 8; ++lane)
            {
                // Nothing is cleared between seeds, so from the second seed on each lane is
                // rerolled over the result of the previous one and not over an empty lane.
                const auto before = readLane (p, bank, lane, 3);
                const bool rewritten = p.rerollLanePattern (bank, lane);
                const auto after = readLane (p, bank, lane, 3);
                const auto context = "seed " + std::to_string (seed) + " bank " + std::to_string ((int) bank) + " lane " + std::to_string (lane);
                // The return value has to agree with what really changed: true when at least one
                // velocity or timing differs, false when the lane reads back identical. Exact
                // comparison is fine because both sides come from the same getters.
                EXPECT_EQ (rewritten, before.velocity != after.velocity || before.timing != after.timing) << context;
                // These are broad ceilings that hold for any seed here: 12 for lane 4 and 5 for
                // the others. The tighter limits per lane are in the last test of the file.
                EXPECT_LE (after.hits(), lane == 4 ? 12 : 5) << context;
                for (int s = 0; s < 16; ++s)
                {
                    EXPECT_LE (std::abs (after.timing[(size_t) s]), 0.24f) << context;
                    // The pattern still has 16 cells on the Triplet grid, but steps 2, 6, 10 and
                    // 14 are not played. That leaves three cells in each group of four, 12 in all.
                    if (bank == DrumBank::Shadow && s % 4 == 2)
                    {
                        EXPECT_EQ (after.velocity[(size_t) s], 0.0f) << context << " step " << s;
                    }
                }
                // Lane 0 has to open the bar in both banks, whatever was drawn.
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

namespace
{
using LockMode = TolvaneAudioProcessor::LaneLockMode;

void chooseStyle (Processor& p, tolvane::GenerationStyle style, tolvane::GenerationRhythmMode rhythm)
{
    playbacktest::setParameter (p, "generation_mode", 1.0f);
    // The enum's number is passed as the parameter value, so this relies on the parameter's
    // choices being in the same order as the enum.
    playbacktest::setParameter (p, "generation_style", (float) style);
    playbacktest::setParameter (p, "generation_rhythm_mode", (float) rhythm);
}

void writeLane (Processor& p, int lane, const LaneSteps& steps, int slot = 0)
{
    // All 16 steps are overwritten, silent ones included, so nothing of the earlier lane can leak
    // into a comparison made afterwards.
    for (int s = 0; s < 16; ++s)
    {
        p.setStepVelocity (DrumBank::Core, slot, lane, s, steps.velocity[(size_t) s]);
        p.setStepTimingOffset (DrumBank::Core, slot, lane, s, steps.timing[(size_t) s]);
    }
}

// The comparison is exact on purpose. These tests ask whether the same random draws were made, and
// a tolerance could let a slightly different draw pass as the same one.
bool sameSteps (const LaneSteps& a, const LaneSteps& b) { return a.velocity == b.velocity && a.timing == b.timing; }

// Lane 1 rerolled from a seed on a fresh processor: what a call that draws nothing must leave the next reroll.
LaneSteps rerollFromSeed (int64_t seed)
{
    Processor p;
    p.debugSetGrooveSeed (seed);
    p.rerollLanePattern (DrumBank::Core, 1);
    return readLane (p, DrumBank::Core, 1);
}
} // namespace

TEST (LaneReroll, RefusalsDrawNothing)
{
    const auto expected = rerollFromSeed (5);
    // An empty reference lane would also match a reroll that wrote nothing, so the comparison
    // below means something only if this one has hits.
    ASSERT_GT (expected.hits(), 0);

    // 8 and -1 are refused for their range, 2 for its lock. Lane 1 stays unlocked throughout, so
    // it can show the state the generator was left in.
    for (const int refused : { 8, -1, 2 })
    {
        Processor p;
        p.setLaneLockMode (DrumBank::Core, 2, LockMode::Pattern);
        // The seed is set once for both calls. If the refused call took even one number from the
        // generator, the reroll of lane 1 would start further along the sequence and differ from
        // the reference.
        p.debugSetGrooveSeed (5);
        EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, refused));
        EXPECT_TRUE (p.rerollLanePattern (DrumBank::Core, 1));
        EXPECT_TRUE (sameSteps (readLane (p, DrumBank::Core, 1), expected)) << refused;
    }
}

TEST (LaneReroll, RefusedWhileAGenerationIsPending)
{
    // This event is created with manual reset, so once signalled it stays open and any further
    // call into the source passes straight through. Both events are shared pointers copied into
    // the lambda, which keeps them alive for as long as the source is.
    auto release = std::make_shared<juce::WaitableEvent> (true);
    auto started = std::make_shared<juce::WaitableEvent>();
    auto source = tolvane::makeProceduralCandidateSource();
    // The original function is copied out before the member is replaced, so the wrapper can still
    // hand the real work on to it.
    const auto procedural = source.procedural;
    source.procedural = [=] (const tolvane::GrooveRunContext& context, juce::Random& random)
    {
        started->signal();
        // The wait has a limit of ten seconds, so a test that stops early on a failed assertion
        // does not leave the run blocked for good.
        release->wait (10000);
        return procedural (context, random);
    };

    Processor p;
    p.setGrooveCandidateSource (source);
    p.requestGrooveGeneration (false);
    // Once this event arrives the run is inside the source and held there, so the generation is
    // certain to be pending when the reroll is tried.
    ASSERT_TRUE (started->wait (10000));

    // The run has drawn its seeds; the refused reroll draws nothing and writes nothing.
    p.debugSetGrooveSeed (5);
    const auto before = readLane (p, DrumBank::Core, 1);
    EXPECT_FALSE (p.rerollLanePattern (DrumBank::Core, 1));
    EXPECT_TRUE (sameSteps (before, readLane (p, DrumBank::Core, 1)));
    // The run may only finish after the refusal has been checked. The pump then lets its result
    // arrive, since a reroll would still be refused before that.
    release->signal();
    generationtest::pumpUntilIdle (p);
    ASSERT_FALSE (p.isGrooveGenerationPending());

    const auto generated = readLane (p, DrumBank::Core, 1);
    ASSERT_TRUE (p.rerollLanePattern (DrumBank::Core, 1));
    const auto afterRefusal = readLane (p, DrumBank::Core, 1);
    // A reroll depends on what the lane already holds as well as on the seed. The generated steps
    // are therefore put back before seed 5 is used again; equal results then show that the refused
    // call took nothing from the generator.
    writeLane (p, 1, generated);
    p.debugSetGrooveSeed (5);
    ASSERT_TRUE (p.rerollLanePattern (DrumBank::Core, 1));
    EXPECT_TRUE (sameSteps (readLane (p, DrumBank::Core, 1), afterRefusal));
}

TEST (LaneReroll, TickStaysWithinItsMaximum)
{
    using S = tolvane::GenerationStyle;
    using R = tolvane::GenerationRhythmMode;
    struct Case
    {
        S style;
        R rhythm;
        int maxHits;
        bool dense;   // the archetypes fill every step: the draw comes close to the limit
    };
    // One fixed generator supplies the seeds for all cases in turn, which makes the test
    // repeatable. Changing a run count or the order of the cases shifts the seeds of the cases
    // after it.
    juce::Random seeds (404);

    for (const auto& c : { Case { S::Trap, R::Auto, 12, true },
                           Case { S::Trap, R::Sparse, 10, false }, Case { S::House, R::Busy, 10, false },
                           Case { S::HipHop, R::Auto, 10, false }, Case { S::Universal, R::Sparse, 8, false } })
    {
        Processor p;
        chooseStyle (p, c.style, c.rhythm);
        int most = 0;
        for (int run = 0; run < (c.dense ? 100 : 30); ++run)
        {
            // The slot is emptied before every run, so a count comes from the seed and the style
            // and not from the pattern the previous run left.
            p.clearPatternSlot (DrumBank::Core, 0);
            p.debugSetGrooveSeed (seeds.nextInt64());
            p.rerollLanePattern (DrumBank::Core, 4);
            most = std::max (most, readLane (p, DrumBank::Core, 4).hits());
        }
        EXPECT_LE (most, c.maxHits) << "style " << (int) c.style << " rhythm " << (int) c.rhythm;
        if (c.dense)
        {
            // The lower bound keeps the upper one honest: over 100 runs at least one lane must
            // reach 11 of the 12 hits allowed. A rule that cut lanes far too short would pass the
            // first check but fail here.
            EXPECT_GE (most, c.maxHits - 1) << "style " << (int) c.style << " rhythm " << (int) c.rhythm;
        }
    }
}

TEST (LaneReroll, HouseThumpHoldsItsBeats)
{
    const auto& bank = tolvane::lowEndArchetypeBankFor (tolvane::GenerationStyle::House);
    std::vector<int> carried;
    // The beats to test are taken from the bank itself: a step qualifies if every archetype
    // weights it above 0.05. If a single entry had 0 at step 8, that step would be left out.
    for (int step : { 0, 4, 8, 12 })
        if (std::all_of (bank.begin(), bank.end(), [step] (const auto& a) { return a.thumpWeights[(size_t) step] > 0.05f; }))
            carried.push_back (step);
    // With an empty list the loop at the end would check nothing and the test would pass without
    // proving anything.
    ASSERT_FALSE (carried.empty());

    Processor p;
    chooseStyle (p, tolvane::GenerationStyle::House, tolvane::GenerationRhythmMode::Auto);
    juce::Random seeds (808);
    constexpr int runs = 200;
    std::array<int, 16> hits {};
    for (int run = 0; run < runs; ++run)
    {
        p.clearPatternSlot (DrumBank::Core, 0);
        p.debugSetGrooveSeed (seeds.nextInt64());
        p.rerollLanePattern (DrumBank::Core, 0);
        const auto lane = readLane (p, DrumBank::Core, 0);
        for (int s = 0; s < 16; ++s)
            hits[(size_t) s] += lane.velocity[(size_t) s] > 0.001f ? 1 : 0;
    }
    // The bound is worked out in whole numbers, 200 * 85 / 100 = 170, so a carried beat may be
    // missing from at most 30 of the 200 runs.
    for (int step : carried)
        EXPECT_GE (hits[(size_t) step], runs * 85 / 100) << step;
}

TEST (LaneReroll, MacrosComeFromTheSlotNotTheParameters)
{
    Processor p;
    p.setActivePatternSlot (2);
    p.setGrooveMacroState (DrumBank::Core, 2, { 0.3f, 0.9f, 0.2f });

    auto reroll = [&p] (int64_t seed)
    {
        // Each reroll starts from an empty lane in slot 2, so the seed and the macros are the only
        // inputs that can make two results differ.
        writeLane (p, 4, {}, 2);
        p.debugSetGrooveSeed (seed);
        p.rerollLanePattern (DrumBank::Core, 4);
        return readLane (p, DrumBank::Core, 4, 2);
    };

    const auto first = reroll (31);
    for (const auto* key : { "density", "humanize", "accent" })
        playbacktest::setParameter (p, key, 1.0f);
    EXPECT_TRUE (sameSteps (reroll (31), first));

    // The counterpart of the check above: with the same seed, other macros in the slot must change
    // the result. Without it, a reroll that ignored macros altogether would pass.
    p.setGrooveMacroState (DrumBank::Core, 2, { 0.9f, 0.1f, 0.9f });
    EXPECT_FALSE (sameSteps (reroll (31), first));
}

TEST (LaneReroll, AnUnchangedResultReturnsFalse)
{
    // The same seed over the lane it just wrote draws the same archetype when that one is still dissimilar
    // enough; the reroll then equals the lane and is reported as no change.
    juce::Random seeds (1);
    int unchanged = 0;
    // The loop goes through the lanes in turn, run 9 using lane 1, and stops once three unchanged
    // rerolls have been seen or after 60 tries.
    for (int run = 0; run < 60 && unchanged < 3; ++run)
    {
        Processor p;
        const auto seed = seeds.nextInt64();
        p.debugSetGrooveSeed (seed);
        const auto lane = run % 8;
        // A first reroll that changed nothing gives no freshly written lane to compare with, so
        // the run is skipped.
        if (! p.rerollLanePattern (DrumBank::Core, lane))
            continue;
        const auto written = readLane (p, DrumBank::Core, lane);
        p.debugSetGrooveSeed (seed);
        if (! p.rerollLanePattern (DrumBank::Core, lane))
        {
            ++unchanged;
            EXPECT_TRUE (sameSteps (readLane (p, DrumBank::Core, lane), written));
        }
    }
    // At least one unchanged reroll has to turn up, or the equality check inside the loop was
    // never reached.
    EXPECT_GT (unchanged, 0);
}

TEST (LaneReroll, TripletRewriteClearsUnplayedCells)
{
    Processor p;
    p.setPatternStepGrid (DrumBank::Core, 0, tolvane::PatternStepGrid::Triplet);
    // Every cell is filled, the unplayed ones too, so zeros found there afterwards can only come
    // from the reroll.
    LaneSteps full;
    full.velocity.fill (0.6f);
    full.timing.fill (0.1f);
    writeLane (p, 4, full);
    p.debugSetGrooveSeed (21);

    ASSERT_TRUE (p.rerollLanePattern (DrumBank::Core, 4));

    const auto lane = readLane (p, DrumBank::Core, 4);
    for (int s : { 2, 6, 10, 14 })
    {
        EXPECT_EQ (lane.velocity[(size_t) s], 0.0f) << s;
        // The timing has to go as well as the velocity, or the old offset of 0.1 would stay behind
        // in a cell that no longer holds a hit.
        EXPECT_EQ (lane.timing[(size_t) s], 0.0f) << s;
    }
    EXPECT_GT (lane.hits(), 0);
}

// A fresh groove, then every lane rerolled in turn, over 20 seeds per style: no lane goes past its role's maximum,
// THUMP keeps step 0, and STRIKE keeps its backbeat.
// Fewer hits than a role's minimum are the rules' own when the archetype has fewer playable steps (an empty second
// backbeat layer, open hats off the triplet grid), so the minimum is not asserted.
TEST (LaneReroll, EachLaneInTurnKeepsItsRangeAndTheBackbeat)
{
    // Indexed by lane. Lane 4 has the one exception, 12 instead of 10 for Trap, which is applied
    // where the count is checked.
    constexpr int maxHits[] { 5, 4, 4, 3, 10, 4, 4, 3 };
    int slapHits = 0;

    // The numbers 0 to 15 are cast straight to styles, so a style added after 15 would not be
    // covered until this bound is raised.
    for (int s = 0; s < 16; ++s)
    {
        const auto style = static_cast<tolvane::GenerationStyle> (s);
        Processor p;
        p.setGrooveCandidateSource (tolvane::makeProceduralCandidateSource());
        chooseStyle (p, style, tolvane::GenerationRhythmMode::Auto);

        for (int seed = 0; seed < 20; ++seed)
        {
            // The style number stays below 131, so no two pairs of style and seed share a value:
            // style 3 with seed 2 gives 2 * 131 + 3 = 265.
            p.debugSetGrooveSeed (seed * 131 + s);
            p.requestGrooveGeneration (false);
            // The generation has to be finished first, because a reroll is refused while one is
            // pending.
            generationtest::pumpUntilIdle (p);
            for (int lane = 0; lane < 8; ++lane)
                p.rerollLanePattern (DrumBank::Core, lane);

            const auto context = "style " + std::to_string (s) + " seed " + std::to_string (seed);
            for (int lane = 0; lane < 8; ++lane)
            {
                const auto hits = readLane (p, DrumBank::Core, lane).hits();
                // Lane 3 may be empty in a single groove, so its hits are added up over all styles
                // and seeds, and only the total has to be above zero.
                slapHits += lane == 3 ? hits : 0;
                EXPECT_LE (hits, lane == 4 && style == tolvane::GenerationStyle::Trap ? 12 : maxHits[lane]) << context << " lane " << lane;
            }
            EXPECT_GT (readLane (p, DrumBank::Core, 0).velocity[0], 0.001f) << context;

            // Beats 2 and 4, or beat 3 from a half-time entry of the bank.
            const auto strike = readLane (p, DrumBank::Core, 2);
            const auto hit = [&strike] (int step) { return strike.velocity[(size_t) step] > 0.001f; };
            // With four steps to a beat, beats 2 and 4 are steps 4 and 12 and beat 3 is step 8. A
            // lane with a hit on step 4 but none on 12 or 8 fails.
            EXPECT_TRUE ((hit (4) && hit (12)) || hit (8)) << context;
        }
    }
    EXPECT_GT (slapHits, 0);
}
