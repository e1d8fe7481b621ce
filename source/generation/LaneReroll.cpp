// Re-rolling one lane of the edit slot from an archetype of its role, on the calling (message) thread.
#include "core/PluginProcessor.h"
#include "generation/ArchetypeBanks.h"
#include "engine/StepTiming.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

using namespace tolvane;

namespace
{
struct RerollLaneShape
{
    StepArray weights {};
    float timingBias = 0.0f, gain = 1.0f, velocityScale = 1.0f, threshold = 0.06f;
    int minHits = 1, maxHits = 4;
};

uint32_t stepMask (const StepArray& values, float threshold) noexcept
{
    uint32_t mask = 0;
    for (int step = 0; step < numSteps; ++step)
        if (values[(size_t) step] > threshold)
            mask |= 1u << step;
    return mask;
}

float maskSimilarity (uint32_t a, uint32_t b) noexcept
{
    const auto both = __builtin_popcount (a & b), either = __builtin_popcount (a | b);
    return either == 0 ? 0.0f : (float) both / (float) either;
}

// Draws up to max(6, 2 x count) entries and keeps the one least like the current mask; stops early
// at one within the limit.
template <typename MaskOf>
int pickDissimilarArchetype (juce::Random& random, int count, MaskOf maskOf, uint32_t current, float limit)
{
    float bestSimilarity = std::numeric_limits<float>::max();
    int best = 0;
    for (int attempt = 0; attempt < juce::jmax (6, 2 * count); ++attempt)
    {
        const int i = random.nextInt (count);
        const float similarity = maskSimilarity (maskOf (i), current);
        if (similarity < bestSimilarity || (std::abs (similarity - bestSimilarity) < 0.0001f && random.nextBool()))
        {
            best = i;
            bestSimilarity = similarity;
        }
        if (similarity <= limit)
            return i;
    }
    return best;
}

RerollLaneShape rerollShapeFor (int lane, GenerationStyle style, juce::Random& random, uint32_t current)
{
    RerollLaneShape shape;
    const float threshold = lane < 4 ? 0.06f : 0.05f;
    if (lane <= 1)
    {
        const auto& bank = lowEndArchetypeBankFor (style);
        const auto& entry = bank[(size_t) pickDissimilarArchetype (random, (int) bank.size(), [&] (int i) {
            return stepMask (lane == 0 ? bank[(size_t) i].thumpWeights : bank[(size_t) i].knockWeights, threshold);
        }, current, lane == 0 ? 0.54f : 0.64f)];
        shape.weights = lane == 0 ? entry.thumpWeights : entry.knockWeights;
        shape.timingBias = lane == 0 ? entry.thumpTiming : entry.knockTiming;
        shape.gain = entry.weight * (lane == 0 ? 1.18f : 0.9f);
        shape.velocityScale = lane == 0 ? 1.06f : 0.84f;
        shape.threshold = lane == 0 ? 0.06f : 0.09f;
        shape.minHits = lane == 0 ? 2 : 1;
        shape.maxHits = lane == 0 ? 5 : 4;
    }
    else if (lane <= 3)
    {
        const auto& bank = backbeatArchetypeBankFor (style);
        const auto& entry = bank[(size_t) pickDissimilarArchetype (random, (int) bank.size(), [&] (int i) {
            return stepMask (lane == 2 ? bank[(size_t) i].primaryWeights : bank[(size_t) i].secondaryWeights, threshold);
        }, current, lane == 2 ? 0.52f : 0.60f)];
        shape.weights = lane == 2 ? entry.primaryWeights : entry.secondaryWeights;
        shape.timingBias = lane == 2 ? entry.primaryTiming : entry.secondaryTiming;
        shape.gain = lane == 2 ? 1.1f : 0.72f;
        shape.velocityScale = lane == 2 ? 0.98f : 0.82f;
        shape.threshold = 0.07f;
        shape.maxHits = lane == 2 ? 4 : 3;
    }
    else if (lane <= 5)
    {
        const auto& bank = hatArchetypeBankFor (style);
        const auto& entry = bank[(size_t) pickDissimilarArchetype (random, (int) bank.size(), [&] (int i) {
            return stepMask (lane == 4 ? bank[(size_t) i].tickWeights : bank[(size_t) i].sparkWeights, threshold);
        }, current, lane == 4 ? 0.72f : 0.60f)];
        shape.weights = lane == 4 ? entry.tickWeights : entry.sparkWeights;
        shape.timingBias = lane == 4 ? entry.tickTiming : entry.sparkTiming;
        shape.gain = entry.weight * (lane == 4 ? 1.04f : 0.7f);
        shape.velocityScale = lane == 4 ? 0.74f : 0.84f;
        shape.threshold = lane == 4 ? 0.05f : 0.08f;
        shape.minHits = lane == 4 ? 4 : 1;
        shape.maxHits = lane == 4 ? 10 : 4;
    }
    else
    {
        const auto& bank = ornamentArchetypeBankFor (style);
        const auto& entry = bank[(size_t) pickDissimilarArchetype (random, (int) bank.size(), [&] (int i) {
            return stepMask (lane == 6 ? bank[(size_t) i].glitchWeights : bank[(size_t) i].textureWeights, threshold);
        }, current, 0.58f)];
        shape.weights = lane == 6 ? entry.glitchWeights : entry.textureWeights;
        shape.timingBias = entry.timing;
        shape.gain = entry.weight * (lane == 6 ? 0.82f : 0.66f);
        shape.velocityScale = lane == 6 ? 0.70f : 0.62f;
        shape.threshold = 0.08f;
        shape.maxHits = lane == 6 ? 4 : 3;
    }
    return shape;
}
} // namespace

