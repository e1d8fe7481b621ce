/*
 * Checks groove generation from its smallest parts up to rendered output. Step strings, masks and
 * style banks come first, then whole procedural candidates, then the rhythm and beatbox passes
 * that rewrite a candidate in place, then the scores that rank or skip it. The last test runs the
 * processor for each style value from 0 to 15 and compares the MIDI it plays with the stored
 * pattern. Random generators get fixed seeds, so a failure can be repeated, and many expected
 * values are written as the sums that produce them.
 */
#include "PlaybackTestSupport.h"

#include "generation/GrooveCandidates.h"
#include "generation/GrooveIngredients.h"

#include <cmath>

using namespace tolvane;

namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;
    using R = GenerationRhythmMode;

    // A run's working values for a Single-mode selection, as the run prepares them.
    GrooveRunContext makeContext (GS style, F feel, R rhythm, juce::Random& random, double tempo = 120.0, float density = 0.7f)
    {
        // The fields are filled by hand, so a test can change one of them and leave the rest
        // alone. With swing at 0.24 the timing scale is 0.62 + 0.8 x 0.24 = 0.812 times the spread
        // of the prepared tempo profile. House has lane 3 as its primary backbeat and lane 2 as
        // its secondary; other styles have them the other way round.
        GrooveRunContext context;
        context.generationTempo = tempo;
        context.prepared = prepareGenerationState (GenerationMode::Single, style, GenerationSubstyle::Auto, style,
                                                   GenerationSubstyle::Auto, feel, rhythm, 0.5f, tempo, random);
        context.density = density;
        context.humanize = 0.35f;
        context.accent = 0.55f;
        context.swing = 0.24f;
        context.swingTimingScale = (0.62f + 0.8f * context.swing) * context.prepared.tempoProfile.timingSpread;
        context.scoringSwingFit = 1.0f;
        context.accentTable = makeAccentPattern();
        context.primaryBackbeatLane = style == GS::House ? 3 : 2;
        context.secondaryBackbeatLane = style == GS::House ? 2 : 3;
        return context;
    }

    // The comparison is strict, so a velocity exactly at the threshold is no hit.
    bool isHit (const GrooveCandidate& c, int lane, int step) { return c.velocity[size_t (lane)][size_t (step)] > hitThreshold; }
}

