/*
 * Feeds hand-built beatbox analysis results to the processor's transcription and reads back what
 * it wrote to slot 0 of the Core bank: steps, timing, step grid and status text. No audio is
 * involved. A test builds a Straight result and, where the grid choice matters, a Triplet one, and
 * hands both to transcribeBeatboxAnalyses. The failure and lock tests first write an existing
 * pattern, so that cleared, kept and untouched cells can be told apart.
 */
#include "BeatboxTestSupport.h"

using namespace beatboxtest;
using Result = TolvaneAudioProcessor::BeatboxAnalysisResult;
using tolvane::LaneLockMode;

namespace
{
// A usable reading with one strong step whose pairs score as given.
Result reading (PatternStepGrid grid, float confidence, float swing, std::initializer_list<std::pair<int, float>> laneScores,
                int step = 0, float strength = 0.8f)
{
    Result r;
    r.grid = grid;
    r.confidence = confidence;
    // The limit is strict, so a confidence of exactly 0.18 counts as not usable. Tests that need
    // another combination overwrite the flag afterwards.
    r.usable = confidence > 0.18f;
    r.suggestedSwing = swing;
    r.stepStrength[(size_t) step] = strength;
    // The listed scores share the one step, which makes the lanes compete for it. A lane listed
    // twice would keep its last score.
    for (const auto& [lane, score] : laneScores)
        r.laneStepScores[(size_t) lane][(size_t) step] = score;
    return r;
}

// Every Core step velocity and timing of slot 0 plus the bass steps, to tell whether anything was written.
std::vector<float> patternOf (const Processor& p)
{
    std::vector<float> values;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step = 0; step < 16; ++step)
        {
            values.push_back (p.getStepVelocity (DrumBank::Core, 0, lane, step));
            values.push_back (p.getStepTimingOffset (DrumBank::Core, 0, lane, step));
        }
    for (int step = 0; step < 16; ++step)
        values.push_back (p.getBassStepVelocity (0, step));
    // A failed transcription that only switched the grid would leave the velocities and offsets
    // equal, so the grid is part of the comparison.
    values.push_back ((float) p.getPatternStepGrid (DrumBank::Core, 0));
    return values;
}

void writeExistingPattern (Processor& p)
{
    // Step 5, like bass step 3, is one that no reading here fills. Whatever it holds afterwards
    // shows whether the lane was cleared or kept.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        p.setStepVelocity (DrumBank::Core, 0, lane, 5, 0.5f);
    p.setBassStepVelocity (0, 3, 0.7f);
}
} // namespace

TEST (BeatboxTranscription, GridChoiceNeedsAClearTripletLead)
{
    struct Case { float straight, triplet, straightSwing, tripletSwing; bool straightUsable, tripletUsable; PatternStepGrid expected; };
    const auto S = PatternStepGrid::Straight, T = PatternStepGrid::Triplet;
    // The rows bracket the limits. With equal swing, a confidence lead of 0.02 leaves Straight in
    // place and a lead of 0.04 gives Triplet the win. At a lead of 0.02 the swing decides: 0.055
    // more swing is too little, 0.065 is enough. The last two rows show that an unusable reading
    // loses whatever its confidence, 0.40 beating 0.50 and 0.50 beating 0.90.
    for (const auto& c : { Case { 0.50f, 0.52f, 0.30f, 0.30f, true, true, S }, Case { 0.50f, 0.52f, 0.30f, 0.365f, true, true, T },
                           Case { 0.50f, 0.52f, 0.30f, 0.355f, true, true, S }, Case { 0.50f, 0.54f, 0.30f, 0.30f, true, true, T },
                           Case { 0.50f, 0.40f, 0.30f, 0.30f, false, true, T }, Case { 0.50f, 0.90f, 0.30f, 0.90f, true, false, S } })
    {
        SCOPED_TRACE (juce::String (c.triplet) + " swing " + juce::String (c.tripletSwing));
        auto straight = reading (S, c.straight, c.straightSwing, { { 0, 0.9f } });
        auto triplet = reading (T, c.triplet, c.tripletSwing, { { 0, 0.9f } });
        // Both confidences lie above 0.18, so reading() marks both results usable and the flags
        // have to be set by hand for the last two rows.
        straight.usable = c.straightUsable;
        triplet.usable = c.tripletUsable;

        Processor p;
        EXPECT_TRUE (p.transcribeBeatboxAnalyses (straight, triplet));
        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), c.expected);
    }
}

