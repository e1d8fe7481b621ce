/*
 * Chooses the four archetypes, low end, backbeat, hat and ornament, that later steer the mixing of
 * the decoded patterns. Each bank entry is scored by its distance from a target and its likeness
 * to the current groove and to recent ones of the same style. Then one of the best few is drawn at
 * random, with better scores more likely. The choices leave an index in the candidate and a
 * pointer in the builder, and the mixing needs those pointers, so chooseArchetypes has to run
 * before it.
 */
#include "generation/GrooveCandidates.h"
#include "generation/NeuralCandidateBuilder.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;

    // Carries the bank index through the sort, since the position in the vector is lost there.
    struct ScoredIndex
    {
        int index = 0;
        float score = 0.0f;
    };

    size_t at (int i) { return static_cast<size_t> (i); }
    // Doesn't clamp: an x outside 0 to 1 lands outside a to b.
    float jmap01 (float x, float a, float b) { return a + x * (b - a); }

    uint32_t weightMask (const StepArray& weights)
    {
        uint32_t mask = 0;
        for (int s = 0; s < numSteps; ++s)
            if (weights[at (s)] > 0.05f)
                mask |= 1u << s;
        return mask;
    }

    // From the fourth position on the last entry holds, so old grooves keep a small influence as
    // long as the caller's loop reaches them.
    float ageWeight (const std::array<float, 4>& table, int position)
    {
        return table[at (std::min (position, 3))];
    }

    // reuseAge weighs the reuse of the same bank entry, lowEndAge the likeness of the low-end
    // steps. Both fall with the distance from the newest signature.
    constexpr std::array<float, 4> reuseAge { 1.35f, 0.88f, 0.52f, 0.26f };
    constexpr std::array<float, 4> lowEndAge { 1.4f, 1.0f, 0.72f, 0.42f };
}

void NeuralCandidateBuilder::chooseArchetypes()
{
    const auto& lowBank = lowEndArchetypeBankFor (style);
    const auto& backbeatBank = backbeatArchetypeBankFor (style);
    const auto& hatBank = hatArchetypeBankFor (style);
    const auto& ornamentBank = ornamentArchetypeBankFor (style);

    // The four choices draw from one generator in this order. The scorers look up the bank by the
    // same style, so an index means the same entry there and here.
    candidate.lowEndArchetype = chooseArchetype (static_cast<int> (lowBank.size()), [this] (int i) { return scoreLowEndArchetype (i); });
    candidate.backbeatArchetype = chooseArchetype (static_cast<int> (backbeatBank.size()), [this] (int i) { return scoreBackbeatArchetype (i); });
    candidate.hatArchetype = chooseArchetype (static_cast<int> (hatBank.size()), [this] (int i) { return scoreHatArchetype (i); });
    candidate.ornamentArchetype = chooseArchetype (static_cast<int> (ornamentBank.size()), [this] (int i) { return scoreOrnamentArchetype (i); });

    // These point into the banks, so they hold only while the banks stay in place.
    lowEnd = &lowBank[at (candidate.lowEndArchetype)];
    backbeat = &backbeatBank[at (candidate.backbeatArchetype)];
    hat = &hatBank[at (candidate.hatArchetype)];
    ornament = &ornamentBank[at (candidate.ornamentArchetype)];
}

// count must be at least 1, because the pool has at least one entry and the best score is read
// without a test.
int NeuralCandidateBuilder::chooseArchetype (int count, const std::function<float (int)>& scoreFunction)
{
    std::vector<ScoredIndex> scored;
    scored.reserve (at (count));

    for (int i = 0; i < count; ++i)
    {
        // Up to 0.14 of noise lets entries with close scores change places from call to call,
        // while a clear lead survives.
        const auto score = scoreFunction (i);
        scored.push_back ({ i, score + 0.14f * random.nextFloat() });
    }

    // Equal scores keep their bank order.
    std::stable_sort (scored.begin(), scored.end(), [] (const ScoredIndex& a, const ScoredIndex& b) { return a.score > b.score; });

    const auto swingFeel = isFeel ({ F::Laidback, F::Swing });
    // With a variety of 0.4 the pool has 2 + 1 = 3 entries, or 4 for Laidback and Swing; a
    // variation stays at 2. The upper limit of at least 1 keeps the range valid, and a small bank
    // caps the pool.
    const auto variety = context.prepared.feelProfile.variety;
    const auto pool = juce::jlimit (1, std::max (1, count),
                                    varying ? 2 : 2 + (swingFeel ? 1 : 0) + juce::roundToInt (3.0f * variety));
    // A lower temperature favours the best entry more. With a variety of 0.4, no variation and no
    // swing feel it is 0.22 + 0.072 + 0.03 = 0.322, so an entry 0.322 behind the best weighs 0.37
    // against 1.
    const auto temperature = juce::jlimit (0.16f, 0.44f, 0.22f + 0.18f * variety + (varying ? -0.04f : 0.03f)
                                                             + (swingFeel ? 0.04f : 0.0f));

    std::vector<float> weights;
    weights.reserve (at (pool));
    auto total = 0.0f;

    for (int k = 0; k < pool; ++k)
    {
        // Measuring from the best score gives that entry a weight of 1 and the others at most 1,
        // so the exponential can't overflow and the total can't be zero.
        weights.push_back (std::exp ((scored[at (k)].score - scored.front().score) / temperature));
        total += weights.back();
    }

    // Picks a point along the summed weights and walks until it is used up. Rounding may leave a
    // small rest after the last entry, and then the best one is returned.
    auto r = random.nextFloat() * total;

    for (int k = 0; k < pool; ++k)
    {
        r -= weights[at (k)];
        if (r <= 0.0f)
            return scored[at (k)].index;
    }

    return scored.front().index;
}

