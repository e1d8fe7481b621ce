/*
 * Checks the rule side of sample classification with hand-set feature values, so no audio file or
 * classifier model is loaded. The first tests follow the path from a name and features to one
 * score per type and on to an analysis. Later ones feed in model answers with explicit thresholds
 * and check how overrides and rescue rules change them. The last tests cover the sample map, where
 * category, features and path become a point. The tests share no state; several start from the
 * same noisy hit.
 */
#include <gtest/gtest.h>

#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleMapLayout.h"
#include "library/SampleScan.h"

#include <cmath>
#include <limits>

using namespace tolvane;
using T = SampleContentType;

namespace
{
    // A short, bright, noisy hit: a plausible set of measured values.
    SampleFeatures noisyHit()
    {
        // The low, mid and high values add up to 1 (0.1 + 0.45 + 0.45), and fields not set here
        // keep the defaults of SampleFeatures. Tests rely on the exact numbers: a more loop-like
        // hit could lose the damping that KeywordBonuses counts on.
        SampleFeatures f;
        f.duration = 0.3f;
        f.centroid = 0.35f;
        f.low = 0.1f;
        f.mid = 0.45f;
        f.high = 0.45f;
        f.transient = 0.8f;
        f.zcr = 0.3f;
        f.peak = 0.9f;
        f.rms = 0.2f;
        f.peakPos = 0.02f;
        f.rolloff = 0.5f;
        f.flatness = 0.4f;
        f.dominant = 0.05f;
        f.sub = 0.02f;
        f.tail = 0.15f;
        f.crest = 0.6f;
        f.onsets = 0.2f;
        f.harmonicity = 0.1f;
        return f;
    }

    // Scores the same features with the name and with an empty one. The part that comes from the
    // audio cancels out, so each entry holds just what the name added to that type.
    std::array<float, numScoredSampleContentTypes> scoreDifference (const juce::String& name, const SampleFeatures& f)
    {
        const auto named = scoreSampleContentTypes (name, f);
        const auto plain = scoreSampleContentTypes ({}, f);
        std::array<float, numScoredSampleContentTypes> difference {};
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = named[i] - plain[i];
        return difference;
    }
}

TEST (SampleClassification, SilenceIsUnknown)
{
    SampleFeatures silence;
    silence.duration = 1.0f;

    const auto scores = scoreSampleContentTypes ({}, silence);
    const auto best = std::max_element (scores.begin(), scores.end());
    EXPECT_EQ (best - scores.begin(), static_cast<int> (T::Tom));
    EXPECT_NEAR (*best, 0.2877f, 0.001f);

    // The raw scores still put Tom on top, so Unknown is decided in this step, which also lowers
    // the confidence to 0.2014, about 0.7 times the best score of 0.2877.
    const auto analysis = inferSampleContent ({}, silence);
    EXPECT_EQ (analysis.contentType, T::Unknown);
    EXPECT_EQ (analysis.category, SampleCategory::Unknown);
    EXPECT_NEAR (analysis.confidence, 0.2014f, 0.001f);
}

TEST (SampleClassification, KeywordBonuses)
{
    const auto features = noisyHit();

    struct Case
    {
        const char* name;
        std::vector<std::pair<T, float>> bonuses; // every other score is unchanged
    };

    // Upper case and the separators - and _ must not hide a keyword, and one keyword may raise
    // several types: perc adds 0.14 to TonalPerc and 0.12 to NoisePerc.
    const Case cases[] {
        { "my snare", { { T::Snare, 0.16f } } },
        { "MY-SNR", { { T::Snare, 0.16f } } },
        { "808_sub", { { T::Bass808, 0.18f } } },
        { "closed_hat", { { T::ClosedHat, 0.16f } } },
        { "perc", { { T::TonalPerc, 0.14f }, { T::NoisePerc, 0.12f } } },
        { "Drum Loop", { { T::Loop, 0.2f } } },
        { "plain name", {} },
    };

    for (const auto& c : cases)
    {
        const auto difference = scoreDifference (c.name, features);
        for (size_t type = 0; type < difference.size(); ++type)
        {
            // Types missing from the bonus list must stay at 0, so a keyword that leaks into
            // another type fails here. For Drum Loop the expected gain is 0.2 * 0.72 = 0.144,
            // because the factor scales both the named and the plain score.
            float expected = 0.0f;
            for (const auto& [bonusType, bonus] : c.bonuses)
                if (static_cast<size_t> (bonusType) == type)
                    expected = bonus;

            // The Loop score may be damped afterwards; this hit is not loop-like, so damping applies to both.
            if (static_cast<T> (type) == T::Loop)
                expected *= 0.72f;

            EXPECT_NEAR (difference[type], expected, 1.0e-6f) << c.name << " type " << type;
        }
    }

    // The keyword decides between two near scores.
    EXPECT_EQ (inferSampleContent ("Snare 01", features).contentType, T::Snare);
}