TEST (BeatboxTranscription, ATripletReadingWithItsHitsBetweenStepsDoesNotWin)
{
    auto straight = reading (PatternStepGrid::Straight, 0.60f, 0.24f, { { 0, 0.9f } });
    auto triplet = reading (PatternStepGrid::Triplet, 0.70f, 0.24f, { { 0, 0.9f } });
    // A hit is lane, step, timing offset in steps and velocity. The Straight reading has both hits
    // on a step, while the Triplet one has its second hit half a step off, which outweighs a
    // confidence lead of 0.10.
    straight.hits = { { 0, 0, 0.0f, 0.8f }, { 4, 2, 0.0f, 0.5f } };
    triplet.hits = { { 0, 0, 0.0f, 0.8f }, { 4, 1, 0.5f, 0.5f } };

    Processor p;
    ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, triplet));
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Straight);

    // The other way round, as a triplet take reads, the Triplet reading keeps its win.
    std::swap (straight.hits, triplet.hits);
    // The same processor is used again, so this also shows a second transcription changing the
    // grid the first one chose.
    ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, triplet));
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);
}

TEST (BeatboxTranscription, AStepTakesAtMostTwoClearPairs)
{
    Processor p;
    // Groove and nudge start away from zero so that the checks below can prove that transcribing
    // resets them on a lane it writes.
    p.setLaneGrooveChoiceValue (DrumBank::Core, 0, 3);
    p.setLaneNudgeValue (DrumBank::Core, 0, 0.4f);
    // The three scores are close together and the lowest, 0.65 on lane 2, is the one dropped. An
    // empty hit list means the velocities come from score and strength.
    const auto straight = reading (PatternStepGrid::Straight, 0.6f, 0.24f, { { 0, 0.9f }, { 4, 0.7f }, { 2, 0.65f } });
    ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, Result {}));

    EXPECT_GT (p.getStepVelocity (DrumBank::Core, 0, 0, 0), 0.0f);
    EXPECT_GT (p.getStepVelocity (DrumBank::Core, 0, 4, 0), 0.0f);
    EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 0), 0.0f);
    EXPECT_EQ (p.getBeatboxCaptureStatusText(), "Beatbox transcribed to groove.");
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lane0_groove"), 0.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lane0_nudge"), 0.0f);

    // velocity = (((0.9 - 0.22) / 0.78)^0.82 x 0.68 + 0.28) x (0.74 + 0.26 x 0.8)
    const auto expected = (std::pow ((0.9f - 0.22f) / 0.78f, 0.82f) * 0.68f + 0.28f) * (0.74f + 0.26f * 0.8f);
    // With these numbers the score part is about 0.888 and the strength factor 0.948, which gives
    // a velocity of about 0.841.
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 0, 0), expected, 1.0e-5f);
}

TEST (BeatboxTranscription, FailuresLeaveThePatternUnchanged)
{
    struct Case { const char* status; Result straight; bool lockAll; };
    // Confidence and score are good here, but a step strength of 0.11 is too low to count as a
    // hit.
    auto weak = reading (PatternStepGrid::Straight, 0.6f, 0.24f, { { 0, 0.9f } }, 0, 0.11f);
    for (const auto& c : { Case { "Beatbox capture ready, but transcription was too ambiguous.", Result {}, false },
                           Case { "Beatbox transcription skipped: the current pattern is locked.",
                                  reading (PatternStepGrid::Straight, 0.6f, 0.24f, { { 0, 0.9f } }), true },
                           Case { "Beatbox capture ready, but no clear hits were found.", weak, false } })
    {
        SCOPED_TRACE (c.status);
        Processor p;
        writeExistingPattern (p);
        if (c.lockAll)
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
                p.setLaneLockMode (DrumBank::Core, lane, LaneLockMode::Pattern);

        // Taken after the locks are set, so it holds just what the transcription could change.
        const auto before = patternOf (p);
        EXPECT_FALSE (p.transcribeBeatboxAnalyses (c.straight, Result {}));
        EXPECT_EQ (patternOf (p), before);
        EXPECT_EQ (p.getBeatboxCaptureStatusText(), c.status);
    }

    Processor p;
    writeExistingPattern (p);
    const auto before = patternOf (p);
    // Nothing was captured on this processor, so the route that starts from the capture stops
    // before any analysis and reports the idle state.
    EXPECT_FALSE (p.transcribeBeatboxCaptureToPattern());
    EXPECT_EQ (patternOf (p), before);
    EXPECT_EQ (p.getBeatboxCaptureStatusText(), "Beatbox capture idle.");
}

