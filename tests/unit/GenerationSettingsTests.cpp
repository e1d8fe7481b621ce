/*
 * These tests pin down how the generation settings code turns user choices into concrete values:
 * style, substyle, feel and rhythm selections, tuned profile tables, tempo adjustments, morph
 * blends, lane feel and pans. Much of the checking compares table entries and thresholds with
 * literal numbers, so a retuned value has to be changed here too. Random behaviour is held steady
 * by fixed seeds, and several tests also count how many values were drawn, because an extra or
 * missing draw would shift every later result from the same generator.
 */
#include "generation/GenerationSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace tolvane;

namespace
{
    using S = GenerationStyle;
    using F = GenerationFeel;
    using R = GenerationRhythmMode;
    using Sub = GenerationSubstyle;

    // Draws left in a generator compared with a fresh one of the same seed: how many ints were consumed.
    int drawsConsumed (juce::Random& used, int64_t seed)
    {
        juce::Random fresh (seed);
        // This read advances the caller's generator by one, so a generator can be measured only
        // once, after all the calls under test have used it.
        const auto next = used.nextInt();
        // The next value of the used generator is looked up in the fresh sequence. After two draws
        // it equals the third fresh value, so the loop returns n = 2. With eight values compared,
        // counts from 0 to 7 can be recognised.
        for (int n = 0; n < 8; ++n)
        {
            if (fresh.nextInt() == next)
                return n;
        }
        // No match among the first eight values means more than seven draws or a different
        // sequence. No expected count is negative, so -1 fails the calling test.
        return -1;
    }

    // Fixes the morph side to Universal and Auto with a blend of 0.5, so callers vary only the
    // main selection, the generator and, if needed, the tempo.
    PreparedGenerationState prepareSingle (Sub substyle, S style, F feel, R rhythm, juce::Random& random, double tempo = 120.0)
    {
        return prepareGenerationState (GenerationMode::Single, style, substyle, S::Universal, Sub::Auto, feel, rhythm,
                                       0.5f, tempo, random);
    }
}

TEST (GenerationVocabulary, PurdieShuffleResolvesToItsOwnSelectionWithoutDraws)
{
    constexpr int64_t seed = 77;
    juce::Random random (seed);
    // Rock is passed on purpose: the substyle's own style, Funk, must replace it. Random feel and
    // Auto rhythm are also filled from the substyle, which is why no draw is expected.
    const auto state = prepareSingle (Sub::PurdieShuffle, S::Rock, F::Random, R::Auto, random);

    EXPECT_EQ (state.style, S::Funk);
    EXPECT_EQ (state.feel, F::Swing);
    EXPECT_EQ (state.rhythmMode, R::Shuffle);
    EXPECT_FLOAT_EQ (state.densityBias, 0.02f);
    EXPECT_FLOAT_EQ (state.humanizeBias, 0.10f);
    EXPECT_FLOAT_EQ (state.accentBias, 0.06f);
    EXPECT_FLOAT_EQ (state.swingBias, 0.16f);
    EXPECT_EQ (drawsConsumed (random, seed), 0);

    // Explicit feel and rhythm choices win over the substyle's Swing and Shuffle, while its style
    // and biases still apply. A fresh generator is needed because the first was advanced by the
    // count above.
    juce::Random explicitChoice (seed);
    const auto userChoice = prepareSingle (Sub::PurdieShuffle, S::Rock, F::Tight, R::Busy, explicitChoice);
    EXPECT_EQ (userChoice.style, S::Funk);
    EXPECT_EQ (userChoice.feel, F::Tight);
    EXPECT_EQ (userChoice.rhythmMode, R::Busy);
    EXPECT_FLOAT_EQ (userChoice.swingBias, 0.16f);
    EXPECT_EQ (drawsConsumed (explicitChoice, seed), 0);
}

