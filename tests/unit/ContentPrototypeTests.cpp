/*
 * Checks how confident samples teach per-type prototypes and how those prototypes then correct
 * doubtful labels. Teachers are weighted by confidence and folded into a bank indexed by content
 * type; a point is scored against the bank's valid entries and relabelled in place when score,
 * margin and gain suffice. The last test runs the whole pass over a small library. Each test
 * builds its own points and bank, so nothing is shared between them but the point builder.
 */
#include <gtest/gtest.h>

#include "library/SampleAnalysis.h"
#include "library/SampleContentPrototypes.h"

using namespace tolvane;
using T = SampleContentType;

namespace
{
    // The features depend on seed alone, never on type, so a Kick and a Tom with equal seeds
    // differ only in label, category and path. That is what lets a mislabelled point sit right
    // beside another type's prototype. Seed 1 gives duration 0.31, low 0.69 and high 0.105.
    SamplePoint makePoint (T type, float confidence, float seed = 0.0f)
    {
        SamplePoint point;
        point.contentType = type;
        point.category = legacySampleCategoryForContentType (type);
        point.confidence = confidence;
        point.path = "/samples/" + sampleContentTypeToString (type) + juce::String (seed);
        auto& f = point.features;
        f.duration = 0.3f + seed * 0.01f;
        f.low = 0.7f - seed * 0.01f;
        f.mid = 0.2f;
        f.high = 0.1f + seed * 0.005f;
        f.transient = 0.8f;
        f.tail = 0.2f;
        f.harmonicity = 0.3f;
        f.sub = 0.4f;
        f.onsets = 0.2f;
        for (size_t i = 0; i < f.embed.size(); ++i)
            f.embed[i] = (i < 4 ? 0.8f : 0.1f) + seed * 0.002f;
        return point;
    }
}