TEST (SampleClassification, NameHelpers)
{
    // The separators count as spaces and case is ignored, so Deep_Open-Hat contains open hat.
    // OpenHat has no separator, and a change of case does not stand in for one.
    EXPECT_TRUE (fileNameContainsAny ("Deep_Open-Hat", { "open hat" }));
    EXPECT_FALSE (fileNameContainsAny ("OpenHat", { "open hat" }));
    EXPECT_TRUE (fileNameContainsAny ("KICK", { "kick" }));
    EXPECT_FALSE (fileNameContainsAny ("", { "kick" }));

    EXPECT_FALSE (hasExplicitLoopCue (""));
    EXPECT_TRUE (hasExplicitLoopCue ("Funk 120BPM"));
    EXPECT_TRUE (hasExplicitLoopCue ("drum_loop"));
    EXPECT_TRUE (hasExplicitLoopCue ("Fill 3"));
    EXPECT_FALSE (hasExplicitLoopCue ("Kick 1"));
}

TEST (SampleClassification, TypePredicates)
{
    // No type may be percussive and loop-like at once. The loop walks the enum by value, so a new
    // type is covered as long as numSampleContentTypes grows with it.
    for (int i = 0; i < numSampleContentTypes; ++i)
    {
        const auto type = static_cast<T> (i);
        EXPECT_FALSE (isPercussiveContentType (type) && isLoopLikeContentType (type)) << i;
    }
    EXPECT_TRUE (isPercussiveContentType (T::ImpactFX));
    EXPECT_FALSE (isPercussiveContentType (T::Bass808));
    EXPECT_TRUE (isPitchedContentType (T::RiserFX));
    EXPECT_TRUE (isHatOrCymbalContentType (T::Cymbal));
    EXPECT_FALSE (isHatOrCymbalContentType (T::Shaker));
    EXPECT_TRUE (isLowEndContentType (T::Kick));
    EXPECT_TRUE (isShellLikeContentType (T::Tambourine));
    // 0.85 is 1.7 * 0.5: the input is scaled before tanh.
    EXPECT_FLOAT_EQ (compactSigned (0.5f), std::tanh (0.85f));
}

