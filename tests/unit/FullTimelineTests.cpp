// Full-timeline generation: three slots and the song A B A B C, isolated and through the worker.
#include "GenerationTestSupport.h"
#include "TestParameters.h"

#include <memory>

using namespace tolvane;
using testparams::setParameter;

namespace
{
    // GoogleTest instantiates the suite once for each of these two values, so a failure name tells
    // which way of running broke.
    constexpr TolvaneAudioProcessor::RuntimeMode normalMode = 0, isolatedMode = 1;

    // Cheap candidates: each lane gets a few random hits; the first candidate of a run wins.
    GrooveCandidateSource fewHitsSource()
    {
        GrooveCandidateSource source;
        source.procedural = [] (const GrooveRunContext&, juce::Random& random)
        {
            GrooveCandidate candidate;
            // The three draws for a lane may land on the same step, so it ends with one to three
            // hits. Velocities start at 0.3, so a written hit is never zero and no lane stays
            // empty.
            for (auto& lane : candidate.velocity)
                for (int hit = 0; hit < 3; ++hit)
                    lane[static_cast<size_t> (random.nextInt (16))] = 0.3f + 0.7f * random.nextFloat();
            return candidate;
        };
        return source;
    }

    using SlotCells = std::array<std::array<float, 32>, 8>;

    // Columns 0 to 15 hold velocities and 16 to 31 timing offsets: step 5 sits at 5 and its offset
    // at 21. One comparison of two results thus covers both.
    SlotCells slotCells (TolvaneAudioProcessor& p, int slot)
    {
        SlotCells cells {};
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 16; ++step)
            {
                cells[(size_t) lane][(size_t) step] = p.getStepVelocity (DrumBank::Core, slot, lane, step);
                cells[(size_t) lane][(size_t) step + 16] = p.getStepTimingOffset (DrumBank::Core, slot, lane, step);
            }
        return cells;
    }

    std::array<float, 16> laneSteps (TolvaneAudioProcessor& p, int slot, int lane)
    {
        std::array<float, 16> steps {};
        for (int step = 0; step < 16; ++step)
            steps[(size_t) step] = p.getStepVelocity (DrumBank::Core, slot, lane, step);
        return steps;
    }

    // Reads all numSongBars bars, also those past the current song length, so a comparison catches
    // stray writes in the tail.
    std::vector<int> barMap (TolvaneAudioProcessor& p)
    {
        std::vector<int> bars;
        for (int bar = 0; bar < numSongBars; ++bar)
            bars.push_back (p.getArrangementPatternSlot (bar));
        return bars;
    }

    // Each test owns a fresh processor whose candidate source and seed are fixed before the first
    // request.
    struct Timeline
    {
        std::unique_ptr<TolvaneAudioProcessor> p;

        explicit Timeline (TolvaneAudioProcessor::RuntimeMode mode) : p (std::make_unique<TolvaneAudioProcessor> (mode))
        {
            p->setGrooveCandidateSource (fewHitsSource());
            p->debugSetGrooveSeed (77);
            setParameter (*p, "full_timeline_generation", 1.0f);
        }

        // Pumps until the request is done; without that, a worker run could be read while its
        // slots are still being filled.
        void request (DrumBank bank, bool variation)
        {
            p->requestGrooveGeneration (bank, variation);
            generationtest::pumpUntilIdle (*p);
            EXPECT_FALSE (p->isGrooveGenerationPending());
        }
    };

    // Five song bars on slots 0, 1, 0, 1, 2, then eleven zeros for the bars past the song's end.
    const std::vector<int> songOfThree { 0, 1, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
}

class FullTimeline : public ::testing::TestWithParam<TolvaneAudioProcessor::RuntimeMode> {};

TEST_P (FullTimeline, FreshRequestFillsThreeSlotsAndWritesTheSong)
{
    Timeline t (GetParam());
    auto& p = *t.p;
    // Slot 4 lies outside the three generated slots, so its marked step must come through
    // unchanged while the edit slot moves to 0.
    p.setActivePatternSlot (4);
    p.setStepVelocity (DrumBank::Core, 4, 1, 5, 0.66f);
    const auto slotFour = slotCells (p, 4);

    t.request (DrumBank::Core, false);

    for (int slot : { 0, 1, 2, 4 })
        EXPECT_TRUE (p.isPatternSlotEnabled (slot)) << slot;
    EXPECT_FALSE (p.isPatternSlotEnabled (3));
    EXPECT_EQ (slotCells (p, 4), slotFour);
    EXPECT_EQ (p.getArrangementBarCount(), 5);
    EXPECT_EQ (barMap (p), songOfThree);
    EXPECT_EQ (p.getActivePatternSlot(), 0);
    EXPECT_EQ (p.copyRecentSignatures (DrumBank::Core).size(), 4u);
    EXPECT_TRUE (p.copyRecentSignatures (DrumBank::Shadow).empty());

    const auto empty = SlotCells {};
    for (int slot : { 0, 1, 2 })
        EXPECT_NE (slotCells (p, slot), empty) << slot;
    EXPECT_NE (slotCells (p, 0), slotCells (p, 1));
    EXPECT_NE (slotCells (p, 1), slotCells (p, 2));
}