// Walks back from the end of the list. Signatures of other styles add nothing but still advance
// the position, so they age the ones before them. A match at the very end with the same feel costs
// 1.35 x 1.15 = 1.55.
float NeuralCandidateBuilder::archetypeReusePenalty (Role role, int index) const
{
    auto penalty = 0.0f;
    const auto& recent = context.recentSignatures;
    auto position = 0;

    for (auto it = recent.rbegin(); it != recent.rend(); ++it, ++position)
    {
        if (! sameStyle (*it))
            continue;

        const auto used = role == Role::lowEnd ? it->lowEndArchetype
                        : role == Role::backbeat ? it->backbeatArchetype
                        : role == Role::hat ? it->hatArchetype : it->ornamentArchetype;

        if (used == index)
            penalty += ageWeight (reuseAge, position) * (sameFeel (*it) ? 1.15f : 1.0f);

        if (position >= 6)
            break;
    }

    return penalty;
}

float NeuralCandidateBuilder::scoreLowEndArchetype (int index) const
{
    const auto& a = lowEndArchetypeBankFor (style)[at (index)];
    const auto thumpMask = weightMask (a.thumpWeights), knockMask = weightMask (a.knockWeights);
    const auto d = context.density;
    const auto lowTarget = jmap01 (d, 0.90f, 1.10f);

    // Sums selected off-beat weights of both lanes. The fixed indices need at least 16 steps.
    const auto syncopation = a.thumpWeights[3] + a.thumpWeights[6] + a.thumpWeights[10] + a.thumpWeights[14]
                           + a.knockWeights[7] + a.knockWeights[11] + a.knockWeights[15];

    // One target per feel, in the order of generationFeelToChoiceIndex; a new or moved feel needs
    // its entry here, as the lookup is unchecked.
    constexpr std::array<float, 7> feelTargets { 0.28f, 0.20f, 0.32f, 0.38f, 0.44f, 0.48f, 0.26f };
    auto target = feelTargets[at (generationFeelToChoiceIndex (feel))];
    const auto hipHopOrUniversal = isHipHopFamily() || style == GS::Universal;
    const auto houseOrDisco = isStyle ({ GS::House, GS::Disco });

    if (hipHopOrUniversal && feel == F::Laidback) target += 0.05f;
    if (hipHopOrUniversal && feel == F::Swing)    target += 0.07f;
    if (houseOrDisco && isFeel ({ F::Laidback, F::Swing })) target += 0.06f;
    else if (houseOrDisco && feel == F::Rolling)           target += 0.10f;
    if (style == GS::Pop && feel == F::Swing)              target += 0.08f;
    if (style == GS::BoomBap && feel == F::Rolling)        target += 0.05f;

    // These are prices per unit of likeness. A variation pays much less for resembling the current
    // groove, so it may stay close to it, while the prices for recent grooves start out the same.
    auto currentThump = varying ? 0.6f : 2.6f, currentKnock = varying ? 0.4f : 1.6f;
    auto recentThump = 2.8f, recentKnock = 1.8f, reuse = 1.0f;

    if (style == GS::BoomBap && isFeel ({ F::Swing, F::Rolling }))
    {
        currentThump += 0.7f; currentKnock += 0.2f; recentThump += 0.9f; recentKnock += 0.3f; reuse = 1.12f;
    }
    else if (houseOrDisco && ! varying)
    {
        // This branch is closed to variations, so their low price for the current groove stands;
        // the BoomBap and Pop branches apply to them as well.
        currentThump += feel == F::Tight ? 0.5f : 1.0f;
        currentKnock += 0.2f;
        recentThump += feel == F::Laidback ? 1.8f : 1.2f;
        recentKnock += 0.4f;
        reuse = feel == F::Tight ? 1.1f : 1.28f;
    }
    else if (style == GS::Pop && feel == F::Swing)
    {
        currentThump += 0.7f; currentKnock += 0.1f; recentThump += 0.8f; recentKnock += 0.2f; reuse = 1.1f;
    }

    const auto thumpNow = maskSimilarity (thumpMask, context.currentThumpMask);
    const auto knockNow = maskSimilarity (knockMask, context.currentKnockMask);

    auto score = -1.2f * std::abs (a.weight - lowTarget) - currentThump * thumpNow - currentKnock * knockNow
               - 1.4f * std::abs (syncopation - target);

    // Comes on top of the prices above: BoomBap with Swing, outside a variation, pays 2.6 + 0.7 +
    // 0.8 = 4.1 for a fully matching thump mask.
    if (hipHopOrUniversal && isFeel ({ F::Laidback, F::Swing }))
        score -= thumpNow * (varying ? 0.4f : 0.8f) + knockNow * (varying ? 0.3f : 0.6f);

    auto position = 0;
    for (auto it = context.recentSignatures.rbegin(); it != context.recentSignatures.rend(); ++it, ++position)
    {
        if (! sameStyle (*it))
            continue;

        // Compares the steps themselves, so a different entry with the same rhythm is caught too,
        // which the reuse penalty by index would miss. A full thump match in the last signature
        // costs 2.8 x 1.4 = 3.92 at the basic price.
        score -= (maskSimilarity (thumpMask, it->thumpMask) * recentThump
                  + maskSimilarity (knockMask, it->knockMask) * recentKnock) * ageWeight (lowEndAge, position);

        if (position >= 5)
            break;
    }

    return score - reuse * archetypeReusePenalty (Role::lowEnd, index)
         + substyleLowEndArchetypeScore (a, context.prepared.fingerprint);
}