TEST (GenerationVocabulary, RandomFeelAndAutoRhythmDrawInOrder)
{
    // Jazz: one feel draw, then one rhythm draw unless the feel decides the rhythm.
    for (int64_t seed = 1; seed < 40; ++seed)
    {
        juce::Random random (seed);
        const auto state = prepareSingle (Sub::Auto, S::Jazz, F::Random, R::Auto, random);
        // Broken and HalfTime each imply one rhythm, so the second draw is skipped. The other
        // feels leave Auto to be settled by a draw between Triplet and Shuffle.
        const auto decided = state.feel == F::Broken || state.feel == F::HalfTime;
        EXPECT_EQ (drawsConsumed (random, seed), decided ? 1 : 2) << seed;

        if (state.feel == F::Broken)       EXPECT_EQ (state.rhythmMode, R::Broken);
        else if (state.feel == F::HalfTime) EXPECT_EQ (state.rhythmMode, R::Sparse);
        else EXPECT_TRUE (state.rhythmMode == R::Triplet || state.rhythmMode == R::Shuffle);
    }

    // For House these two feels settle the rhythm without chance: Swing gives Shuffle and Tight
    // gives Straight. Both calls share one generator, so a single count covers them.
    juce::Random random (5);
    EXPECT_EQ (resolveGenerationRhythmMode (S::House, F::Swing, R::Auto, random), R::Shuffle);
    EXPECT_EQ (resolveGenerationRhythmMode (S::House, F::Tight, R::Auto, random), R::Straight);
    EXPECT_EQ (drawsConsumed (random, 5), 0);
}

TEST (GenerationVocabulary, RandomModeIsUniformOverTheSourceListAndNeverUniversal)
{
    juce::Random random (2024);
    std::map<std::pair<int, int>, int> counts;
    // With 72 possible choices, 72000 draws give an expected 1000 hits for each. The seed is
    // fixed, so the outcome repeats from run to run.
    constexpr int draws = 72000;

    for (int i = 0; i < draws; ++i)
    {
        const auto choice = randomGenerationSourceChoice (random);
        ASSERT_NE (choice.style, S::Universal);
        // Style and substyle are counted as a pair, so the same style with different substyles
        // forms separate entries.
        ++counts[{ static_cast<int> (choice.style), static_cast<int> (choice.substyle) }];
    }

    // Checked before the ranges, because a choice that was never drawn has no map entry and the
    // loop below could not notice it.
    ASSERT_EQ (counts.size(), 72u);
    for (const auto& [pair, count] : counts)
    {
        // The limits allow 15 percent either side of 1000. Random spread is roughly 31 hits, so an
        // even distribution stays well inside while a doubled or dropped list entry falls outside.
        EXPECT_GE (count, 850) << pair.first << "/" << pair.second;
        EXPECT_LE (count, 1150) << pair.first << "/" << pair.second;
    }
}

