/*
 * Decides what kind of sound a sample is, together with a confidence and loop, pitched and
 * percussive flags. The features are condensed into descriptors, weighted into one score per
 * content type and ranked, with file-name keywords adding a bonus. When a loaded classifier gives
 * a usable label, its answer is accepted, rescued at lower bars, or replaced by the rule-based
 * result, which is then computed once without and once with the name. All of it is stateless apart
 * from one constant keyword table, so the functions can be called in any order.
 */
#include "library/SampleClassificationRules.h"

#include "library/SampleContentClassifierModel.h"
#include "core/TopTwo.h"

#include "library/SampleAnalysis.h"

#include <cmath>

namespace tolvane
{

namespace
{
    using T = SampleContentType;

    juce::String normaliseFileName (const juce::String& name)
    {
        // Separators become spaces so that multi-word keywords match: "Sub-Kick_01" turns into
        // "sub kick 01", which contains "sub kick". A keyword spelled with "-" or "_" or with
        // capitals could therefore never match.
        return name.toLowerCase().replaceCharacter ('-', ' ').replaceCharacter ('_', ' ');
    }

    template <typename Words>
    bool containsAnyWord (const juce::String& normalised, const Words& words)
    {
        // Matches substrings, not whole words, so "perc" already covers "percussion" and "tamb"
        // covers "tambourine". The first hit ends the search; further hits in the same list add
        // nothing.
        for (const char* word : words)
            if (normalised.contains (word))
                return true;
        return false;
    }

    bool isOneOf (T type, std::initializer_list<T> types) noexcept
    {
        for (auto t : types)
            if (t == type)
                return true;
        return false;
    }

    // The bonus is earned once per list, however many of its words occur in the name.
    struct KeywordList
    {
        std::vector<const char*> words;
        float bonus;
    };

    // Keyword lists of types 0..20, in type order.
    const std::array<KeywordList, numScoredSampleContentTypes>& getKeywordLists()
    {
        // The position in this table is the type's numeric value, because the scoring loop uses
        // one index for both the list and the score. Reordering entries, or the enum, would give
        // bonuses to the wrong types. Lists may share words: a name with "bass drum" earns 0.16
        // through the first list and 0.14 through the list holding "bass".
        static const std::array<KeywordList, numScoredSampleContentTypes> lists {{
            { { "kick", "bass drum", "bassdrum", "sub kick" }, 0.16f },
            { { "snare", "snr" }, 0.16f },
            { { "clap" }, 0.18f },
            { { "closed hat", "closedhh", "chh", "hhc" }, 0.16f },
            { { "open hat", "openhh", "ohh", "hho" }, 0.16f },
            { { "shaker", "maraca" }, 0.18f },
            { { "tamb", "tambourine" }, 0.18f },
            { { "rim", "rimshot", "sidestick", "stick" }, 0.18f },
            { { "tom" }, 0.16f },
            { { "crash", "ride", "cym", "splash", "china" }, 0.18f },
            { { "perc", "percussion", "conga", "bongo", "cowbell", "bell", "wood", "block" }, 0.14f },
            { { "perc", "percussion", "hit", "shot" }, 0.12f },
            { { "808", "sub", "reese", "glide", "808bass" }, 0.18f },
            { { "bass", "sub bass", "bassline" }, 0.14f },
            { { "impact", "slam", "boom", "hit", "smash" }, 0.14f },
            { { "riser", "downlifter", "uplifter", "sweep", "whoosh" }, 0.18f },
            { { "fx", "texture", "wash", "noise", "atmo", "ambience", "atmos", "drone" }, 0.14f },
            { { "vocal", "vox", "voice", "chant" }, 0.18f },
            { { "lead", "pad", "pluck", "melody", "guitar", "piano", "keys", "synth", "chord", "arp", "stab" }, 0.14f },
            { { "loop", "break", "top loop", "drum loop", "perc loop" }, 0.2f },
            { { "ambience", "ambient", "room", "field", "crowd", "foley", "atmo", "texture" }, 0.14f },
        }};
        return lists;
    }

    // Every field is limited to 0..1 by describe(), which lets the scoring weights be read as the
    // largest share a descriptor can add or take away.
    struct Descriptors
    {
        float d, body, brightness, noisiness, tonality, punch, shortness, sustain, bassWeight, loopiness, ambience, oneShot;
    };