// Lane 3 is locked, so it shows what a slot was started from. Slots 0 and 4 begin with different
// hits there, and only a copy of slot 4 gives the expected lane.
TEST_P (FullTimeline, VariationStartsSlotZeroFromTheEditSlot)
{
    Timeline t (GetParam());
    auto& p = *t.p;
    p.setLaneLockMode (DrumBank::Core, 3, TolvaneAudioProcessor::LaneLockMode::Pattern);
    p.setStepVelocity (DrumBank::Core, 0, 3, 2, 0.4f);
    p.setActivePatternSlot (4);
    p.setStepVelocity (DrumBank::Core, 4, 3, 9, 0.8f);
    const auto locked = laneSteps (p, 4, 3);

    t.request (DrumBank::Core, true);

    for (int slot : { 0, 1, 2 })
        EXPECT_EQ (laneSteps (p, slot, 3), locked) << slot;
    EXPECT_EQ (laneSteps (p, 4, 3), locked);
}

// The edit slot is not set here, so the test rests on a new processor editing slot 0. The rival
// hit in slot 4 must not reach slot 0.
TEST_P (FullTimeline, VariationFromSlotZeroCopiesNothingFirst)
{
    Timeline t (GetParam());
    auto& p = *t.p;
    p.setLaneLockMode (DrumBank::Core, 3, TolvaneAudioProcessor::LaneLockMode::Pattern);
    p.setStepVelocity (DrumBank::Core, 4, 3, 9, 0.8f);
    p.setStepVelocity (DrumBank::Core, 0, 3, 2, 0.4f);
    const auto own = laneSteps (p, 0, 3);

    t.request (DrumBank::Core, true);

    EXPECT_EQ (laneSteps (p, 0, 3), own);
    EXPECT_EQ (p.getArrangementBarCount(), 5);
}

// The timeline option is on here too, yet a Shadow request yields a single signature and keeps the
// four-bar song.
TEST_P (FullTimeline, ShadowRequestMakesOneGrooveAndLeavesTheSong)
{
    Timeline t (GetParam());
    auto& p = *t.p;
    const auto song = barMap (p);

    t.request (DrumBank::Shadow, false);

    EXPECT_EQ (p.copyRecentSignatures (DrumBank::Shadow).size(), 1u);
    EXPECT_TRUE (p.copyRecentSignatures (DrumBank::Core).empty());
    EXPECT_EQ (p.getArrangementBarCount(), 4);
    EXPECT_EQ (barMap (p), song);
    EXPECT_FALSE (p.isPatternSlotEnabled (1));
    EXPECT_FALSE (p.isPatternSlotEnabled (2));
}

TEST_P (FullTimeline, OneUndoRestoresSlotsSongAndEditSlot)
{
    Timeline t (GetParam());
    auto& p = *t.p;
    // Generation ends on slot 0, so the edit slot starts elsewhere to give the undo something to
    // bring back.
    p.setActivePatternSlot (4);
    p.setStepVelocity (DrumBank::Core, 0, 0, 0, 0.9f);
    const auto slotZero = slotCells (p, 0);
    const auto song = barMap (p);

    // The editor's GENERATE path: a snapshot, then the request.
    p.captureUndoSnapshot();
    t.request (DrumBank::Core, false);
    // Without this stop, a request that changed nothing would let the undo checks below pass.
    ASSERT_EQ (p.getArrangementBarCount(), 5);

    p.undoStateChange();

    EXPECT_EQ (p.getActivePatternSlot(), 4);
    EXPECT_EQ (p.getArrangementBarCount(), 4);
    EXPECT_EQ (barMap (p), song);
    EXPECT_EQ (slotCells (p, 0), slotZero);
    EXPECT_FALSE (p.isPatternSlotEnabled (1));
    EXPECT_FALSE (p.isPatternSlotEnabled (2));
    EXPECT_EQ (slotCells (p, 1), SlotCells {});
    // One snapshot was taken and one undo spent; a second snapshot made inside the request would
    // leave this true.
    EXPECT_FALSE (p.canUndoStateChange());
}

namespace
{
    // GoogleTest needs these suffixes to be unique and made of letters, digits or underscores.
    std::string modeName (const ::testing::TestParamInfo<TolvaneAudioProcessor::RuntimeMode>& mode)
    {
        return mode.param == isolatedMode ? "Isolated" : "Worker";
    }
}

INSTANTIATE_TEST_SUITE_P (IsolatedAndWorker, FullTimeline, ::testing::Values (isolatedMode, normalMode), modeName);