TEST (GenerationVocabulary, SubstyleTableSpotValues)
{
    // Rows are filled by position, so the initialisers must follow this field order; the four
    // floats could be swapped without a compile error.
    struct Row { Sub substyle; S style; F feel; R rhythm; float density, humanize, accent, swing; };
    const Row rows[] {
        { Sub::Soul, S::Funk, F::Laidback, R::CallResp, -0.04f, 0.08f, 0.04f, 0.06f },
        { Sub::Punk, S::Rock, F::Tight, R::Straight, 0.14f, -0.06f, 0.10f, -0.08f },
        { Sub::SlowReggae, S::Reggae, F::Laidback, R::Sparse, -0.14f, 0.10f, 0.02f, 0.04f },
        { Sub::Breakbeat, S::Disco, F::Broken, R::Broken, 0.06f, -0.02f, 0.02f, -0.04f },
        { Sub::Reggaeton, S::Latin, F::Tight, R::Straight, 0.08f, -0.10f, 0.10f, -0.12f },
        { Sub::NewOrleansShuffle, S::Blues, F::Swing, R::Shuffle, 0.02f, 0.16f, 0.08f, 0.16f },
    };

    for (const auto& row : rows)
    {
        const auto& spec = generationSubstyleSpecFor (row.substyle);
        EXPECT_EQ (spec.style, row.style);
        EXPECT_EQ (spec.feel, row.feel);
        EXPECT_EQ (spec.rhythmMode, row.rhythm);
        EXPECT_FLOAT_EQ (spec.densityBias, row.density);
        EXPECT_FLOAT_EQ (spec.humanizeBias, row.humanize);
        EXPECT_FLOAT_EQ (spec.accentBias, row.accent);
        EXPECT_FLOAT_EQ (spec.swingBias, row.swing);
    }

    // Counts per base style over the 57 named substyles.
    std::map<S, int> perStyle;
    // Starts at 1 to leave out Auto. Each named substyle must carry a concrete feel and rhythm,
    // since these replace Random and Auto when the user leaves them open.
    for (int i = 1; i < numGenerationSubstyles; ++i)
    {
        const auto& spec = generationSubstyleSpecFor (static_cast<Sub> (i));
        EXPECT_NE (spec.feel, F::Random) << i;
        EXPECT_NE (spec.rhythmMode, R::Auto) << i;
        ++perStyle[spec.style];
    }
    EXPECT_EQ (perStyle[S::Latin], 17);
    EXPECT_EQ (perStyle[S::Pop], 2);
    EXPECT_EQ (perStyle[S::Jazz], 7);
    // Indexing the map inserts a zero for a missing key, so this passes when no named substyle
    // belongs to Universal.
    EXPECT_EQ (perStyle[S::Universal], 0);

    // Auto, the first index past the named substyles and a negative index all have to give the
    // neutral entry, so a bad value cannot read outside the table.
    for (auto outside : { Sub::Auto, static_cast<Sub> (58), static_cast<Sub> (-3) })
    {
        const auto& spec = generationSubstyleSpecFor (outside);
        EXPECT_EQ (spec.style, S::Universal);
        EXPECT_EQ (spec.feel, F::Random);
        EXPECT_EQ (spec.densityBias, 0.0f);
    }
}

TEST (GenerationProfiles, StyleAndFeelRowsSpotValues)
{
    EXPECT_FLOAT_EQ (styleProfileFor (S::House).patternStyleWeights[4], 0.76f);
    EXPECT_TRUE (styleProfileFor (S::House).fourOnTheFloor);
    EXPECT_TRUE (styleProfileFor (S::Disco).fourOnTheFloor);
    EXPECT_TRUE (styleProfileFor (S::MinimalHipHop).halfTimeBackbeat);
    EXPECT_FLOAT_EQ (styleProfileFor (S::MinimalHipHop).densityMax, 0.56f);
    EXPECT_EQ (styleProfileFor (S::Trap).euclidPulses, 5);
    EXPECT_EQ (styleProfileFor (S::Trap).euclidRotation, 3);
    EXPECT_FLOAT_EQ (styleProfileFor (S::BoomBap).hatMotion, 0.42f);
    // An index beyond the 16 styles still has to return a usable profile instead of reading past
    // the rows.
    EXPECT_FLOAT_EQ (styleProfileFor (static_cast<S> (99)).densityMin, 0.3f);

    // Each row's stored style must equal the index used to find it, which catches a row inserted
    // or moved out of enum order.
    for (int style = 0; style < 16; ++style)
    {
        const auto& profile = styleProfileFor (static_cast<S> (style));
        EXPECT_EQ (profile.style, static_cast<S> (style));
        float sum = 0.0f;
        for (auto w : profile.patternStyleWeights)
            sum += w;
        // The Minimal HipHop row is kept as tuned, although it sums to 0.94.
        EXPECT_NEAR (sum, style == 15 ? 0.94f : 1.0f, 1.0e-5f) << style;
    }

    EXPECT_FLOAT_EQ (feelProfileFor (F::Swing).patternStyleWeights[1], 0.38f);
    EXPECT_FLOAT_EQ (feelProfileFor (F::HalfTime).densityOffset, -0.08f);
    EXPECT_FLOAT_EQ (feelProfileFor (F::Broken).variety, 0.18f);
    EXPECT_FLOAT_EQ (feelProfileFor (F::Tight).swingPush, 0.58f);
    // A feel index outside the table falls back to a row that leaves timing unscaled.
    EXPECT_FLOAT_EQ (feelProfileFor (static_cast<F> (12)).timingScale, 1.0f);
}