    Descriptors describe (const SampleFeatures& f)
    {
        // The order of the assignments matters: tonality reads body, shortness reads punch,
        // sustain reads tonality, and oneShot reads both punch and shortness. A descriptor moved
        // above its inputs would silently use the zeros set here.
        Descriptors s {};
        s.d = normalizedDuration (f.duration);
        // In each line the weights sum to 1 (here 0.68 + 0.18 + 0.14), so features within 0..1
        // already give a result within 0..1. Inverted terms mean that all-zero features do not
        // give zero: body is then 0.18 + 0.14 = 0.32.
        s.body = clamp01 (0.68f * f.low + 0.18f * (1.0f - f.centroid) + 0.14f * (1.0f - f.rolloff));
        s.brightness = clamp01 (0.4f * f.centroid + 0.32f * f.high + 0.18f * f.rolloff + 0.1f * f.zcr);
        s.noisiness = clamp01 (0.6f * f.flatness + 0.24f * f.zcr + 0.16f * f.high);
        s.tonality = clamp01 (0.44f * (1.0f - f.flatness) + 0.24f * s.body + 0.2f * f.harmonicity + 0.12f * (1.0f - f.zcr));
        s.punch = clamp01 (0.38f * f.transient + 0.16f * (1.0f - f.peakPos) + 0.2f * f.crest + 0.14f * f.peak
                           + 0.12f * (1.0f - f.tail));
        s.shortness = clamp01 (0.34f * (1.0f - f.tail) + 0.28f * s.punch + 0.22f * (1.0f - s.d) + 0.16f * (1.0f - f.onsets));
        s.sustain = clamp01 (0.24f * f.harmonicity + 0.32f * s.tonality + 0.26f * f.tail + 0.18f * s.d);
        s.bassWeight = clamp01 (0.34f * f.sub + 0.2f * s.body + 0.18f * s.tonality + 0.18f * f.harmonicity + 0.1f * f.tail);
        s.loopiness = clamp01 (0.3f * f.onsets + 0.38f * s.d + 0.18f * f.tail + 0.14f * (1.0f - s.punch));
        s.ambience = clamp01 (0.26f * f.tail + 0.42f * s.d + 0.18f * (1.0f - s.punch) + 0.14f * s.noisiness);
        s.oneShot = clamp01 (0.24f * s.punch + 0.34f * s.shortness + 0.12f * (1.0f - f.harmonicity)
                             + 0.16f * (1.0f - f.tail) + 0.14f * (1.0f - s.d));
        return s;
    }

    // Length alone is enough here: anything longer than 1.4 s counts as loop-like whatever its
    // other features, which also spares Loop and Ambience the damping in scoreSampleContentTypes.
    bool isLoopLike (const Descriptors& s, const SampleFeatures& f)    { return s.loopiness > 0.5f || f.duration > 1.4f; }
    // The second route lets a sample with a short tail still count as pitched when it has both
    // harmonic content and some sub energy.
    bool isPitchedLike (const Descriptors& s, const SampleFeatures& f) { return s.sustain > 0.48f || (f.harmonicity > 0.3f && f.sub > 0.08f); }
    bool isHitLike (const Descriptors& s)                              { return s.oneShot > 0.5f || s.punch > 0.52f; }