TEST (SampleClassification, ModelAnalysisAndOverrides)
{
    auto features = noisyHit();
    features.sub = 0.0f;
    features.low = 0.1f;

    // A kick without low end is penalised; the user's override still carries full confidence.
    const auto kick = makeModelSampleContentAnalysis (T::Kick, 1.0f, features);
    EXPECT_EQ (kick.category, SampleCategory::Kick);
    // A low of 0.1 with no sub costs the kick a tenth of its confidence, from 1.0 down to 0.9.
    EXPECT_FLOAT_EQ (kick.confidence, 0.9f);
    EXPECT_TRUE (kick.percussive);
    EXPECT_FALSE (kick.loop);

    // The 2.0 passed in comes out as 1.0, so confidence is capped.
    const auto riser = makeModelSampleContentAnalysis (T::RiserFX, 2.0f, features);
    EXPECT_EQ (riser.category, SampleCategory::FX);
    EXPECT_TRUE (riser.loop);
    EXPECT_TRUE (riser.pitched);
    EXPECT_FLOAT_EQ (riser.confidence, 1.0f);

    std::map<juce::String, SampleContentType> overrides { { "/a/kick.wav", T::Kick }, { "/a/unknown.wav", T::Unknown } };
    auto analysis = inferSampleContent ("x", features);
    const auto before = analysis;

    // The two failing lookups come first, since a hit overwrites analysis. An entry of Unknown
    // counts as no override, and paths are compared with their letter case.
    EXPECT_FALSE (applySampleContentOverrideIfPresent ("/a/unknown.wav", overrides, features, analysis));
    EXPECT_FALSE (applySampleContentOverrideIfPresent ("/a/KICK.wav", overrides, features, analysis));
    EXPECT_EQ (analysis.contentType, before.contentType);
    EXPECT_TRUE (applySampleContentOverrideIfPresent ("/a/kick.wav", overrides, features, analysis));
    EXPECT_EQ (analysis.contentType, T::Kick);
    EXPECT_EQ (analysis.category, SampleCategory::Kick);
    EXPECT_EQ (analysis.confidence, 1.0f);

    const auto point = makeSamplePointForContentAnalysis ("/a/kick.wav", features, analysis);
    EXPECT_EQ (point.path, "/a/kick.wav");
    EXPECT_EQ (point.contentType, T::Kick);
    EXPECT_EQ (point.features.tail, features.tail);
    // The helper leaves id at 0 and name empty, so code that needs them has to fill them in
    // itself.
    EXPECT_EQ (point.id, 0);
    EXPECT_TRUE (point.name.isEmpty());
}

TEST (SampleClassification, RescueRules)
{
    // A bright hat with a ringing tail becomes an open hat; a very long bright wash a cymbal.
    SampleFeatures hat;
    hat.duration = 0.2f;
    hat.tail = 0.35f;
    EXPECT_EQ (refineBrightHatPrediction (T::ClosedHat, hat), T::OpenHat);
    hat.tail = 0.1f;
    EXPECT_EQ (refineBrightHatPrediction (T::ClosedHat, hat), T::ClosedHat);
    EXPECT_EQ (refineBrightHatPrediction (T::Snare, hat), T::Snare);

    SampleFeatures wash;
    wash.duration = 1.8f;
    wash.tail = 0.9f;
    wash.high = 0.8f;
    EXPECT_EQ (refineBrightHatPrediction (T::ClosedHat, wash), T::Cymbal);

    // A weak Loop answer for sustained audio of 1.5 s: rescued with a loop cue in the name only.
    SampleFeatures loop;
    loop.duration = 1.5f;
    loop.tail = 0.5f;
    loop.onsets = 0.4f;
    loop.transient = 0.3f;
    // The confidence of 0.5 lies below the 0.653 passed as threshold further down, so the rescue
    // rule has to decide.
    const SampleContentPredictionSummary prediction { T::Loop, 0.5f, 0.2f };
    const auto modelAnalysis = makeModelSampleContentAnalysis (T::Loop, prediction.confidence, loop);

    EXPECT_TRUE (shouldRescueLoopPrediction (prediction, modelAnalysis, loop, true, 0.653f, 0.22f));
    EXPECT_FALSE (shouldRescueLoopPrediction (prediction, modelAnalysis, loop, false, 0.653f, 0.22f));

    const auto withCue = resolveSampleContentWithPrediction ("Groove Loop", loop, prediction, 0.653f, 0.22f);
    EXPECT_EQ (withCue.contentType, T::Loop);
    EXPECT_GE (withCue.confidence, 0.40f);

    // A confident answer is taken as it is.
    const SampleContentPredictionSummary confident { T::Snare, 0.9f, 0.5f };
    const auto accepted = resolveSampleContentWithPrediction ("x", noisyHit(), confident, 0.653f, 0.22f);
    EXPECT_EQ (accepted.contentType, T::Snare);
    EXPECT_FLOAT_EQ (accepted.confidence, 0.9f);

    // A weak answer that no rule trusts becomes Unknown at a reduced confidence.
    SampleFeatures silence;
    silence.duration = 1.0f;
    const SampleContentPredictionSummary weak { T::Vocal, 0.4f, 0.05f };
    const auto unknown = resolveSampleContentWithPrediction ("", silence, weak, 0.653f, 0.22f);
    EXPECT_EQ (unknown.contentType, T::Unknown);
    EXPECT_EQ (unknown.category, SampleCategory::Unknown);
    // The bound is 0.74 * 0.4 = 0.296 plus a little for float rounding. It is an upper limit, not
    // the exact value.
    EXPECT_LE (unknown.confidence, 0.74f * 0.4f + 1.0e-6f);
}