TEST (GenerationProfiles, TempoBandsAndAdjustments)
{
    // The band edge belongs to the faster side: 81.99 BPM gives 4 to 8 hat hits, while exactly 82
    // gives 5 to 9.
    const auto slow = tempoProfileFor (81.99, S::Universal, F::Random);
    const auto band = tempoProfileFor (82.0, S::Universal, F::Random);
    EXPECT_EQ (slow.hatHitsMin, 4);
    EXPECT_EQ (slow.hatHitsMax, 8);
    EXPECT_EQ (band.hatHitsMin, 5);
    EXPECT_EQ (band.hatHitsMax, 9);

    // Unusable tempos are replaced by 120 BPM before any clamping. Clamping alone would turn -20
    // into 64 and infinity into 172, and NaN has no ordering to clamp by.
    for (auto unusable : { 0.0, -20.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        const auto profile = tempoProfileFor (unusable, S::Universal, F::Random);
        EXPECT_EQ (profile.bpm, 120.0);
        EXPECT_EQ (profile.hatHitsMin, 8);
    }

    // Finite positive tempos are limited to the range 64 to 172 instead of being replaced by the
    // default.
    EXPECT_EQ (tempoProfileFor (200.0, S::Universal, F::Random).bpm, 172.0);
    EXPECT_EQ (tempoProfileFor (40.0, S::Universal, F::Random).bpm, 64.0);
    // At the same 136 BPM, Universal loses the pushed kick and Trap keeps it, so this flag depends
    // on style as well as tempo.
    EXPECT_FALSE (tempoProfileFor (136.0, S::Universal, F::Random).allowPushedKick);
    EXPECT_TRUE (tempoProfileFor (136.0, S::Trap, F::Random).allowPushedKick);
    EXPECT_FALSE (tempoProfileFor (100.0, S::Trap, F::Random).allowSplitBackbeat);

    const auto trap = tempoProfileFor (110.0, S::Trap, F::Rolling);
    EXPECT_NEAR (trap.patternStyleWeights[3], 0.08f, 1.0e-6f);
    EXPECT_NEAR (trap.patternStyleWeights[5], 0.06f, 1.0e-6f);
    // The two hat density factors multiply, giving 1.188, rather than one replacing the other.
    EXPECT_NEAR (trap.hatDensity, 1.08f * 1.1f, 1.0e-6f);
    EXPECT_TRUE (trap.allowBusyPatterns);

    // The slow BoomBap adjustment applies strictly below 90 BPM: 89.9 gives 0.22 at index 5 and
    // exactly 90 gives 0.16.
    EXPECT_NEAR (tempoProfileFor (89.9, S::BoomBap, F::Random).patternStyleWeights[5], 0.22f, 1.0e-6f);
    EXPECT_NEAR (tempoProfileFor (90.0, S::BoomBap, F::Random).patternStyleWeights[5], 0.16f, 1.0e-6f);
    EXPECT_NEAR (tempoProfileFor (64.0, S::Universal, F::HalfTime).densityOffset, -0.14f, 1.0e-6f);
}

TEST (GenerationProfiles, BlendsRoundHalfToEvenAndSwitchAtHalf)
{
    auto a = styleProfileFor (S::MinimalHipHop);   // pulses 2
    auto b = styleProfileFor (S::Trap);            // pulses 5
    // Halfway between 2 and 5 is 3.5, which rounds to 4. With b at 3 the midpoint is 2.5, which
    // rounds to 2; rounding halves upward would give 3, so the second case is the one that tells
    // the rules apart.
    EXPECT_EQ (blendStyleProfiles (a, b, 0.5f, S::Trap).euclidPulses, 4);
    b.euclidPulses = 3;
    EXPECT_EQ (blendStyleProfiles (a, b, 0.5f, S::Trap).euclidPulses, 2);
    // A flag cannot be averaged, so it is taken whole from one side: from b at 0.5 and above, from
    // a below that.
    EXPECT_TRUE (blendStyleProfiles (styleProfileFor (S::Rock), styleProfileFor (S::House), 0.5f, S::House).fourOnTheFloor);
    EXPECT_FALSE (blendStyleProfiles (styleProfileFor (S::Rock), styleProfileFor (S::House), 0.49f, S::Rock).fourOnTheFloor);
    // The blend amount is clamped to 0 to 1. Without that, 1.7 would extrapolate to 7.1 and -1
    // would give -1.
    EXPECT_EQ (blendScalar (2.0f, 5.0f, 1.7f), 5.0f);
    EXPECT_EQ (blendScalar (2.0f, 5.0f, -1.0f), 2.0f);
}

TEST (GenerationProfiles, SubstyleFingerprintsSpotValuesAndBlend)
{
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::Merengue).lowEndDriveWeight, 0.18f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::VenezuelanMerengue).lowEndDriveWeight, 0.14f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::DominicanMerengue).lowEndDriveWeight, 0.20f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::BossaNova).patternStyleWeights[5], -0.42f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::Soul).ornamentFillWeight, 0.10f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::NewOrleansShuffle).ornamentFillWeight, 0.24f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::JazzFast).patternStyleWeights[1], 0.38f);
    EXPECT_FLOAT_EQ (generationSubstyleFingerprintFor (Sub::Motown).densityWeight, -0.12f);

    // Every named value is a multiple of 0.02; Auto is neutral.
    for (int i = 0; i < numGenerationSubstyles; ++i)
    {
        const auto& fingerprint = generationSubstyleFingerprintFor (static_cast<Sub> (i));
        const auto* values = fingerprint.patternStyleWeights.data();
        for (size_t k = 0; k < 20; ++k)
        {
            const auto v = k < 7 ? values[k] : (&fingerprint.syncopationWeight)[k - 7];
            // Multiplying by 50 turns a multiple of 0.02 into a whole number, such as 0.38 into
            // 19, so an entry like 0.37 shows up as 18.5. The tolerance absorbs float rounding.
            EXPECT_NEAR (v * 50.0f, std::round (v * 50.0f), 1.0e-3f) << i << ":" << k;
            if (i == 0)
            {
                EXPECT_EQ (v, 0.0f);
            }
        }
    }

    // Auto's weights are all zero, so a 0.25 blend towards it simply keeps three quarters of
    // JazzSwing: 0.34 becomes 0.255 and 0.18 becomes 0.135.
    const auto blended = blendSubstyleFingerprints (generationSubstyleFingerprintFor (Sub::JazzSwing),
                                                    generationSubstyleFingerprintFor (Sub::Auto), 0.25f);
    EXPECT_NEAR (blended.patternStyleWeights[1], 0.255f, 1.0e-6f);
    EXPECT_NEAR (blended.ornamentFillWeight, 0.75f * 0.18f, 1.0e-6f);
}