float NeuralCandidateBuilder::scoreBackbeatArchetype (int index) const
{
    const auto& b = backbeatArchetypeBankFor (style)[at (index)];
    auto ghostSum = 0.0f;
    for (auto g : b.ghostWeights)
        ghostSum += g;

    // Humanize asks for more ghost weight. For the hip-hop family at 0.5 the target is 0.31, so a
    // sum of 0.11 costs 2.2 x 0.2 = 0.44.
    const auto h = context.humanize;
    auto score = isHipHopFamily() ? -2.2f * std::abs (ghostSum - jmap01 (h, 0.16f, 0.46f))
                                  : -1.4f * std::abs (ghostSum - jmap01 (h, 0.06f, 0.20f));

    // Both lanes are joined into one mask, so moving a hit between them doesn't count as a change.
    score -= maskSimilarity (weightMask (b.primaryWeights) | weightMask (b.secondaryWeights), context.currentBackbeatMask)
           * (varying ? 0.4f : 1.2f);

    return score - archetypeReusePenalty (Role::backbeat, index)
         + substyleBackbeatArchetypeScore (b, context.prepared.fingerprint);
}

float NeuralCandidateBuilder::scoreHatArchetype (int index) const
{
    const auto& a = hatArchetypeBankFor (style)[at (index)];
    // At a density of 0.5 the target is 1.00 for Trap and 0.94 for the other styles.
    const auto target = jmap01 (context.density, 0.82f, style == GS::Trap ? 1.18f : 1.06f);

    return -1.6f * std::abs (a.weight - target)
         - maskSimilarity (weightMask (a.tickWeights) | weightMask (a.sparkWeights), context.currentHatMask)
               * (varying ? 0.2f : 0.8f)
         - archetypeReusePenalty (Role::hat, index) + substyleHatArchetypeScore (a, context.prepared.fingerprint);
}

float NeuralCandidateBuilder::scoreOrnamentArchetype (int index) const
{
    const auto& o = ornamentArchetypeBankFor (style)[at (index)];
    const auto amount = context.prepared.feelProfile.ornamentAmount;
    // The ornament amount shifts the target by up to 6 percent within its mapped range: 0.03 is
    // the middle and gives a factor of 1.0. Nothing clamps it beyond that range.
    const auto target = jmap01 (context.density, 0.88f, 1.10f) * juce::jmap (amount, -0.04f, 0.10f, 0.94f, 1.06f);

    return -1.4f * std::abs (o.weight - target)
         - maskSimilarity (weightMask (o.glitchWeights) | weightMask (o.textureWeights), context.currentOrnamentMask)
               * (varying ? 0.2f : 0.7f)
         - archetypeReusePenalty (Role::ornament, index)
         + substyleOrnamentArchetypeScore (o, context.prepared.fingerprint);
}

} // namespace tolvane
