/*
 * Checks how a beatbox take becomes hits on the 16 steps of a bar, and how those hits become a
 * Core pattern with a straight or triplet grid. Takes are synthesised from lists of sounds placed
 * in steps, where a fraction falls between steps. Some go straight to the analysis; others are
 * imported or recorded into a prepared processor, transcribed, and read back as step velocities,
 * timing offsets and retriggers. Hits are compared by lane pair, since a sound may land on either
 * lane of its pair.
 */
#include "BeatboxTestSupport.h"

using namespace beatboxtest;
using Result = TolvaneAudioProcessor::BeatboxAnalysisResult;

namespace
{
// Bars and tempo are the caller's claim about the take and need not match its length; the tempo
// test relies on that.
Result analyse (const std::vector<float>& take, double sampleRate, int bars, double bpm, PatternStepGrid grid)
{
    return tolvane::analyseBeatboxSamples (take.data(), (int) take.size(), sampleRate, bars, bpm, grid);
}

// An unusable result has zero confidence and no hits, but its suggestions hold fixed non-zero
// values. The grid and bar count are not compared here.
void expectDefaults (const Result& r)
{
    EXPECT_FALSE (r.usable);
    EXPECT_FLOAT_EQ (r.confidence, 0.0f);
    EXPECT_FLOAT_EQ (r.suggestedDensity, 0.72f);
    EXPECT_FLOAT_EQ (r.suggestedHumanize, 0.35f);
    EXPECT_FLOAT_EQ (r.suggestedAccent, 0.55f);
    EXPECT_FLOAT_EQ (r.suggestedSwing, 0.24f);
    EXPECT_TRUE (r.hits.empty());
}

// Feeds a take into the input while a free-running take of `bars` records at 120 BPM and 48 kHz.
void recordTake (Processor& p, const std::vector<float>& take, int bars)
{
    p.startBeatboxCapture (bars, 1);
    juce::AudioBuffer<float> block (2, 2400);
    juce::MidiBuffer midi;
    // The take starts after 96000 silent samples, one four-beat bar at 120 BPM and 48 kHz. A
    // two-bar take of 192000 samples makes 288000 in all, exactly 120 blocks.
    const auto total = 96000 + (int) take.size();
    for (int done = 0; done < total; done += 2400)
    {
        // The processor works in place, so without this clear its last output would be fed back as
        // input.
        block.clear();
        for (int i = 0; i < 2400; ++i)
            if (const auto k = done + i - 96000; k >= 0 && k < (int) take.size())
                block.setSample (0, i, take[(size_t) k]);
        p.processBlock (block, midi);
    }
}
} // namespace

TEST (BeatboxAnalysis, BackbeatTakesFindEachFamilyOnItsSteps)
{
    struct Case { double rate; int bars; bool clicks; };
    for (const auto& c : { Case { 44100.0, 1, false }, Case { 48000.0, 1, false }, Case { 44100.0, 2, true },
                           Case { 48000.0, 2, false }, Case { 48000.0, 1, true } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bars) + " bars" + (c.clicks ? ", clicks" : ""));
        const auto take = makeTake (c.rate, 120.0, c.bars, backbeatGroove(), c.clicks);
        const auto r = analyse (take, c.rate, c.bars, 120.0, PatternStepGrid::Straight);

        EXPECT_TRUE (r.usable);
        EXPECT_EQ (r.captureBars, c.bars);
        // Steps count within one bar, so two-bar takes expect the same lists as one-bar takes.
        EXPECT_EQ (pairHitSteps (r, 0), (std::vector<int> { 0, 8 }));
        EXPECT_EQ (pairHitSteps (r, 1), (std::vector<int> { 4, 12 }));
        EXPECT_EQ (pairHitSteps (r, 2), (std::vector<int> { 2, 6, 10, 14 }));
        EXPECT_TRUE (pairHitSteps (r, 0, 0.5f).empty());

        Processor p;
        // Transcription gets the same take analysed on both grids and must pick one. These hats
        // fall on even steps, which the straight grid fits exactly.
        p.transcribeBeatboxAnalyses (r, analyse (take, c.rate, c.bars, 120.0, PatternStepGrid::Triplet));
        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Straight);
    }
}