TEST (GenerationPreparation, MorphThresholds)
{
    // Each call builds its own generator from the same seed and passes an explicit feel and
    // rhythm, leaving the blend amount as the only thing that differs between results.
    auto prepareMorph = [] (float blend)
    {
        juce::Random random (3);
        return prepareGenerationState (GenerationMode::Morph, S::Rock, Sub::Auto, S::House, Sub::Auto, F::Tight,
                                       R::Straight, blend, 120.0, random);
    };

    // A blend of 0.001 still counts as no morph: the mode falls back to Single on the first style.
    // The next case, 0.0011, is just past the threshold and stays a Morph.
    const auto first = prepareMorph (0.001f);
    EXPECT_EQ (first.mode, GenerationMode::Single);
    EXPECT_FALSE (first.morphing);
    EXPECT_EQ (first.style, S::Rock);

    const auto blended = prepareMorph (0.0011f);
    EXPECT_EQ (blended.mode, GenerationMode::Morph);
    EXPECT_TRUE (blended.morphing);
    EXPECT_EQ (blended.style, S::Rock);
    EXPECT_FLOAT_EQ (blended.morphBlend, 0.0011f);

    // Near the far end the result collapses to Single on the second style, and a blend above 1 is
    // handled the same way. The weight 0.76 is House's own table value, so nothing of Rock
    // remains.
    for (auto blend : { 0.999f, 1.5f })
    {
        const auto morphSide = prepareMorph (blend);
        EXPECT_EQ (morphSide.mode, GenerationMode::Single);
        EXPECT_EQ (morphSide.style, S::House);
        EXPECT_FLOAT_EQ (morphSide.styleProfile.patternStyleWeights[4], 0.76f);
    }

    // The leading style switches to the second one at exactly 0.5, while styleA and styleB keep
    // both sources. Weights are still mixed: Rock's 0.24 and House's 0.76 average to 0.5.
    const auto half = prepareMorph (0.5f);
    EXPECT_EQ (half.style, S::House);
    EXPECT_EQ (half.styleA, S::Rock);
    EXPECT_EQ (half.styleB, S::House);
    EXPECT_NEAR (half.styleProfile.patternStyleWeights[4], 0.5f * (0.24f + 0.76f), 1.0e-6f);
    EXPECT_EQ (prepareMorph (0.4999f).style, S::Rock);

    // Random mode never reads the morph pair.
    juce::Random random (11);
    // The blend of 0.5 would count as a real morph in Morph mode, so a false morphing flag here
    // shows that the mode decides first.
    const auto randomMode = prepareGenerationState (GenerationMode::Random, S::Rock, Sub::Auto, S::House, Sub::Auto,
                                                    F::Tight, R::Straight, 0.5f, 120.0, random);
    EXPECT_EQ (randomMode.mode, GenerationMode::Random);
    EXPECT_FALSE (randomMode.morphing);
}