TEST (GrooveIngredients, StepStringsAndEuclideanMasks)
{
    // The three levels belong to x, o and g in that order; a dot leaves its step at 0.
    const auto steps = stepsFromString ("x...o.o.x...o...", .24f, .16f, .10f);
    const auto expected = makeStepArray ({ .24f, 0, 0, 0, .16f, 0, .16f, 0, .24f, 0, 0, 0, .16f, 0, 0, 0 });
    EXPECT_EQ (steps, expected);
    // Spaces and bars take up no step, and the closing xxxx would be steps 16 to 19, so it is
    // dropped.
    EXPECT_EQ (stepsFromString ("x... o.o. | x...o... | xxxx", .24f, .16f, .10f), expected);
    EXPECT_EQ (stepsFromString (nullptr, 1.0f, 1.0f, 1.0f), StepArray {});

    // Negative levels ask for defaults derived from the x level: at 0.5, o becomes 0.41 and g
    // 0.21. The capital X is not a hit character, yet it still occupies step 3 with 0.
    const auto defaults = stepsFromString ("xogX", 0.5f, -1.0f, -1.0f);
    EXPECT_FLOAT_EQ (defaults[0], 0.5f);
    EXPECT_FLOAT_EQ (defaults[1], 0.41f);
    EXPECT_FLOAT_EQ (defaults[2], 0.21f);
    EXPECT_EQ (defaults[3], 0.0f);
    EXPECT_EQ (defaults[4], 0.0f);

    // Short lists are padded with zeros and long ones cut after 16 values, so the last step of the
    // 20-value list is 15.
    EXPECT_EQ (makeStepArray ({ 1, 2, 3 })[2], 3.0f);
    EXPECT_EQ (makeStepArray ({ 1, 2, 3 })[3], 0.0f);
    EXPECT_EQ (makeStepArray ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 })[15], 15.0f);

    auto stepsOf = [] (const std::array<bool, 16>& mask)
    {
        std::vector<int> result;
        for (int s = 0; s < 16; ++s)
            if (mask[size_t (s)])
                result.push_back (s);
        return result;
    };
    // The positions match a counter that adds the hit count at each step and fires on reaching 16,
    // keeping the remainder. With 5 hits it reaches 20 at step 3 and keeps 4, then 19 at step 6
    // and keeps 3, and so on to step 15. That is why an unrotated mask starts late and not on step
    // 0.
    EXPECT_EQ (stepsOf (makeEuclideanMask (4, 0)), (std::vector<int> { 3, 7, 11, 15 }));
    EXPECT_EQ (stepsOf (makeEuclideanMask (5, 0)), (std::vector<int> { 3, 6, 9, 12, 15 }));
    EXPECT_EQ (stepsOf (makeEuclideanMask (16, 0)).size(), 16u);
    EXPECT_TRUE (stepsOf (makeEuclideanMask (0, 3)).empty());
    EXPECT_TRUE (stepsOf (makeEuclideanMask (-1, 3)).empty());
    // Rotation moves hits to later steps and wraps, also when negative: 3 - 15 = -12 wraps to step
    // 4, and 15 - 15 gives step 0.
    EXPECT_EQ (stepsOf (makeEuclideanMask (4, -15)), (std::vector<int> { 0, 4, 8, 12 }));

    // Indices on either side of the 16 steps must add nothing, and a zero second argument must
    // still give a finite result of 1.
    EXPECT_FLOAT_EQ (normalizedIndexedStepEnergy (expected, { -1, 16 }, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (normalizedStepEnergy (expected, 0.0f), 1.0f);
}

TEST (GrooveIngredients, MotifAndTemplateBanks)
{
    // Each row holds a style, the size of its motif bank, the first low step of its first motif
    // and the first low timing of its only template. The last row casts 40 to a style and expects
    // the same figures as Universal.
    struct Row { GS style; size_t motifs; float firstLow; float templateLow0; };
    const Row rows[] {
        { GS::Universal, 2, 0.92f, -0.01f },  { GS::HipHop, 2, 0.92f, -0.02f }, { GS::BoomBap, 2, 0.92f, -0.02f },
        { GS::Trap, 2, 0.96f, -0.01f },       { GS::House, 6, 0.94f, -0.004f }, { GS::Pop, 5, 0.94f, -0.01f },
        { GS::Disco, 5, 0.94f, -0.004f },     { GS::Funk, 2, 0.92f, -0.02f },   { GS::Rock, 5, 0.94f, -0.01f },
        { GS::Jazz, 2, 0.92f, -0.02f },       { GS::Latin, 6, 0.94f, -0.004f }, { GS::Afro, 2, 0.92f, -0.01f },
        { GS::Reggae, 2, 0.92f, -0.02f },     { GS::World, 2, 0.92f, -0.01f },  { GS::MinimalHipHop, 4, 0.92f, -0.03f },
        { static_cast<GS> (40), 2, 0.92f, -0.01f },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (motifBankFor (row.style).size(), row.motifs) << int (row.style);
        EXPECT_FLOAT_EQ (motifBankFor (row.style)[0].low[0], row.firstLow) << int (row.style);
        // Stops the test on a wrong size, since the next line reads element 0 of the bank.
        ASSERT_EQ (grooveTemplateBankFor (row.style).size(), 1u);
        EXPECT_FLOAT_EQ (grooveTemplateBankFor (row.style)[0].lowTiming[0], row.templateLow0) << int (row.style);
    }

    // Spot values: defaults of "o" and "g", an explicit ghost, the empty primary backbeat of the house banks.
    EXPECT_NEAR (motifBankFor (GS::Universal)[0].lowSupport[4], 0.42f * 0.54f, 1.0e-6f);
    EXPECT_FLOAT_EQ (motifBankFor (GS::Universal)[0].low[7], 0.74f);
    EXPECT_FLOAT_EQ (motifBankFor (GS::BoomBap)[1].low[11], 0.32f);
    EXPECT_NEAR (motifBankFor (GS::Pop)[1].low[6], 0.74f, 1.0e-6f);
    EXPECT_EQ (motifBankFor (GS::House)[3].backbeat, StepArray {});
    EXPECT_FLOAT_EQ (motifBankFor (GS::Disco)[4].lowSupport[13], 0.42f);
    EXPECT_FLOAT_EQ (motifBankFor (GS::MinimalHipHop)[3].backbeat[8], 0.88f);
    EXPECT_FLOAT_EQ (grooveTemplateBankFor (GS::Trap)[0].ornamentVelocity[12], 1.0f);
    EXPECT_FLOAT_EQ (grooveTemplateBankFor (GS::Jazz)[0].ghostVelocity[4], 0.68f);
    EXPECT_FLOAT_EQ (grooveTemplateBankFor (GS::MinimalHipHop)[0].ornamentTiming[15], 0.04f);
    EXPECT_FLOAT_EQ (grooveTemplateBankFor (GS::Rock)[0].hatVelocity[0], 1.12f);

    EXPECT_EQ (generationStyleFamily (GS::Disco), GS::House);
    EXPECT_EQ (generationStyleFamily (GS::MinimalHipHop), GS::HipHop);
    EXPECT_EQ (generationStyleFamily (GS::World), GS::Universal);

    // The fallback choice uses the middle band at exactly 0.38 and 0.72.
    auto middleBand = [] (float r)
    {
        using PS = PatternStyle;
        // Each bound belongs to the band above it: 0.33 gives SyncopatedKick, while 0.34 already
        // gives PushedKick.
        return r < 0.18f ? PS::StandardBackbeat : r < 0.34f ? PS::SyncopatedKick : r < 0.5f ? PS::PushedKick
             : r < 0.66f ? PS::FourOnTheFloor : r < 0.8f ? PS::RollingKick : r < 0.92f ? PS::HalfTime : PS::SplitBackbeat;
    };
    for (int64_t seed = 0; seed < 50; ++seed)
    {
        for (auto d : { 0.38f, 0.72f })
        {
            // Two generators with the same seed let the reference draw the number the tested
            // function is expected to use. This holds only while the choice depends on the first
            // float drawn, so an extra draw ahead of it would break the comparison.
            juce::Random random (seed), reference (seed);
            EXPECT_EQ (choosePatternStyle (random, d), middleBand (reference.nextFloat()));
        }
    }
}

TEST (ProceduralCandidates, StyleSkeletonsRangesAndRepeatability)
{
    for (auto style : { GS::House, GS::Reggae })
    {
        for (int64_t seed = 0; seed < 1000; ++seed)
        {
            juce::Random setup (seed);
            // The seed also spreads the inputs: tempo runs from 90 to 169 and density from 0 to
            // 0.9, so seed 85 gives 95 BPM and 0.5. Candidates draw from their own generator,
            // which lets the repeat below restart it without preparing the context again.
            const auto context = makeContext (style, F::Random, R::Auto, setup, 90.0 + double (seed % 80), float (seed % 10) / 10.0f);
            juce::Random random (seed * 7 + 3);
            const auto candidate = generateProceduralCandidate (context, random);

            if (style == GS::House)
            {
                for (int s : { 0, 4, 8, 12 })
                    ASSERT_TRUE (isHit (candidate, 0, s)) << seed << " step " << s;
            }
            else
            {
                // Reggae is held to a kick in mid-bar, on step 8, with steps 4 and 12 left free of
                // it.
                ASSERT_TRUE (isHit (candidate, 0, 8)) << seed;
                ASSERT_FALSE (isHit (candidate, 0, 4)) << seed;
                ASSERT_FALSE (isHit (candidate, 0, 12)) << seed;
            }

            for (size_t lane = 0; lane < 8; ++lane)
                for (size_t s = 0; s < 16; ++s)
                {
                    ASSERT_GE (candidate.velocity[lane][s], 0.0f);
                    ASSERT_LE (candidate.velocity[lane][s], 1.0f);
                    // Timing may lean either way by at most 0.24, the same limit the beatbox test
                    // meets when a capture asks for 0.3.
                    ASSERT_LE (std::abs (candidate.timing[lane][s]), 0.24f);
                }

            // Procedural candidates carry -1 in both archetype fields.
            EXPECT_EQ (candidate.lowEndArchetype, -1);
            EXPECT_EQ (candidate.ornamentArchetype, -1);

            if (seed % 100 == 0)
            {
                // Starting again from the same seed must give identical arrays, compared without
                // tolerance. One seed in a hundred is enough to show it.
                juce::Random again (seed * 7 + 3);
                const auto repeat = generateProceduralCandidate (context, again);
                EXPECT_EQ (repeat.velocity, candidate.velocity);
                EXPECT_EQ (repeat.timing, candidate.timing);
            }
        }
    }
}

TEST (RhythmPass, WorkedValues)
{
    juce::Random setup (1);
    auto context = makeContext (GS::Rock, F::Tight, R::Straight, setup, 120.0, 0.5f);
    // The figures below hold only for straight rhythm, so the test stops here if preparation chose
    // another mode.
    ASSERT_EQ (context.prepared.rhythmMode, R::Straight);

    GrooveCandidate straight;
    straight.velocity[4][3] = 0.5f;
    straight.velocity[6][5] = 0.3f;
    straight.timing[6][5] = 0.1f;
    juce::Random random (2);
    applyRhythmModePass (context, straight, random);
    // One pass both thins and fills: the 0.5 on an off step drops to 0.24, while the weaker 0.3
    // disappears and must take its timing with it. Lane 4 step 2 and the backbeat on lane 2 step 4
    // were empty and are written by the pass, the first at 0.3 + 0.08 = 0.38.
    EXPECT_FLOAT_EQ (straight.velocity[4][3], 0.24f);
    EXPECT_EQ (straight.velocity[6][5], 0.0f);
    EXPECT_EQ (straight.timing[6][5], 0.0f);
    EXPECT_FLOAT_EQ (straight.velocity[4][2], 0.3f + 0.16f * 0.5f);
    EXPECT_FLOAT_EQ (straight.velocity[2][4], 0.74f);
    EXPECT_FLOAT_EQ (straight.timing[2][4], 0.008f);

    // A variation damps by less: 18.9 % of a thinned hit survives.
    context.variation = true;
    GrooveCandidate varied;
    varied.velocity[5][1] = 0.8f;
    applyRhythmModePass (context, varied, random);
    // Worked out, 0.8 x (0.189 + 0.36) = 0.4392.
    EXPECT_NEAR (varied.velocity[5][1], 0.8f * ((1.0f - 0.46f) * 0.35f + 0.36f), 1.0e-6f);

    // Building the context anew also discards the variation flag set above. The candidate starts
    // empty, so the hits checked below, all on steps 14 and 15, come from the pass itself: 0.29 on
    // lane 6, 0.5 on lane 1 and 0.54 on lane 5.
    context = makeContext (GS::Rock, F::Tight, R::Turnaround, setup, 120.0, 0.5f);
    GrooveCandidate turnaround;
    applyRhythmModePass (context, turnaround, random);
    EXPECT_FLOAT_EQ (turnaround.velocity[6][15], 0.24f + 0.1f * 0.5f);
    EXPECT_FLOAT_EQ (turnaround.timing[6][15], -0.018f);
    EXPECT_FLOAT_EQ (turnaround.velocity[1][15], 0.46f + 0.08f * 0.5f);
    EXPECT_FLOAT_EQ (turnaround.timing[1][15], -0.03f);
    EXPECT_FLOAT_EQ (turnaround.velocity[5][14], 0.5f + 0.08f * 0.5f);
}

TEST (BeatboxSteering, QuietCaptureChangesNothingAndOnsetsFollowTheCapture)
{
    juce::Random setup (4);
    auto context = makeContext (GS::HipHop, F::Laidback, R::Straight, setup);
    context.beatbox.usable = true;
    context.beatbox.confidence = 0.5f;
    context.beatbox.stepStrength.fill (0.5f);
    // Gives a steer of 0.34 + 0.31 = 0.65, the weight w in the onset formula further down.
    context.beatboxSteer = juce::jlimit (0.0f, 1.0f, 0.34f + 0.62f * 0.5f);

    juce::Random random (5);
    auto candidate = generateProceduralCandidate (context, random);

    // A score of 0.17 on every lane and step is too weak to act on, so velocities and timings must
    // come back exactly equal.
    for (auto& lane : context.beatbox.laneStepScores)
        lane.fill (0.17f);
    auto steered = candidate;
    steerCandidateTowardsBeatbox (context, steered);
    EXPECT_EQ (steered.velocity, candidate.velocity);
    EXPECT_EQ (steered.timing, candidate.timing);

    // A kick onset on an empty low pair lands at (0.8 x 0.56 + 0.22) x (0.7 + 0.22 w) with the capture's timing.
    GrooveCandidate empty;
    // Only this step rises above the quiet floor of 0.17. Its velocity works out as 0.668 x 0.843,
    // about 0.563, and its offset of 0.3 is cut to the 0.24 limit.
    context.beatbox.laneStepScores[0][0] = 0.8f;
    context.beatbox.laneStepTimingOffsets[0][0] = 0.3f;
    steerCandidateTowardsBeatbox (context, empty);
    EXPECT_NEAR (empty.velocity[0][0], (0.8f * 0.56f + 0.22f) * (0.7f + 0.22f * 0.65f), 1.0e-6f);
    EXPECT_FLOAT_EQ (empty.timing[0][0], 0.24f);

    // Without a usable capture nothing is steered and the closeness is 0.
    context.beatbox.usable = false;
    auto untouched = candidate;
    steerCandidateTowardsBeatbox (context, untouched);
    EXPECT_EQ (untouched.velocity, candidate.velocity);
    EXPECT_EQ (scoreBeatboxCloseness (context, candidate), 0.0f);
}

TEST (CandidateScoring, RejectionsClashesAndNovelty)
{
    juce::Random setup (6);
    const auto rock = makeContext (GS::Rock, F::Tight, R::Straight, setup);

    // Lanes 5 and 6 hit together on three steps. The expected total is -170 with 8 taken off for
    // each shared step, so -194, with no other score term mixed in.
    GrooveCandidate crowded;
    for (size_t s : { 1u, 5u, 9u })
    {
        crowded.velocity[5][s] = 0.5f;
        crowded.velocity[6][s] = 0.5f;
    }
    EXPECT_FLOAT_EQ (scoreCandidatePlausibility (rock, crowded), -170.0f - 8.0f * 3.0f);

    // Four-on-the-floor kick with a backbeat on 4, 8 and 12: clashes for Rock, none for House.
    GrooveCandidate fourOnTheFloor;
    for (size_t s : { 0u, 4u, 8u, 12u })
        fourOnTheFloor.velocity[0][s] = 0.9f;
    for (size_t s : { 4u, 8u, 12u })
        fourOnTheFloor.velocity[2][s] = 0.9f;
    // Lanes 0 and 2 meet on steps 4, 8 and 12, and 10 is taken off for each, giving -230. Step 0
    // has a kick alone and costs nothing.
    EXPECT_FLOAT_EQ (scoreCandidatePlausibility (rock, fourOnTheFloor), -200.0f - 10.0f * 3.0f);
    const auto house = makeContext (GS::House, F::Tight, R::Straight, setup);
    EXPECT_GT (scoreCandidatePlausibility (house, fourOnTheFloor), -100.0f);

    // Empty history: no novelty penalty, so a procedural candidate's total is its plausibility.
    GrooveSeenGrids seen;
    EXPECT_EQ (scoreRecentRepetition (house, fourOnTheFloor.velocity), 0.0f);
    // The last argument marks a neural candidate, and false here keeps the total down to
    // plausibility. Scoring also writes to the seen grids, which is why the kit list holds one
    // entry afterwards.
    EXPECT_FLOAT_EQ (scoreGrooveCandidate (house, seen, fourOnTheFloor, false).total,
                     scoreCandidatePlausibility (house, fourOnTheFloor));
    EXPECT_EQ (seen.kit.size(), 1u);

    // A neural copy of the current pattern is skipped in a fresh groove, scored in a variation.
    auto current = house;
    // All three grids come from the candidate's own velocities, so it matches the current pattern
    // in full. Only the variation flag differs between the two calls below.
    current.currentKitGrid = kitHitGrid (fourOnTheFloor.velocity);
    current.currentFoundationGrid = foundationHitGrid (fourOnTheFloor.velocity);
    current.currentLowEndGrid = lowEndHitGrid (fourOnTheFloor.velocity);
    EXPECT_TRUE (scoreGrooveCandidate (current, seen, fourOnTheFloor, true).skipped);
    current.variation = true;
    EXPECT_FALSE (scoreGrooveCandidate (current, seen, fourOnTheFloor, true).skipped);

    // A repeat of the newest signature of the same style and feel is penalised.
    auto repeated = house;
    PreparedGenerationState prepared = house.prepared;
    repeated.recentSignatures.push_back (makeRecentGrooveSignature (fourOnTheFloor.velocity, prepared, {}));
    // The one stored signature comes from this very pattern, so the penalty has to exceed 1.45 x
    // 120 = 174.
    EXPECT_GT (scoreRecentRepetition (repeated, fourOnTheFloor.velocity), 1.45f * (48.0f + 72.0f));

    // Two empty masks count as unlike, not as a perfect match. In the second pair three of the
    // four set bits are shared, hence 0.75.
    EXPECT_FLOAT_EQ (maskSimilarity (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (maskSimilarity (0x1111u, 0x0111u), 0.75f);
}

TEST (ProceduralGeneration, EveryStyleRendersItsGroove)
{
    using namespace playbacktest;
    constexpr double sampleRate = 48000.0, bpm = 120.0;
    // At 120 BPM a step lasts 48000 x 60 / 120 / 4 = 6000 samples.
    const int samplesPerStep = int (sampleRate * 60.0 / bpm / 4.0);

    for (int style = 0; style < 16; ++style)
    {
        Processor p (1);
        prepare (p, sampleRate, 512);
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", float (style));
        setParameter (p, "generation_rhythm_mode", 1.0f);
        p.setMidiOutputEnabled (true);
        // The seed has to be in place before the request that uses it. Each style gets its own
        // seed and a new processor, so no pattern carries over from the style before.
        p.debugSetGrooveSeed (100 + style);
        p.requestGrooveGeneration (false);

        // The generated hits per lane.
        std::array<int, 8> hits {};
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 16; ++step)
                hits[size_t (lane)] += p.getStepVelocity (DrumBank::Core, lane, step) > hitThreshold ? 1 : 0;

        // Wide bounds that suit every style: at least one kick and one backbeat, and no
        // overcrowded upper lanes.
        EXPECT_GE (hits[0], 1) << style;
        EXPECT_LE (hits[0], 10) << style;
        EXPECT_GE (hits[2] + hits[3], 1) << style;
        EXPECT_LE (hits[4] + hits[5], 16) << style;
        EXPECT_LE (hits[6] + hits[7], 12) << style;

        // One bar through the audio callback: the kick's onsets are heard where its steps are.
        TestPlayHead head;
        juce::MidiBuffer midi;
        // Seventeen steps are rendered so that a late onset on step 15 still falls inside the
        // buffer.
        const auto audio = renderWithHost (p, head, sampleRate, bpm, 17 * samplesPerStep, [] (int) { return 512; }, &midi);
        EXPECT_TRUE (allFinite (audio));
        EXPECT_GE (firstNonSilent (audio), 0) << style;

        // Positions come from the MIDI notes, since the audio is checked only for finite values
        // and for any sound at all.
        const auto kicks = noteOnPositions (midi, 36);
        int kicksInBar = 0;
        for (auto position : kicks)
        {
            // Rounding brings a shifted onset back to its step: 91440 / 6000 = 15.24 gives step
            // 15. Whatever rounds to 16 belongs to the next bar and is not counted.
            const auto step = juce::roundToInt (double (position) / samplesPerStep);
            if (step < 16)
            {
                ++kicksInBar;
                EXPECT_GT (p.getStepVelocity (DrumBank::Core, 0, step), hitThreshold) << style << " step " << step;
            }
        }
        // One onset may be missing from the count, but there can never be more than the pattern
        // has.
        EXPECT_GE (kicksInBar, hits[0] - 1) << style;
        EXPECT_LE (kicksInBar, hits[0]) << style;
    }
}