bool TolvaneAudioProcessor::rerollLanePattern (DrumBank bank, int lane)
{
    if (! isValidLane (lane) || isGrooveGenerationPending() || isLanePatternLocked (bank, lane))
        return false;

    const int slot = juce::jlimit (0, numPatternSlots - 1, getActivePatternSlot());
    const auto grid = getPatternStepGrid (bank, slot);
    juce::Random random ((juce::int64) nextSharedRandomInt());

    auto tempo = getDisplayTempo();
    if (! std::isfinite (tempo) || tempo <= 1.0)
        tempo = 120.0;
    const auto prepared = prepareGenerationState (getGenerationMode(), getGenerationStyle(), getGenerationSubstyle(),
                                                  getGenerationMorphStyle(), getGenerationMorphSubstyle(),
                                                  getGenerationFeel(), getGenerationRhythmMode(),
                                                  getGenerationMorphBlend(), juce::jlimit (64.0, 172.0, tempo), random);

    StepArray currentVelocity {}, currentTiming {};
    for (int step = 0; step < numSteps; ++step)
    {
        currentVelocity[(size_t) step] = getStepVelocity (bank, slot, lane, step);
        currentTiming[(size_t) step] = getStepTimingOffset (bank, slot, lane, step);
    }

    const auto shape = rerollShapeFor (lane, prepared.style, random, stepMask (currentVelocity, 0.001f));
    const auto isGridStep = [grid] (int step) {
        return logicalGridStepToStorageStep (grid, storageStepToLogicalGridStep (grid, step)) == step;
    };

    StepArray candidateVelocity {}, candidateTiming {}, priority {}, velocity {}, timing {};
    for (int step = 0; step < numSteps; ++step)
    {
        const float weight = shape.weights[(size_t) step];
        if (! isGridStep (step) || weight <= shape.threshold)
            continue;
        const float probability = juce::jlimit (0.0f, 1.0f, weight * shape.gain * 4.0f);
        candidateVelocity[(size_t) step] = juce::jlimit (0.16f, 0.98f, (2.4f * weight + 0.18f) * shape.velocityScale);
        candidateTiming[(size_t) step] = juce::jlimit (-0.24f, 0.24f, shape.timingBias);
        priority[(size_t) step] = probability * (0.36f + weight);
        if (random.nextFloat() <= probability)
        {
            velocity[(size_t) step] = candidateVelocity[(size_t) step];
            timing[(size_t) step] = candidateTiming[(size_t) step];
        }
    }

    std::vector<int> order (numSteps);
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(), [&] (int a, int b) { return priority[(size_t) a] > priority[(size_t) b]; });
    auto hits = [&] { return (int) std::count_if (velocity.begin(), velocity.end(), [] (float v) { return v > 0.001f; }); };
    int count = hits();
    for (const int step : order)
    {
        if (count >= shape.minHits || priority[(size_t) step] <= 0.0f)
            break;
        if (velocity[(size_t) step] <= 0.001f)
        {
            velocity[(size_t) step] = candidateVelocity[(size_t) step];
            timing[(size_t) step] = candidateTiming[(size_t) step];
            ++count;
        }
    }
    for (auto it = order.rbegin(); it != order.rend() && count > shape.maxHits; ++it)
    {
        if (velocity[(size_t) *it] > 0.001f)
        {
            velocity[(size_t) *it] = 0.0f;
            timing[(size_t) *it] = 0.0f;
            --count;
        }
    }

    bool changed = false;
    for (int step = 0; step < numSteps; ++step)
        changed = changed || std::abs (velocity[(size_t) step] - currentVelocity[(size_t) step]) > 0.0001f
                  || std::abs (timing[(size_t) step] - currentTiming[(size_t) step]) > 0.0001f;
    if (! changed)
        return false;

    for (int step = 0; step < numSteps; ++step)
    {
        setStepVelocity (bank, slot, lane, step, velocity[(size_t) step]);
        setStepTimingOffset (bank, slot, lane, step, timing[(size_t) step]);
    }
    return true;
}