TEST (LaneFeel, RandomFeelHasOnlyStyleDeltasAndNoDraws)
{
    juce::Random random (9);
    const auto settings = makeLaneFeelSettings (S::Universal, F::Random, 0.5f, 0.5f, random);
    EXPECT_EQ (drawsConsumed (random, 9), 0);

    // The factor is 0.58 + 0.4 = 0.98, so the first lane's delta of -0.006 becomes a nudge of
    // -0.00588.
    const auto scale = 1.0f * (0.58f + 0.8f * 0.5f);
    const float deltas[] { -0.006f, -0.003f, 0.014f, 0.01f, 0.004f, 0.008f, 0.008f, 0.01f };
    for (size_t lane = 0; lane < 8; ++lane)
    {
        EXPECT_EQ (settings.grooves[lane], 0);
        EXPECT_NEAR (settings.nudges[lane], deltas[lane] * scale, 1.0e-6f);
    }
}

TEST (LaneFeel, NudgesStayInRangeAndSwingPassesApply)
{
    // The seed also selects style, feel and swing. Their cycle lengths 16, 7 and 5 share no
    // factor, so the 200 seeds give 200 different combinations.
    for (int64_t seed = 0; seed < 200; ++seed)
    {
        juce::Random random (seed);
        const auto style = static_cast<S> (seed % 16);
        const auto feel = static_cast<F> (seed % 7);
        const auto swing = static_cast<float> (seed % 5) * 0.25f;
        const auto settings = makeLaneFeelSettings (style, feel, 0.6f, swing, random);

        for (size_t lane = 0; lane < 8; ++lane)
        {
            EXPECT_LE (std::abs (settings.nudges[lane]), maxGeneratedNudge);
            EXPECT_GE (settings.grooves[lane], 0);
            EXPECT_LE (settings.grooves[lane], 14);

            // Of the five swing steps only 0 and 0.25 lie below 0.28. At such low swing, lanes 4
            // to 7 must not keep any of the listed grooves.
            if (swing < 0.28f && lane >= 4)
            {
                for (auto simplifiedAway : { 2, 4, 5, 6, 7, 8, 9, 13 })
                    EXPECT_NE (settings.grooves[lane], simplifiedAway) << seed;
            }
        }

        // House with little swing keeps lanes 0, 1 and 3 on groove 0, whatever the feel or the
        // draws.
        if (style == S::House && swing < 0.28f)
        {
            EXPECT_EQ (settings.grooves[0], 0);
            EXPECT_EQ (settings.grooves[1], 0);
            EXPECT_EQ (settings.grooves[3], 0);
        }
    }

    juce::Random random (4);
    LaneFeelSettings a, b;
    b.grooves.fill (5);
    b.nudges.fill (0.2f);
    // At blend 0 and 1 the result must be exactly one side, whatever the generator yields, so both
    // calls can share it. The default settings have groove 0 and nudge 0, unlike the filled b.
    const auto keepA = blendLaneFeelSettings (a, b, 0.0f, random);
    EXPECT_EQ (keepA.grooves[3], 0);
    EXPECT_EQ (keepA.nudges[3], 0.0f);
    const auto takeB = blendLaneFeelSettings (a, b, 1.0f, random);
    EXPECT_EQ (takeB.grooves[3], 5);
    EXPECT_FLOAT_EQ (takeB.nudges[3], 0.2f);
}