TEST (SampleMap, PositionsAreDeterministicAndInside)
{
    SampleFeatures neutral;
    neutral.embed.fill (0.5f);

    // The local coordinates of a Kick with all features 0 are (0.0695, 0.1528) before the layout.
    const juce::String path ("/samples/Kick 1.wav");
    const auto kick = computeSampleMapPosition (SampleCategory::Kick, neutral, path);
    // The layout depends on the path as well, so the expected point must use the same one. The
    // tolerance of 0.0002 covers local coordinates rounded to four decimals.
    const auto expected = applyClusterLayout (clusterLayoutForCategory (SampleCategory::Kick), 0.0695f, 0.1528f, path);
    EXPECT_NEAR (kick.x, expected.x, 2.0e-4f);
    EXPECT_NEAR (kick.y, expected.y, 2.0e-4f);

    // Same inputs, same point; another path or only another letter case, another point.
    EXPECT_EQ (computeSampleMapPosition (SampleCategory::Kick, neutral, path), kick);
    EXPECT_NE (computeSampleMapPosition (SampleCategory::Kick, neutral, "/samples/Kick 2.wav"), kick);
    EXPECT_NE (computeSampleMapPosition (SampleCategory::Kick, neutral, "/samples/kick 1.wav"), kick);

    // A category out of range uses the Unknown frame with local coordinates 0, 0.
    const auto outOfRange = computeSampleMapPosition (static_cast<SampleCategory> (20), neutral, path);
    EXPECT_EQ (outOfRange, applyClusterLayout (clusterLayoutForCategory (SampleCategory::Unknown), 0.0f, 0.0f, path));

    // Extreme or broken features never leave the map.
    const float extremes[] { -1.0e6f, -1.0f, 0.0f, 1.0f, 1.0e6f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity() };
    // Runs from -1 to numSampleCategories, one step past the valid values at both ends, so invalid
    // categories meet extreme features.
    for (int category = -1; category <= numSampleCategories; ++category)
    {
        for (auto value : extremes)
        {
            SampleFeatures f;
            for (int i = 0; i < SampleFeatures::numValues; ++i)
                f.setValue (i, value);
            f.embed.fill (value);

            const auto p = computeSampleMapPosition (static_cast<SampleCategory> (category), f, "/x/" + juce::String (value));
            // Comparisons with NaN are false, so a NaN coordinate fails this check too.
            EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f) << category << " " << value;
        }
    }
}

TEST (SampleMap, HashToUnit)
{
    const juce::String salted ("abc71");
    const auto utf8 = salted.toUTF8();
    // sizeInBytes counts the terminating null, which must stay out of the hash; abc71 leaves 5
    // bytes. The salt is thus hashed as decimal text appended to the string.
    const auto hash = cityHash64 (utf8.getAddress(), utf8.sizeInBytes() - 1);
    // Dividing the low 16 bits by 65535 reaches both ends of the range: 0 gives 0 and 0xFFFF gives
    // 1.
    EXPECT_EQ (hashToUnit ("abc", 71), static_cast<float> (hash & 0xFFFFu) / 65535.0f);
    EXPECT_NE (hashToUnit ("abc", 71), hashToUnit ("abc", 97));

    for (int salt = 0; salt < 200; ++salt)
    {
        const auto value = hashToUnit ("/some/path.wav", salt);
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f);
    }
}