TEST (BeatboxAnalysis, HatsOnTheThirdTripletChooseTheTripletGrid)
{
    std::vector<Hit> hits { { Sound::kick, 0 }, { Sound::kick, 8 }, { Sound::snare, 4 }, { Sound::snare, 12 } };
    // The third triplet lies two thirds into the beat: 2.67, 6.67, 10.67 and 14.67 in straight
    // steps, a third of a step away from the nearest one.
    for (int beat = 0; beat < 4; ++beat)
        hits.push_back ({ Sound::hat, beat * 4 + 8.0 / 3.0 });

    auto p = std::make_unique<Processor>();
    playbacktest::prepare (*p, 48000.0, 512);
    ASSERT_TRUE (importTake (*p, makeTake (48000.0, 120.0, 1, hits), 48000.0));
    ASSERT_TRUE (p->transcribeBeatboxCaptureToPattern());

    EXPECT_EQ (p->getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox transcribed to triplet groove.");
    // On the triplet grid the third of a beat's four storage steps stays empty, in every lane and
    // in the first retrigger slot.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step : { 2, 6, 10, 14 })
        {
            EXPECT_EQ (p->getStepVelocity (DrumBank::Core, 0, lane, step), 0.0f) << lane << " " << step;
            EXPECT_EQ (p->getBeatboxRetriggerVelocity (0, lane, step, 0), 0.0f);
        }

    // The hats sit on triplet storage steps 3, 7, 11 and 15.
    for (int step : { 3, 7, 11, 15 })
        EXPECT_GT (std::max (p->getStepVelocity (DrumBank::Core, 0, 4, step), p->getStepVelocity (DrumBank::Core, 0, 5, step)), 0.0f) << step;
}

TEST (BeatboxAnalysis, AHatHalfAStepLaterBecomesTheRetrigger)
{
    // A step lasts 125 ms here, so the last hat comes 62.5 ms after the one on step 14, with no
    // straight step of its own.
    std::vector<Hit> hits { { Sound::kick, 0 }, { Sound::kick, 8 }, { Sound::snare, 4 }, { Sound::snare, 12 },
                            { Sound::hat, 14 }, { Sound::hat, 14.5 } };
    auto p = std::make_unique<Processor>();
    playbacktest::prepare (*p, 48000.0, 512);
    ASSERT_TRUE (importTake (*p, makeTake (48000.0, 120.0, 1, hits), 48000.0));
    ASSERT_TRUE (p->transcribeBeatboxCaptureToPattern());

    // Either hat lane may take the hit. If neither did, this picks 5 and the next check fails.
    const auto lane = p->getStepVelocity (DrumBank::Core, 0, 4, 14) > 0.0f ? 4 : 5;
    EXPECT_GT (p->getStepVelocity (DrumBank::Core, 0, lane, 14), 0.0f);
    EXPECT_FLOAT_EQ (p->getStepTimingOffset (DrumBank::Core, 0, lane, 14), 0.0f);
    EXPECT_GT (p->getBeatboxRetriggerVelocity (0, lane, 14, 0), 0.0f);
    EXPECT_FLOAT_EQ (p->getBeatboxRetriggerTimingOffsetSteps (0, lane, 14, 0), 0.5f);
}

TEST (BeatboxAnalysis, TooShortOrSilentCapturesGiveTheDefaults)
{
    const auto take = makeTake (48000.0, 120.0, 1, backbeatGroove());
    expectDefaults (analyse (std::vector<float> (take.begin(), take.begin() + 255), 48000.0, 1, 120.0, PatternStepGrid::Straight));
    expectDefaults (analyse (std::vector<float> (96000, 0.0f), 48000.0, 1, 120.0, PatternStepGrid::Straight));
    // A full bar at a constant low level has no onset to find.
    expectDefaults (analyse (std::vector<float> (96000, 0.01f), 48000.0, 1, 120.0, PatternStepGrid::Triplet));
    // 8 bars of 300 samples: under 64 samples a bar.
    expectDefaults (analyse (std::vector<float> (300, 0.5f), 48000.0, 8, 120.0, PatternStepGrid::Straight));

    Processor p;
    expectDefaults (p.analyseBeatboxCapture (120.0));
    // Even with nothing captured, the result reports the grid that was asked for.
    EXPECT_EQ (p.analyseBeatboxCaptureForGrid (120.0, PatternStepGrid::Triplet).grid, PatternStepGrid::Triplet);
}

TEST (BeatboxAnalysis, ATempoThatDoublesTheExpectedLengthCostsTheLengthFit)
{
    const auto take = makeTake (48000.0, 120.0, 1, backbeatGroove());
    const auto fit = analyse (take, 48000.0, 1, 120.0, PatternStepGrid::Straight);
    // At 240 BPM a bar is 48000 samples, so the 96000-sample take is twice the expected length.
    const auto doubled = analyse (take, 48000.0, 1, 240.0, PatternStepGrid::Straight);
    // A confidence already at 1 could hide part of the difference measured next.
    ASSERT_LT (fit.confidence, 1.0f);
    EXPECT_NEAR (fit.confidence - doubled.confidence, 0.12f, 1.0e-5f);
}

TEST (BeatboxAnalysis, ARecordedTwoBarTakeKeepsItsBars)
{
    auto p = std::make_unique<Processor>();
    // Set before recording, because recordTake times its silent lead-in for 120 BPM.
    testparams::setParameter (*p, "tempo", 120.0f);
    playbacktest::prepare (*p, 48000.0, 2400);
    const auto take = makeTake (48000.0, 120.0, 2, backbeatGroove());
    recordTake (*p, take, 2);
    // Two bars of 96000 samples: the silent lead-in is not part of the capture.
    ASSERT_EQ (p->getBeatboxCaptureLength(), 192000);
    // Changing the setting afterwards must not relabel the finished take. Read as one bar, its 32
    // steps would be squeezed into 16 and the kick on step 8 would land on step 4.
    p->setBeatboxCaptureBars (1);

    const auto r = p->analyseBeatboxCapture (120.0);
    EXPECT_EQ (r.captureBars, 2);
    EXPECT_TRUE (r.usable);
    EXPECT_EQ (pairHitSteps (r, 0), (std::vector<int> { 0, 8 }));
    EXPECT_EQ (pairHitSteps (r, 1), (std::vector<int> { 4, 12 }));
}

TEST (BeatboxAnalysis, HopSizeFollowsTheRateWithinItsLimits)
{
    // At 8 kHz the hop is raised to 64 samples, at 192 kHz lowered to 512: the kicks still land on their steps.
    for (const auto sr : { 8000.0, 192000.0 })
    {
        // Both hops stay far below a step: 64 of 1000 samples at 8 kHz, 512 of 24000 at 192 kHz.
        SCOPED_TRACE (sr);
        const std::vector<Hit> hits { { Sound::kick, 0 }, { Sound::kick, 8 }, { Sound::snare, 4 }, { Sound::snare, 12 } };
        const auto r = analyse (makeTake (sr, 120.0, 1, hits), sr, 1, 120.0, PatternStepGrid::Straight);
        EXPECT_TRUE (r.usable);
        EXPECT_EQ (pairHitSteps (r, 0), (std::vector<int> { 0, 8 }));
    }
}

// A sound's tail, the hops right after the one that took it, stays with the sound: hats do not also land on the
// ornament lanes. Backbeat and eighth-note hats: every hit on the pair of its sound, none on GLITCH or TEXTURE.
TEST (BeatboxAnalysis, ASoundsTailIsNotAnotherLanesHit)
{
    std::vector<Hit> eighths { { Sound::kick, 0 }, { Sound::kick, 8 }, { Sound::snare, 4 }, { Sound::snare, 12 } };
    // Every other hat coincides with a kick or snare, on steps 0, 4, 8 and 12.
    for (int step = 0; step < 16; step += 2)
        eighths.push_back ({ Sound::hat, (double) step });

    for (const auto& hits : { backbeatGroove(), eighths })
    {
        auto p = std::make_unique<Processor>();
        playbacktest::prepare (*p, 48000.0, 512);
        p->setBeatboxCaptureBars (2);
        ASSERT_TRUE (importTake (*p, makeTake (48000.0, 120.0, 2, hits), 48000.0));

        const auto r = p->analyseBeatboxCapture (120.0);
        EXPECT_EQ (pairHitSteps (r, 0), (std::vector<int> { 0, 8 }));
        EXPECT_EQ (pairHitSteps (r, 1), (std::vector<int> { 4, 12 }));
        // Of the eight eighth-note hats, only the four that sound alone are reported; a shared
        // step goes to the kick or snare. Both grooves therefore expect the same lists.
        EXPECT_EQ (pairHitSteps (r, 2), (std::vector<int> { 2, 6, 10, 14 }));
        EXPECT_TRUE (pairHitSteps (r, 3).empty());

        ASSERT_TRUE (p->transcribeBeatboxCaptureToPattern());
        // The ornament lanes are checked again in the written pattern, on the steps where the hats
        // sound alone.
        for (int step : { 2, 6, 10, 14 })
        {
            EXPECT_EQ (p->getStepVelocity (DrumBank::Core, 0, 6, step), 0.0f) << step;
            EXPECT_EQ (p->getStepVelocity (DrumBank::Core, 0, 7, step), 0.0f) << step;
        }
    }
}