TEST (GeneratedPans, BoundsSidesAndCentring)
{
    LaneStepGrid velocities {};
    for (auto& lane : velocities)
        lane.fill (0.9f);

    GeneratedPanInputs inputs;
    // The inputs hold a pointer to the grid, so later edits to velocities reach the next call
    // without being assigned again, and the grid must outlive the inputs.
    inputs.velocities = &velocities;
    inputs.humanize = 1.0f;
    inputs.swing = 1.0f;
    inputs.density = 1.0f;
    inputs.feel = F::Broken;
    // Lane 2 is a clap here because a snare on it would be centred, leaving its 0.1 limit
    // untested.
    inputs.traits[2].category = SampleCategory::Clap;
    inputs.traits[5].category = SampleCategory::Cymbal;
    inputs.traits[7].category = SampleCategory::FX;

    for (auto style : { S::Trap, S::HipHop })
    {
        inputs.style = style;
        const auto pans = placeGeneratedPans (inputs);
        EXPECT_EQ (pans[0], 0.0f);
        EXPECT_EQ (pans[1], 0.0f);
        EXPECT_LE (std::abs (pans[2]), 0.1f);
        EXPECT_LE (std::abs (pans[3]), 0.14f);
        EXPECT_NE (pans[3], 0.0f);
        for (auto pan : pans)
            EXPECT_LE (std::abs (pan), 0.42f);

        // Style decides the orientation: Trap puts lanes 4 and 7 on the positive side and lanes 5
        // and 6 on the negative, and HipHop mirrors this. Multiplying by side lets one set of
        // checks serve both.
        const auto side = style == S::Trap ? 1.0f : -1.0f;
        EXPECT_GT (pans[4] * side, 0.0f);
        EXPECT_GT (pans[7] * side, 0.0f);
        EXPECT_LT (pans[5] * side, 0.0f);
        EXPECT_LT (pans[6] * side, 0.0f);
    }

    // A snare on the primary lane is centred; a quiet secondary lane too; a sub-heavy texture is pulled in.
    inputs.style = S::Trap;
    inputs.traits[2].category = SampleCategory::Snare;
    velocities[3].fill (0.0f);
    // One hit at 0.55 is left in the lane, so the centring below is shown for a quiet lane and not
    // just an empty one.
    velocities[3][4] = 0.55f;
    // Taken before the sub value is set, as the reference for the pull towards the centre;
    // afterwards lane 7 may keep at most a quarter of this width.
    const auto wide = placeGeneratedPans (inputs)[7];
    inputs.traits[7].sub = 0.2f;
    const auto pans = placeGeneratedPans (inputs);
    EXPECT_EQ (pans[2], 0.0f);
    EXPECT_EQ (pans[3], 0.0f);
    EXPECT_LT (std::abs (pans[7]), std::abs (wide) * 0.25f + 1.0e-6f);

    // A variation keeps 64 % of the current pan of a silent lane.
    velocities[6].fill (0.0f);
    inputs.variation = true;
    inputs.currentPans[6] = 0.5f;
    // 0.5 times 0.64 is 0.32. The result stays positive although Trap placed lane 6 on the
    // negative side above, so the current pan decides here, not the style's orientation.
    EXPECT_FLOAT_EQ (placeGeneratedPans (inputs)[6], 0.32f);
}