TEST (ContentPrototypeBank, SeedWeightsAndValidity)
{
    auto kick = makePoint (T::Kick, 0.56f);
    // Weak labels teach nothing: the weight is 0 here, not 0.56^2 = 0.3136.
    EXPECT_EQ (sampleContentSeedWeight (kick), 0.0f);

    auto bank = makeResetSampleContentPrototypeBank();
    // Slot order must follow the enum values, because the tests look entries up by casting the
    // type to an index.
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i].type, static_cast<T> (i));

    kick.confidence = 0.97f;
    addPointToSampleContentPrototypeBank (bank, kick);
    EXPECT_TRUE (bank[0].valid); // 0.97^2 = 0.9409: one very confident teacher is enough
    EXPECT_EQ (bank[0].seedCount, 1);

    // A single weight of 0.81 leaves the entry invalid; the second add brings the sum to 1.62 and
    // makes it valid.
    bank = makeResetSampleContentPrototypeBank();
    kick.confidence = 0.9f;
    addPointToSampleContentPrototypeBank (bank, kick);
    EXPECT_FALSE (bank[0].valid);
    EXPECT_NEAR (bank[0].weightSum, 0.81f, 1.0e-6f);
    addPointToSampleContentPrototypeBank (bank, kick);
    EXPECT_TRUE (bank[0].valid);
    // The same point twice (rates 1 then 0.5): the means stay the point's values.
    EXPECT_FLOAT_EQ (bank[0].lowRatio, kick.features.low);
    EXPECT_FLOAT_EQ (bank[0].durationNorm, normalizedDuration (kick.features.duration));
    EXPECT_FLOAT_EQ (bank[0].embed[2], kick.features.embed[2]);

    struct Case
    {
        const char* what;
        SamplePoint point;
        float expected;
    };

    auto loopWithoutFlag = makePoint (T::Loop, 0.9f);
    auto shortAmbience = makePoint (T::Ambience, 0.9f);
    // With the flag set, a missing loop flag cannot account for the zero expected below, which
    // leaves the 0.4 s duration as the cause.
    shortAmbience.loop = true;
    shortAmbience.features.duration = 0.4f;
    auto unknownCategory = makePoint (T::Snare, 0.8f);
    unknownCategory.category = SampleCategory::Unknown;
    auto loopFlagged = makePoint (T::Snare, 0.8f);
    loopFlagged.loop = true;

    // Doubts either cancel the weight or scale the squared confidence: 0.8^2 = 0.64 drops to
    // 0.6016 for an unknown category and to 0.5248 for a loop flag on a one-shot type.
    const Case cases[] {
        { "loop type without loop flag", loopWithoutFlag, 0.0f },
        { "ambience under 0.45 s", shortAmbience, 0.0f },
        { "unknown type", makePoint (T::Unknown, 0.9f), 0.0f },
        { "unknown category", unknownCategory, 0.64f * 0.94f },
        { "one-shot type with loop flag", loopFlagged, 0.64f * 0.82f },
        { "confident snare", makePoint (T::Snare, 0.8f), 0.64f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (sampleContentSeedWeight (c.point), c.expected, 1.0e-6f) << c.what;
}

TEST (ContentPrototypeBank, RelabelsOnlyWithAClearGain)
{
    // A Tom prototype built from confident toms; points near it but labelled otherwise.
    std::vector<SamplePoint> teachers;
    // Seeds 0, 1 and 2 with equal weights average to seed 1 for the linear features: low is 0.70,
    // 0.69 and 0.68, mean 0.69. The probes below use seed 1 and so lie close to the prototype.
    for (int i = 0; i < 3; ++i)
        teachers.push_back (makePoint (T::Tom, 0.95f, static_cast<float> (i)));
    const auto bank = buildSampleContentPrototypeBank (teachers);
    ASSERT_TRUE (bank[static_cast<size_t> (T::Tom)].valid);

    // Even with every threshold at 0, a bank without valid entries must leave the point alone.
    auto empty = makeResetSampleContentPrototypeBank();
    auto untouched = makePoint (T::Kick, 0.3f, 1.0f);
    EXPECT_FALSE (applySampleContentPrototypeBank (untouched, empty, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ (untouched.contentType, T::Kick);

    auto probe = makePoint (T::Kick, 0.8f, 1.0f);
    // The table reuses this score for points of other confidence, so it relies on the score not
    // depending on confidence.
    const float score = sampleContentPrototypeScore (probe, bank[static_cast<size_t> (T::Tom)]);
    ASSERT_GT (score, 0.5f);

    struct Case
    {
        const char* what;
        float confidence, minimumScore, minimumMargin, minimumGain;
        bool relabelled;
    };
    // Gain is score minus confidence, so the two 0.8 rows miss and clear the requirement by 0.01.
    // In the last row a gain of 0.5 over 0.7 would need a score of 1.2, above the limit of 1, so
    // relabelling there shows that the gain test is skipped.
    const Case cases[] {
        { "score below the minimum", 0.3f, score + 0.01f, 0.0f, 0.0f, false },
        { "score at the minimum", 0.3f, score, 0.0f, 0.0f, true },
        { "margin over the only entry is the score", 0.3f, 0.0f, score + 0.01f, 0.0f, false },
        { "confident point, too little gain", 0.8f, 0.0f, 0.0f, score - 0.8f + 0.01f, false },
        { "confident point, enough gain", 0.8f, 0.0f, 0.0f, score - 0.8f - 0.01f, true },
        { "weak point needs no gain", 0.7f, 0.0f, 0.0f, 0.5f, true },
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh point, since applying the bank changes it in place.
        auto point = makePoint (T::Kick, c.confidence, 1.0f);
        EXPECT_EQ (applySampleContentPrototypeBank (point, bank, c.minimumScore, c.minimumMargin, c.minimumGain), c.relabelled) << c.what;
        if (c.relabelled)
        {
            EXPECT_EQ (point.contentType, T::Tom) << c.what;
            EXPECT_EQ (point.category, SampleCategory::Tom) << c.what;
            // The expected score comes from a new Kick point, because the relabelled one would now
            // earn the matching-label bonus. Taking the maximum means relabelling never lowers
            // confidence.
            EXPECT_FLOAT_EQ (point.confidence, juce::jmax (c.confidence, 0.96f * sampleContentPrototypeScore (makePoint (T::Kick, c.confidence, 1.0f),
                                                                                                               bank[static_cast<size_t> (T::Tom)])))
                << c.what;
            EXPECT_TRUE (point.percussive) << c.what;
        }
        else
        {
            EXPECT_EQ (point.contentType, T::Kick) << c.what;
        }
    }

    // The same type: only a gain over confidence + 0.02 changes it, and then only its confidence.
    auto sameType = makePoint (T::Tom, 0.6f, 1.0f);
    const float sameScore = sampleContentPrototypeScore (sameType, bank[static_cast<size_t> (T::Tom)]);
    // For a score of 1, a confidence of 0.98 stays as it is, while 0.9 rises to 0.96.
    sameType.confidence = sameScore - 0.02f;
    EXPECT_FALSE (applySampleContentPrototypeBank (sameType, bank, 0.0f, 0.0f, 0.0f));
    sameType.confidence = sameScore - 0.1f;
    EXPECT_TRUE (applySampleContentPrototypeBank (sameType, bank, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ (sameType.confidence, 0.96f * sameScore);
}

TEST (ContentPrototypeBank, ScoreCuesAndFlags)
{
    std::vector<SamplePoint> teachers { makePoint (T::Kick, 0.97f) };
    const auto bank = buildSampleContentPrototypeBank (teachers);
    const auto& kickPrototype = bank[static_cast<size_t> (T::Kick)];

    // Identical features: 1 + the type cue + the label bonus, limited to 1.
    auto same = makePoint (T::Kick, 0.5f);
    EXPECT_FLOAT_EQ (sampleContentPrototypeScore (same, kickPrototype), 1.0f);

    // A loop flag costs 0.08 (not loop-like) and 0.06 (percussive); another label loses the 0.04 bonus.
    auto flagged = makePoint (T::Snare, 0.5f);
    flagged.category = SampleCategory::Unknown;
    // Moving high away from the prototype's 0.1 keeps the score under its limit of 1. Otherwise
    // clamping would hide part of the penalty: a raw 1.05 would appear to fall by only 0.09.
    flagged.features.high = 0.4f;
    const float plain = sampleContentPrototypeScore (flagged, kickPrototype);
    flagged.loop = true;
    EXPECT_NEAR (sampleContentPrototypeScore (flagged, kickPrototype), plain - 0.14f, 1.0e-5f);

    EXPECT_EQ (sampleContentPrototypeScore (same, bank[static_cast<size_t> (T::Snare)]), 0.0f); // invalid entry
}

TEST (ContentPrototypeBank, RefinePassNeedsTwelvePoints)
{
    // Returns one point more than asked for, with the weak one last so that back() finds it. Its
    // seed of 1 matches some of the toms, whose seeds cycle through 0 to 3.
    const auto library = [] (int confident)
    {
        std::vector<SamplePoint> points;
        for (int i = 0; i < confident; ++i)
            points.push_back (makePoint (T::Tom, 0.95f, static_cast<float> (i % 4)));
        auto weak = makePoint (T::Unknown, 0.2f, 1.0f);
        weak.category = SampleCategory::Unknown;
        points.push_back (weak);
        return points;
    };

    auto eleven = library (10);
    refineSampleContentPoints (eleven);
    EXPECT_EQ (eleven.back().contentType, T::Unknown);

    // The weak point counts towards the twelve: 11 toms plus itself.
    auto twelve = library (11);
    refineSampleContentPoints (twelve);
    EXPECT_EQ (twelve.back().contentType, T::Tom);
    // The pass must also refresh colour and position, which makePoint does not set.
    EXPECT_EQ (twelve.back().colour, colourForCategory (SampleCategory::Tom));
    EXPECT_GT (twelve.back().x + twelve.back().y, 0.0f);
}