    // Must not be given Unknown: the score array has no slot for it.
    size_t at (T type) { return static_cast<size_t> (type); }
}

bool fileNameContainsAny (const juce::String& name, std::initializer_list<const char*> words)
{
    return containsAnyWord (normaliseFileName (name), words);
}

bool fileNameContainsAny (const juce::String& name, const std::vector<const char*>& words)
{
    return containsAnyWord (normaliseFileName (name), words);
}

bool hasExplicitLoopCue (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    // Separators can stay as they are because no cue contains a space. The cue does not decide
    // anything by itself; it lowers the bars of the loop rescue tests.
    const auto lower = name.toLowerCase();
    for (const char* cue : { "loop", "bpm", "chop", "slice", "fill" })
        if (lower.contains (cue))
            return true;
    return false;
}

bool isLoopLikeContentType (SampleContentType type) noexcept
{
    // makeModelSampleContentAnalysis sets the loop flag for these types regardless of length, so
    // even a short RiserFX is flagged as a loop.
    return isOneOf (type, { T::RiserFX, T::TextureFX, T::Loop, T::Ambience });
}

bool isPitchedContentType (SampleContentType type) noexcept
{
    return isOneOf (type, { T::TonalPerc, T::Bass808, T::TonalBass, T::RiserFX, T::Vocal, T::Tonal });
}

bool isPercussiveContentType (SampleContentType type) noexcept
{
    // Relies on the enum order: the types with values 0 to 11 are the drum and percussion types. A
    // type inserted among them shifts the range and changes which samples are flagged percussive.
    const auto index = static_cast<int> (type);
    return (index >= 0 && index <= 11) || type == T::ImpactFX;
}

bool isHatOrCymbalContentType (SampleContentType type) noexcept
{
    return isOneOf (type, { T::ClosedHat, T::OpenHat, T::Cymbal });
}

bool isUpperPercContentType (SampleContentType type) noexcept
{
    return isOneOf (type, { T::ClosedHat, T::OpenHat, T::Shaker, T::Tambourine, T::Cymbal });
}

bool isLowEndContentType (SampleContentType type) noexcept
{
    return isOneOf (type, { T::Kick, T::Bass808, T::TonalBass });
}

bool isShellLikeContentType (SampleContentType type) noexcept
{
    return isOneOf (type, { T::Snare, T::Clap, T::Shaker, T::Tambourine, T::Rim, T::Tom, T::NoisePerc });
}

float compactSigned (float v) noexcept
{
    // The sign is kept and 0 stays 0; 0.5 gives about 0.69 and 1 gives about 0.94, so large values
    // are compressed much more than small ones.
    return std::tanh (1.7f * v);
}

// Each score is a weighted sum of evidence for a type minus evidence against it. The positive
// weights do not add up to the same total for each type (0.90 for Kick, 0.50 for Vocal), and the
// scores are compared directly, so changing one weight shifts that type against all the others.
std::array<float, numScoredSampleContentTypes> scoreSampleContentTypes (const juce::String& fileName,
                                                                       const SampleFeatures& f)
{
    const auto s = describe (f);
    std::array<float, numScoredSampleContentTypes> score {};

    score[at (T::Kick)]       = 0.32f * s.body + 0.26f * s.punch + 0.18f * s.shortness + 0.14f * f.sub - 0.18f * s.sustain - 0.16f * s.loopiness;
    score[at (T::Snare)]      = 0.24f * f.mid + 0.22f * s.punch + 0.18f * s.noisiness + 0.12f * s.shortness - 0.1f * s.body;
    score[at (T::Clap)]       = 0.24f * s.punch + 0.22f * s.noisiness + 0.14f * f.high + 0.12f * s.shortness - 0.1f * s.body;
    score[at (T::ClosedHat)]  = 0.26f * s.brightness + 0.24f * s.noisiness + 0.12f * s.shortness - 0.16f * s.body - 0.08f * f.tail;
    score[at (T::OpenHat)]    = 0.2f * s.brightness + 0.18f * s.noisiness + 0.18f * f.tail + 0.12f * s.d - 0.12f * s.body;
    score[at (T::Shaker)]     = 0.24f * s.brightness + 0.22f * s.noisiness + 0.16f * f.onsets + 0.1f * s.shortness - 0.14f * s.body;
    score[at (T::Tambourine)] = 0.22f * s.brightness + 0.18f * s.noisiness + 0.12f * f.onsets + 0.08f * f.tail - 0.12f * s.body;
    score[at (T::Rim)]        = 0.24f * s.punch + 0.18f * f.mid + 0.16f * s.shortness + 0.08f * s.noisiness - 0.08f * s.body;
    score[at (T::Tom)]        = 0.2f * s.body + 0.22f * s.tonality + 0.12f * s.punch + 0.16f * f.harmonicity + 0.08f * s.d
                                - 0.1f * s.noisiness - 0.04f * f.sub;
    score[at (T::Cymbal)]     = 0.18f * s.brightness + 0.16f * s.noisiness + 0.22f * f.tail + 0.16f * s.d - 0.18f * s.body;
    score[at (T::TonalPerc)]  = 0.2f * s.tonality + 0.16f * s.punch + 0.18f * f.harmonicity + 0.1f * s.shortness - 0.08f * f.sub;
    score[at (T::NoisePerc)]  = 0.18f * s.punch + 0.18f * s.noisiness + 0.14f * s.shortness + 0.08f * f.onsets;
    score[at (T::Bass808)]    = 0.34f * s.bassWeight + 0.24f * s.sustain + 0.14f * s.d + 0.12f * s.body - 0.14f * s.punch - 0.1f * s.brightness;
    score[at (T::TonalBass)]  = 0.28f * s.bassWeight + 0.26f * s.sustain + 0.18f * s.d + 0.08f * s.tonality - 0.12f * s.punch - 0.1f * s.shortness;
    score[at (T::ImpactFX)]   = 0.2f * s.punch + 0.16f * f.tail + 0.1f * s.noisiness + 0.08f * s.d;
    score[at (T::RiserFX)]    = 0.26f * s.d + 0.22f * f.tail + 0.12f * s.sustain + 0.08f * s.noisiness + 0.1f * (1.0f - s.punch);
    score[at (T::TextureFX)]  = 0.28f * s.ambience + 0.18f * s.noisiness + 0.1f * s.sustain;
    score[at (T::Vocal)]      = 0.16f * f.mid + 0.18f * s.sustain + 0.16f * f.harmonicity - 0.1f * f.sub;
    score[at (T::Tonal)]      = 0.28f * s.sustain + 0.18f * s.tonality + 0.08f * s.bassWeight - 0.1f * s.punch;
    score[at (T::Loop)]       = 0.34f * s.loopiness + 0.16f * f.onsets + 0.12f * s.d;
    score[at (T::Ambience)]   = 0.3f * s.ambience + 0.12f * s.d;

    // The bonus goes in before the corrections below, so a loop keyword's 0.2 shrinks to 0.144
    // when the Loop score is damped.
    if (fileName.isNotEmpty())
    {
        const auto normalised = normaliseFileName (fileName);
        const auto& lists = getKeywordLists();
        for (size_t type = 0; type < lists.size(); ++type)
            if (containsAnyWord (normalised, lists[type].words))
                score[type] += lists[type].bonus;
    }

    // A short sound with a hard attack and little tail is unlikely to be a sustained bass, so both
    // bass types lose ground, which favours Kick among the low-end types.
    if (f.transient > 0.62f && f.tail < 0.26f && f.duration < 0.52f)
    {
        score[at (T::Bass808)] -= 0.12f;
        score[at (T::TonalBass)] -= 0.10f;
    }

    // Sub energy that is harmonic and rings on points to a bass note rather than a kick. Both
    // blocks can apply: transient 0.7, tail 0.24, duration 0.3, sub 0.2 and harmonicity 0.3 change
    // Bass808 by -0.12 + 0.10 = -0.02, TonalBass by -0.02 and Kick by -0.08.
    if (f.sub > 0.13f && f.harmonicity > 0.18f && f.tail > 0.22f && f.duration > 0.2f)
    {
        score[at (T::Bass808)] += 0.10f;
        score[at (T::TonalBass)] += 0.08f;
        score[at (T::Kick)] -= 0.08f;
    }

    // Short material without loop traits keeps only part of these two scores instead of being
    // excluded, so strong evidence can still make either type win.
    if (! isLoopLike (s, f))
    {
        score[at (T::Loop)] *= 0.72f;
        score[at (T::Ambience)] *= 0.78f;
    }

    return score;
}

SampleContentAnalysis inferSampleContent (const juce::String& fileName, const SampleFeatures& f)
{
    const auto s = describe (f);
    const auto score = scoreSampleContentTypes (fileName, f);

    TopTwo ranking (0.0f);
    // Scores are limited before they are ranked, so negative ones count as 0 and the margin is a
    // difference between values within 0..1.
    for (size_t i = 0; i < score.size(); ++i)
        ranking.offer (static_cast<int> (i), clamp01 (score[i]));

    const auto best = ranking.first >= 0 ? static_cast<T> (ranking.first) : T::Unknown;
    const float bestScore = ranking.firstScore;
    const float margin = bestScore - ranking.secondScore;

    SampleContentAnalysis result;
    result.contentType = best;
    result.category = legacySampleCategoryForContentType (best);
    // The lead over the runner-up adds to the confidence: a best score of 0.6 against 0.5 gives
    // 0.76 * 0.6 + 0.24 * 0.1 = 0.48.
    result.confidence = clamp01 (0.76f * bestScore + 0.24f * juce::jmax (0.0f, margin));
    result.loop = isLoopLike (s, f) || best == T::Loop;
    result.pitched = isPitchedLike (s, f) || isOneOf (best, { T::Bass808, T::TonalBass, T::Tonal });
    // Must follow the loop flag, since a loop made of hits is not reported as percussive here.
    result.percussive = isHitLike (s) && ! result.loop;

    // A weak or nearly tied winner is withdrawn, but the three flags set above stay because they
    // still describe the sound. For example, 0.50 against 0.48 leaves a margin of 0.02, so the
    // type becomes Unknown with confidence 0.7 * 0.5 = 0.35.
    if (bestScore < 0.32f || margin < 0.04f)
    {
        result.contentType = T::Unknown;
        result.category = SampleCategory::Unknown;
        result.confidence = clamp01 (0.7f * bestScore);
    }

    return result;
}

// Takes the type as decided and only checks how well the features agree with it. The evidence
// values set flags alone; the type never changes here, and disagreement shows up as a lower
// confidence.
SampleContentAnalysis makeModelSampleContentAnalysis (SampleContentType type, float confidence, const SampleFeatures& f)
{
    const float d = normalizedDuration (f.duration);
    const float loopEvidence = clamp01 (0.28f * f.onsets + 0.4f * d + 0.18f * f.tail + 0.14f * (1.0f - f.transient));
    const float tonalEvidence = clamp01 (0.26f * f.harmonicity + 0.28f * (1.0f - f.flatness) + 0.26f * f.tail + 0.2f * d);
    const float hitEvidence = clamp01 (0.2f * (1.0f - f.tail) + 0.34f * f.transient + 0.18f * (1.0f - d)
                                       + 0.14f * f.crest + 0.14f * (1.0f - f.harmonicity));

    SampleContentAnalysis result;
    result.contentType = type;
    result.category = legacySampleCategoryForContentType (type);
    result.loop = isLoopLikeContentType (type) || loopEvidence > 0.55f || f.duration > 1.6f;
    result.pitched = isPitchedContentType (type) || tonalEvidence > 0.5f || (f.harmonicity > 0.3f && f.sub > 0.08f);
    // A percussive type keeps this flag even when loop is set; only the route through hitEvidence
    // excludes loops. inferSampleContent differs, as there a loop is never percussive.
    result.percussive = isPercussiveContentType (type) || (hitEvidence > 0.56f && ! result.loop);

    // The conditions cover separate types, so at most one penalty applies and the deduction never
    // exceeds 0.18. A Loop of 0.4 s given with confidence 0.6 ends at 0.42.
    float penalty = 0.0f;
    if (type == T::Loop && f.duration < 0.55f)
        penalty += 0.18f;
    if (type == T::Ambience && f.duration < 0.45f)
        penalty += 0.16f;
    if (isLowEndContentType (type) && f.sub < 0.04f && f.low < 0.24f)
        penalty += 0.10f;
    if (isUpperPercContentType (type) && f.high < 0.18f)
        penalty += 0.10f;
    if (type == T::Vocal && f.mid < 0.18f && f.harmonicity < 0.14f)
        penalty += 0.12f;

    // The inner limit comes first so that a confidence above 1 cannot absorb the penalty: 1.2 less
    // 0.18 gives 0.82, not 1.
    result.confidence = clamp01 (clamp01 (confidence) - penalty);
    return result;
}

std::array<float, SampleFeatures::numValues + sampleEmbeddingSize> makeSampleContentModelInput (const SampleFeatures& features)
{
    // The order and length are a contract with the classifier's JSON, whose mean and deviation
    // arrays are matched by index. If the length differs from the model's input_dim,
    // normalizeInput returns nothing and no classification takes place.
    std::array<float, SampleFeatures::numValues + sampleEmbeddingSize> input {};
    for (int i = 0; i < SampleFeatures::numValues; ++i)
        input[static_cast<size_t> (i)] = features.getValue (i);
    for (size_t i = 0; i < features.embed.size(); ++i)
        input[static_cast<size_t> (SampleFeatures::numValues) + i] = features.embed[i];
    return input;
}

bool isBrightSustainedHatCandidate (const SampleFeatures& f)
{
    const float brightness = clamp01 (0.36f * f.centroid + 0.38f * f.high + 0.18f * f.rolloff + 0.08f * f.zcr);
    const float sustain = clamp01 (0.66f * f.tail + 0.34f * normalizedDuration (f.duration));
    // The weighted brightness is not sufficient by itself: high must pass its own bar, and low and
    // sub must stay small, so a full-range bright sound is not taken for a hat.
    return brightness > 0.52f && sustain > 0.34f && f.high > 0.38f && f.low < 0.22f && f.sub < 0.08f;
}

SampleContentType refineBrightHatPrediction (SampleContentType type, const SampleFeatures& f)
{
    const float d = normalizedDuration (f.duration);
    const float s = clamp01 (0.72f * f.tail + 0.28f * d);

    // The two steps run in sequence, so one call can go from ClosedHat through OpenHat to Cymbal.
    // With tail 0.9, high 0.8 and 2 s, s is 0.72 * 0.9 + 0.28 = 0.928 and both steps fire. Types
    // are never moved back, and other types pass through unchanged.
    if (type == T::ClosedHat && (s > 0.42f || f.tail > 0.3f || d > 0.24f))
        type = T::OpenHat;

    if (type == T::OpenHat && s > 0.86f && f.tail > 0.84f && f.duration > 1.6f && f.high > 0.74f)
        type = T::Cymbal;

    return type;
}

bool isStrongLoopRescueCandidate (const SampleFeatures& f, bool cue)
{
    const float d = normalizedDuration (f.duration);
    const float s = clamp01 (0.24f * f.onsets + 0.42f * f.tail + 0.34f * d);

    // A cue in the name lowers all three bars. A sample of 0.7 s, for instance, passes the length
    // bar of 0.46 with a cue but fails the 0.92 needed without one.
    if (f.duration < (cue ? 0.46f : 0.92f) || f.tail < (cue ? 0.30f : 0.42f) || s < (cue ? 0.40f : 0.48f))
        return false;

    // Turns away what looks like a single hit: a clear attack, an early peak and a short length
    // together. At 1.0 s with transient 0.4 and peakPos 0.05 the sample is refused, even with a
    // cue.
    return f.transient <= 0.16f || f.duration >= 1.18f || f.peakPos >= 0.12f;
}

bool isStrongLoopRescueAnalysis (const SampleContentAnalysis& analysis, const SampleFeatures& f)
{
    // Asks for the stricter loop test without a cue, because this is applied to the analysis made
    // without the name.
    return analysis.contentType == T::Loop && analysis.confidence >= 0.26f && isStrongLoopRescueCandidate (f, false);
}

bool isStrongUpperPercRescueCandidate (const SampleFeatures& f)
{
    const float air = clamp01 (0.38f * f.high + 0.28f * f.centroid + 0.2f * f.rolloff + 0.14f * f.zcr);
    // Beyond high-frequency content with little low end, the sound needs either some crest or some
    // tail; a flat sound that also ends at once is refused.
    return air >= 0.34f && f.high >= 0.22f && f.low < 0.22f && f.sub < 0.1f && (f.crest >= 0.22f || f.tail >= 0.06f);
}

bool isStrongShellRescueCandidate (const SampleFeatures& f)
{
    const float hit = clamp01 (0.24f * f.crest + 0.36f * f.transient + 0.18f * f.mid + 0.14f * (1.0f - f.tail)
                               + 0.08f * (1.0f - f.peakPos));
    return hit >= 0.24f && f.duration <= 2.1f && f.peakPos <= 0.16f && f.tail <= 0.38f
           && ! isStrongLoopRescueCandidate (f, false);
}

// Decides whether a rule-based result is good enough to stand in for a classifier answer that was
// not accepted. Each type group has its own confidence bar plus feature checks, and the first
// matching group decides alone. The bars are higher with the name, since that confidence may
// include a keyword bonus; a loop cue is the exception and lowers the Loop bar to 0.26.
bool shouldRescueHeuristicAnalysis (const SampleContentAnalysis& a, const SampleFeatures& f, bool withName, bool cue)
{
    if (a.contentType == T::Unknown || a.category == SampleCategory::Unknown)
        return false;

    const float base = withName ? 0.40f : 0.34f;
    const auto type = a.contentType;

    if (type == T::Loop)
        return a.confidence >= (cue ? 0.26f : withName ? 0.32f : 0.30f) && isStrongLoopRescueCandidate (f, cue);
    if (type == T::Vocal)
        return a.confidence >= (withName ? 0.42f : 0.36f) && f.tail >= 0.16f && f.harmonicity >= 0.18f && f.mid >= 0.08f;
    if (type == T::Tonal || type == T::TonalPerc)
        return a.confidence >= base && f.tail >= 0.12f && f.harmonicity >= 0.24f && f.flatness <= 0.26f;
    if (isUpperPercContentType (type))
        return a.confidence >= (withName ? 0.30f : 0.26f) && isStrongUpperPercRescueCandidate (f);
    if (isLowEndContentType (type))
        return a.confidence >= base && (f.low >= 0.30f || f.sub >= 0.05f);
    // Shaker and Tambourine are absent from this list because the upper-percussion branch above
    // has already returned for them.
    if (isOneOf (type, { T::Snare, T::Clap, T::Rim, T::Tom, T::NoisePerc }))
        return a.confidence >= (withName ? 0.32f : 0.30f) && ! a.loop && isStrongShellRescueCandidate (f);
    if (isOneOf (type, { T::ImpactFX, T::RiserFX, T::TextureFX }))
        return a.confidence >= (withName ? 0.38f : 0.34f) && f.tail >= 0.14f;

    // Of the types that are scored, only Ambience gets this far.
    return a.confidence >= base;
}

bool shouldRescueBrightHatPrediction (const SampleContentPredictionSummary& prediction,
                                      const SampleContentAnalysis& modelAnalysis, const SampleFeatures& features,
                                      float confidenceThreshold, float marginThreshold)
{
    if (! isHatOrCymbalContentType (prediction.type) || ! isBrightSustainedHatCandidate (features))
        return false;

    // The bars follow the model's thresholds but stop at fixed minimums. With thresholds 0.52 and
    // 0.08 they become c = 0.44, m = 0.12 and a = 0.40, so a lower confidence is accepted in
    // exchange for a clearer lead than the normal 0.08.
    const float c = juce::jmax (0.44f, confidenceThreshold - 0.18f);
    const float m = juce::jmax (0.12f, marginThreshold - 0.08f);
    const float a = juce::jmax (0.40f, c - 0.06f);
    return prediction.confidence >= c && prediction.margin >= m && modelAnalysis.confidence >= a;
}

bool shouldRescueLoopPrediction (const SampleContentPredictionSummary& prediction,
                                 const SampleContentAnalysis& modelAnalysis, const SampleFeatures& features,
                                 bool cue, float confidenceThreshold, float marginThreshold)
{
    if (prediction.type != T::Loop || ! isStrongLoopRescueCandidate (features, cue))
        return false;

    // With thresholds 0.52 and 0.08, c, m and a become 0.38, 0.04 and 0.34 without a cue, and
    // 0.32, 0.02 and 0.28 with one.
    const float c = cue ? juce::jmax (0.30f, confidenceThreshold - 0.20f) : juce::jmax (0.38f, confidenceThreshold - 0.14f);
    const float m = cue ? juce::jmax (0.02f, marginThreshold - 0.06f) : juce::jmax (0.04f, marginThreshold - 0.04f);
    const float a = cue ? juce::jmax (0.28f, c - 0.04f) : juce::jmax (0.34f, c - 0.04f);
    return prediction.confidence >= c && prediction.margin >= m && modelAnalysis.confidence >= a;
}

SampleContentAnalysis resolveSampleContentWithPrediction (const juce::String& fileName, const SampleFeatures& f,
                                                          const SampleContentPredictionSummary& prediction,
                                                          float confidenceThreshold, float marginThreshold)
{
    if (prediction.type == T::Unknown)
        return inferSampleContent (fileName, f);

    const auto modelAnalysis = makeModelSampleContentAnalysis (prediction.type, prediction.confidence, f);
    const bool cue = hasExplicitLoopCue (fileName);

    // The penalised confidence must pass as well as the raw one. A Loop predicted at 0.6 for a 0.4
    // s sample drops to 0.42 and misses a threshold of 0.52, so it goes on to the rescue steps.
    if (prediction.confidence >= confidenceThreshold && prediction.margin >= marginThreshold
        && modelAnalysis.confidence >= confidenceThreshold)
        return modelAnalysis;

    // Usually the raw prediction confidence, as modelAnalysis already has its penalty taken off.
    // The rescues below run makeModelSampleContentAnalysis again, so starting from the penalised
    // value would deduct twice.
    const float strongest = juce::jmax (prediction.confidence, modelAnalysis.confidence);

    if (shouldRescueBrightHatPrediction (prediction, modelAnalysis, f, confidenceThreshold, marginThreshold))
    {
        auto rescued = makeModelSampleContentAnalysis (refineBrightHatPrediction (prediction.type, f), strongest, f);
        rescued.confidence = juce::jmax (rescued.confidence, 0.46f);
        return rescued;
    }

    if (shouldRescueLoopPrediction (prediction, modelAnalysis, f, cue, confidenceThreshold, marginThreshold))
    {
        auto rescued = makeModelSampleContentAnalysis (T::Loop, strongest, f);
        // The floor matters when a penalty applies: a cued 0.5 s loop predicted at 0.5 falls to
        // 0.32 and is lifted to 0.40.
        rescued.confidence = juce::jmax (rescued.confidence, cue ? 0.40f : 0.36f);
        return rescued;
    }

    const auto withoutName = inferSampleContent ({}, f);
    const auto withName = fileName.isEmpty() ? withoutName : inferSampleContent (fileName, f);
    const bool trustA = shouldRescueHeuristicAnalysis (withoutName, f, false, false);
    // Without a name both analyses are the same, so the second one is not counted as separate
    // support.
    const bool trustB = fileName.isNotEmpty() && shouldRescueHeuristicAnalysis (withName, f, true, cue);

    if (! trustA && ! trustB)
    {
        // Neither side is convincing: the type is dropped, but the flags from modelAnalysis are
        // kept. Confidences of 0.45 and 0.35 give 0.74 * 0.35 = 0.259.
        auto unknown = modelAnalysis;
        unknown.contentType = T::Unknown;
        unknown.category = SampleCategory::Unknown;
        unknown.confidence = clamp01 (0.74f * juce::jmin (prediction.confidence, modelAnalysis.confidence));
        return unknown;
    }

    auto chosen = trustA ? withoutName : withName;

    if (trustA && trustB)
    {
        // When either analysis is a strong loop, the named one needs only a strong loop of its own
        // and any lead in confidence. Otherwise it must lead by more than 0.08, so that a keyword
        // bonus alone does not easily override the audio: 0.46 against 0.40 keeps the unnamed
        // result, 0.49 replaces it.
        const bool strongA = isStrongLoopRescueAnalysis (withoutName, f);
        const bool strongB = withName.contentType == T::Loop && withName.confidence >= (cue ? 0.26f : 0.30f)
                             && isStrongLoopRescueCandidate (f, cue);

        if (strongA || strongB)
            chosen = (strongB && withName.confidence > withoutName.confidence) ? withName : withoutName;
        else
            chosen = withName.confidence > withoutName.confidence + 0.08f ? withName : withoutName;
    }

    // A hat result gets the same length-based refinement as a classifier hat. Rebuilding the
    // analysis also brings category and flags into line with the refined type.
    if (isHatOrCymbalContentType (chosen.contentType))
        chosen = makeModelSampleContentAnalysis (refineBrightHatPrediction (chosen.contentType, f),
                                                 juce::jmax (chosen.confidence, modelAnalysis.confidence), f);

    return chosen;
}

// Each way in which the classifier can fail to give a usable type (none loaded, an invalid
// prediction, a label that maps to Unknown) ends in the same rule-based result, so callers need no
// separate error handling.
SampleContentAnalysis inferSampleContentWithClassifier (const SampleContentClassifierModel* classifier,
                                                        const juce::String& fileName, const SampleFeatures& features)
{
    if (classifier == nullptr || ! classifier->isLoaded())
        return inferSampleContent (fileName, features);

    const auto input = makeSampleContentModelInput (features);
    const auto prediction = classifier->classify (std::vector<float> (input.begin(), input.end()));
    const auto type = prediction.valid ? sampleContentTypeFromString (prediction.label) : T::Unknown;
    if (type == T::Unknown)
        return inferSampleContent (fileName, features);

    return resolveSampleContentWithPrediction (fileName, features, { type, prediction.confidence, prediction.margin },
                                               classifier->getConfidenceThreshold(), classifier->getMarginThreshold());
}

} // namespace tolvane
