/*
 * Learns one average sample per content type from the points already labelled with enough
 * confidence, then uses those averages to relabel doubtful points. Building folds each accepted
 * point into the entry of its own label as a running weighted mean; matching scores a point
 * against the valid entries and takes the best one if it clears the score, margin and gain tests.
 * The refine pass runs the two in turn over the whole library. A bank must be reset before points
 * are folded in, because matching copies the type stored in an entry into the point.
 */
#include "library/SampleContentPrototypes.h"

#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleMapLayout.h"

#include <cmath>

namespace tolvane
{

namespace
{
    using T = SampleContentType;

    // The prototype means in the order they are folded: the nine features, then the embedding.
    template <typename Visit>
    void forEachMean (SampleContentPrototype& prototype, const SamplePoint& point, Visit&& visit)
    {
        // Duration is the one value normalised on its way in; scoring normalises the point's
        // duration the same way, so both sides share a scale.
        const auto& f = point.features;
        visit (prototype.durationNorm, normalizedDuration (f.duration));
        visit (prototype.lowRatio, f.low);
        visit (prototype.midRatio, f.mid);
        visit (prototype.highRatio, f.high);
        visit (prototype.transient, f.transient);
        visit (prototype.tailEnergyRatio, f.tail);
        visit (prototype.harmonicity, f.harmonicity);
        visit (prototype.subRatio, f.sub);
        visit (prototype.onsetDensity, f.onsets);
        for (size_t i = 0; i < prototype.embed.size(); ++i)
            visit (prototype.embed[i], f.embed[i]);
    }