TEST (BeatboxTranscription, LocksRedirectOrKeepTheirLanes)
{
    // Step 0 carries scores for lanes 0 and 2, while the hits add lane 0 at step 8 and lane 2 at
    // step 4. Material for lane 0 thus arrives in both forms and has to be redirected in both.
    auto straight = reading (PatternStepGrid::Straight, 0.6f, 0.24f, { { 0, 0.9f }, { 2, 0.5f } });
    straight.hits = { { 0, 8, 0.0f, 0.8f }, { 2, 4, 0.0f, 0.6f } };

    {
        SCOPED_TRACE ("THUMP locked");
        Processor p;
        writeExistingPattern (p);
        p.setLaneLockMode (DrumBank::Core, 0, LaneLockMode::Pattern);
        ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, Result {}));
        EXPECT_GT (p.getStepVelocity (DrumBank::Core, 0, 1, 0), 0.0f);
        EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 1, 8), 0.8f);
        EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 0, 5), 0.5f);
        EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, 0, 0), 0.0f);
        // The lane that takes over is rewritten from scratch: its old step 5 goes, as does the
        // unlocked bass line, while the locked lane keeps its own step 5.
        EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, 1, 5), 0.0f);
        EXPECT_EQ (p.getBassStepVelocity (0, 3), 0.0f);
    }
    {
        SCOPED_TRACE ("THUMP and KNOCK locked, bass locked");
        Processor p;
        writeExistingPattern (p);
        p.setLaneLockMode (DrumBank::Core, 0, LaneLockMode::Pattern);
        p.setLaneLockMode (DrumBank::Core, 1, LaneLockMode::Both);
        p.setBassLockMode (LaneLockMode::Pattern);
        ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, Result {}));
        for (int lane : { 0, 1 })
            for (int step = 0; step < 16; ++step)
                EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, lane, step), step == 5 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 4), 0.6f);
        EXPECT_FLOAT_EQ (p.getBassStepVelocity (0, 3), 0.7f);
    }
}

TEST (BeatboxTranscription, TwoHitsInOneCellMakeAStepAndItsRetrigger)
{
    auto straight = reading (PatternStepGrid::Straight, 0.6f, 0.24f, {});
    // The later hit is listed first, so the step must not simply take the first entry. The hit at
    // offset 0 becomes the step, and the one half a step later becomes retrigger 0 with its own
    // velocity and offset.
    straight.hits = { { 4, 14, 0.5f, 0.4f }, { 4, 14, 0.0f, 0.7f } };

    Processor p;
    ASSERT_TRUE (p.transcribeBeatboxAnalyses (straight, Result {}));
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 4, 14), 0.7f);
    EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, 4, 14), 0.0f);
    EXPECT_FLOAT_EQ (p.getBeatboxRetriggerVelocity (0, 4, 14, 0), 0.4f);
    EXPECT_FLOAT_EQ (p.getBeatboxRetriggerTimingOffsetSteps (0, 4, 14, 0), 0.5f);
    // Lane 5 hands over to lane 4, and an index without a partner, such as 9, comes back
    // unchanged.
    EXPECT_EQ (tolvane::beatboxPartnerLane (5), 4);
    EXPECT_EQ (tolvane::beatboxPartnerLane (9), 9);
}