    bool isOneOf (T type, std::initializer_list<T> types) noexcept
    {
        for (const auto candidate : types)
            if (candidate == type)
                return true;
        return false;
    }
}

// A single seed needs a weight of 0.94. The weight starts as the confidence squared, so a lone
// seed at 0.97 passes (0.941) and one at 0.96 does not (0.922).
bool isSampleContentPrototypeValid (const SampleContentPrototype& p) noexcept
{
    return p.weightSum > 0.000001f && (p.seedCount >= 2 || p.weightSum >= 0.94f);
}

void resetSampleContentPrototypeBank (SampleContentPrototypeBank& bank)
{
    for (size_t i = 0; i < bank.size(); ++i)
    {
        // Clearing first drops the old means, sums and seed count; the slot's position then
        // becomes its type.
        bank[i] = {};
        bank[i].type = static_cast<T> (i);
    }
}

SampleContentPrototypeBank makeResetSampleContentPrototypeBank()
{
    SampleContentPrototypeBank bank;
    resetSampleContentPrototypeBank (bank);
    return bank;
}

float sampleContentSeedWeight (const SamplePoint& point)
{
    const auto type = point.contentType;
    // A label that the point's own loop flag or length contradicts teaches nothing, however
    // confident it is.
    if (type == T::Unknown || point.confidence < 0.57f || (isLoopLikeContentType (type) && ! point.loop)
        || (type == T::Ambience && point.features.duration < 0.45f))
        return 0.0f;

    // Squaring widens the gap between sure and doubtful teachers: 0.9 weighs 0.81, but 0.6 only
    // 0.36.
    float w = point.confidence * point.confidence;
    if (point.category == SampleCategory::Unknown)
        w *= 0.94f;
    if (point.loop && ! isLoopLikeContentType (type))
        w *= 0.82f;
    return w;
}

void addPointToSampleContentPrototypeBank (SampleContentPrototypeBank& bank, const SamplePoint& point)
{
    const float w = sampleContentSeedWeight (point);
    // The negated comparison also turns away a NaN weight, which would otherwise spoil the means
    // for good.
    if (! (w > 0.0f))
        return;

    auto& entry = bank[static_cast<size_t> (sampleContentTypeIndex (point.contentType))];
    const float newSum = entry.weightSum + w;
    if (! (newSum > 0.000001f))
        return;

    // The first seed has rate 1 and simply sets the means. Later ones pull by their share: with a
    // sum of 0.81 and a mean of 0.2, a weight of 0.36 and value 0.5 give rate 0.308 and mean
    // 0.292.
    const float rate = w / newSum;
    ++entry.seedCount;
    entry.weightSum = newSum;
    forEachMean (entry, point, [rate] (float& mean, float value) { mean += (value - mean) * rate; });
    entry.valid = isSampleContentPrototypeValid (entry);
}

SampleContentPrototypeBank buildSampleContentPrototypeBank (const std::vector<SamplePoint>& points)
{
    auto bank = makeResetSampleContentPrototypeBank();
    for (const auto& point : points)
        addPointToSampleContentPrototypeBank (bank, point);
    return bank;
}

float sampleContentPrototypeScore (const SamplePoint& point, const SampleContentPrototype& p)
{
    if (! p.valid)
        return 0.0f;

    const auto& f = point.features;
    float embedDistance = 0.0f;
    for (size_t i = 0; i < p.embed.size(); ++i)
        embedDistance += (f.embed[i] - p.embed[i]) * (f.embed[i] - p.embed[i]);
    // A squared distance of 1.0 gives a root of 0.25 and a similarity of 0.5375; from a root of
    // about 0.54 the similarity is 0.
    const float embedSimilarity = 1.0f - clamp01 (1.85f * std::sqrt (embedDistance / 16.0f));

    const float d = normalizedDuration (f.duration);
    const auto sq = [] (float v) { return v * v; };
    const float featureDistance = 1.1f * sq (f.low - p.lowRatio) + 0.82f * sq (f.mid - p.midRatio)
                                  + 1.05f * sq (f.high - p.highRatio) + 0.9f * sq (f.transient - p.transient)
                                  + 0.88f * sq (f.tail - p.tailEnergyRatio) + 0.84f * sq (f.harmonicity - p.harmonicity)
                                  + 0.96f * sq (f.sub - p.subRatio) + 0.76f * sq (f.onsets - p.onsetDensity)
                                  + 0.72f * sq (d - p.durationNorm);
    // If only the low ratio differs, by 0.4, the distance is 0.176 and the similarity about 0.505.
    const float featureSimilarity = 1.0f - clamp01 (1.18f * std::sqrt (featureDistance));

    float score = 0.74f * embedSimilarity + 0.26f * featureSimilarity;

    const auto type = p.type;
    // Penalties for flags that contradict the type add up: a percussive type that is not loop-like
    // loses 0.14 against a looping point.
    if (! isLoopLikeContentType (type) && point.loop)
        score -= 0.08f;
    if (isLoopLikeContentType (type) && ! point.loop && f.duration < 0.9f)
        score -= 0.2f;
    if (isPitchedContentType (type) && ! point.pitched)
        score -= 0.08f;
    if (isPercussiveContentType (type) && point.loop)
        score -= 0.06f;

    if (type == T::Kick)
        score += 0.06f * f.sub - 0.04f * f.high;
    else if (isOneOf (type, { T::ClosedHat, T::OpenHat, T::Shaker, T::Tambourine, T::Cymbal }))
        score += 0.05f * f.high - 0.05f * f.low;
    else if (type == T::Bass808 || type == T::TonalBass)
        score += 0.06f * f.sub + 0.02f * f.harmonicity;
    else if (type == T::Loop)
        score += 0.05f * d + 0.03f * f.onsets;

    // The current label gets a small advantage, and a type that shares only the category gets half
    // of it.
    if (point.contentType == type)
        score += 0.04f;
    else if (point.category != SampleCategory::Unknown && point.category == legacySampleCategoryForContentType (type))
        score += 0.02f;

    return clamp01 (score);
}

bool applySampleContentPrototypeBank (SamplePoint& point, const SampleContentPrototypeBank& bank,
                                      float minimumScore, float minimumMargin, float minimumGain)
{
    // With one valid prototype the second score stays 0, so the margin is the best score itself.
    float best = 0.0f, second = 0.0f;
    auto bestType = T::Unknown;

    for (const auto& prototype : bank)
    {
        if (! prototype.valid)
            continue;

        const float score = sampleContentPrototypeScore (point, prototype);
        if (score > best)
        {
            second = best;
            best = score;
            bestType = prototype.type;
        }
        else if (score > second)
        {
            // An exact tie lands here, which makes the margin 0 and keeps the first type as the
            // best.
            second = score;
        }
    }

    if (! (best > 0.0f) || best < minimumScore || best - second < minimumMargin)
        return false;

    // A point at 0.74 or above changes its label only for the full gain: at 0.80 with a gain of
    // 0.10 the best score must reach 0.90. Weaker points need no gain.
    const bool weak = point.contentType == T::Unknown || point.confidence < 0.74f;
    if (bestType != point.contentType && ! weak && point.confidence + minimumGain > best)
        return false;
    if (bestType == point.contentType && point.confidence + 0.02f >= best)
        return false;

    point.contentType = bestType;
    // A best score of 0.90 gives 0.864, just above the 0.86 at which the refine pass leaves a
    // labelled point alone.
    point.confidence = clamp01 (juce::jmax (point.confidence, 0.96f * best));
    point.category = legacySampleCategoryForContentType (bestType);
    point.loop = point.loop || isLoopLikeContentType (bestType);
    point.pitched = point.pitched || isPitchedContentType (bestType);
    // This reads the loop flag updated just above, so the order matters.
    point.percussive = isPercussiveContentType (bestType) && ! point.loop;
    return true;
}

void refineSampleContentPoints (std::vector<SamplePoint>& points)
{
    if (points.size() < 12)
        return;

    for (int pass = 0; pass < 2; ++pass)
    {
        // The bank stays fixed during the pass, so the order of the points does not affect the
        // result; the second pass learns from the new labels.
        const auto bank = buildSampleContentPrototypeBank (points);
        bool changed = false;

        for (auto& point : points)
        {
            if (point.contentType != T::Unknown && point.confidence >= 0.86f)
                continue;

            if (applySampleContentPrototypeBank (point, bank, 0.60f, 0.035f, 0.10f))
            {
                point.colour = colourForCategory (point.category);
                const auto position = computeSampleMapPosition (point.category, point.getFeatures(), point.path);
                point.x = position.x;
                point.y = position.y;
                changed = true;
            }
        }

        // Without a change the next bank would be identical, so another pass could do nothing.
        if (! changed)
            return;
    }
}

} // namespace tolvane
