/*
 * Edits the candidate in place in two stages: one trims and fills lanes to the hit range of the
 * style, the other moves thump and knock hits away from the current and recent grooves. Both
 * choose a step by scoring the whole pattern through bestStep, mixing decoded probabilities,
 * archetype weights and bonuses for style and feel. Scores depend on the hits already present, so
 * the order of edits matters. The novelty stage also draws from the shared random generator, and
 * adding, dropping or reordering a draw changes the outcome for a given seed.
 */
#include "generation/GrooveCandidates.h"
#include "generation/NeuralCandidateBuilder.h"

#include <algorithm>

namespace tolvane
{
namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;

    // A negative step would turn into a huge index, so callers test the result of bestStep for -1
    // before they get here.
    size_t at (int i) { return static_cast<size_t> (i); }

    // Both ends are inclusive: trimming stops at maxHits and filling stops at minHits.
    struct LaneHitTarget
    {
        int32_t minHits = 0, maxHits = 0;
    };

    using LaneHitTargets = std::array<LaneHitTarget, numLanes>;

    // The reference stays valid for the whole program because the tables are function statics,
    // built once. Styles without a table of their own share the last one.
    const LaneHitTargets& laneHitTargetsFor (GenerationStyle style)
    {
        // Pairs run in Lane order, so House asks for 4 to 6 thump hits, 2 to 4 slap hits and 6 to
        // 9 tick hits.
        static const LaneHitTargets house { { { 4, 6 }, { 0, 1 }, { 0, 1 }, { 2, 4 }, { 6, 9 }, { 1, 2 }, { 1, 2 }, { 0, 1 } } };
        static const LaneHitTargets disco { { { 4, 6 }, { 0, 2 }, { 0, 1 }, { 2, 4 }, { 6, 9 }, { 2, 4 }, { 1, 3 }, { 0, 1 } } };
        static const LaneHitTargets trap { { { 3, 6 }, { 1, 2 }, { 2, 4 }, { 0, 1 }, { 8, 11 }, { 1, 3 }, { 0, 2 }, { 0, 1 } } };
        static const LaneHitTargets boomBap { { { 2, 4 }, { 0, 2 }, { 2, 4 }, { 0, 1 }, { 3, 6 }, { 0, 1 }, { 0, 2 }, { 0, 2 } } };
        static const LaneHitTargets hipHop { { { 2, 5 }, { 0, 2 }, { 2, 4 }, { 0, 1 }, { 4, 7 }, { 0, 1 }, { 0, 2 }, { 0, 2 } } };
        static const LaneHitTargets minimal { { { 2, 4 }, { 0, 2 }, { 1, 3 }, { 0, 1 }, { 3, 6 }, { 0, 1 }, { 0, 1 }, { 0, 1 } } };
        static const LaneHitTargets pop { { { 3, 5 }, { 0, 2 }, { 1, 3 }, { 2, 4 }, { 5, 8 }, { 1, 2 }, { 1, 2 }, { 0, 1 } } };
        static const LaneHitTargets other { { { 2, 5 }, { 0, 2 }, { 2, 4 }, { 1, 3 }, { 4, 7 }, { 0, 2 }, { 0, 2 }, { 0, 2 } } };

        switch (style)
        {
            case GS::House:         return house;
            case GS::Disco:         return disco;
            case GS::Trap:          return trap;
            case GS::BoomBap:       return boomBap;
            case GS::HipHop:        return hipHop;
            case GS::MinimalHipHop: return minimal;
            case GS::Pop:           return pop;
            case GS::Universal: case GS::Funk: case GS::Rock: case GS::Jazz: case GS::Blues: case GS::Latin:
            case GS::Afro: case GS::Reggae: case GS::World:
            default:                return other;
        }
    }

    bool onSteps (int step, std::initializer_list<int> steps)
    {
        return std::find (steps.begin(), steps.end(), step) != steps.end();
    }

    // Step 0 is the lowest bit, so hits on 0, 4, 8 and 12 give the mask 0x1111.
    constexpr uint32_t stepBit (int step) { return 1u << step; }
}

// Returns the highest-scoring step, or -1 when no score is above -1. A score function can
// therefore rule a step out by returning -1, and a penalty that pushes a score to -1 or lower has
// the same effect. Ties go to the earliest step, because only a strictly greater score replaces
// the best so far.
int NeuralCandidateBuilder::bestStep (const std::function<float (int)>& score) const
{
    auto bestIndex = -1;
    auto bestScore = -1.0f;

    for (int s = 0; s < numSteps; ++s)
    {
        const auto value = score (s);
        if (value > bestScore)
        {
            bestScore = value;
            bestIndex = s;
        }
    }

    return bestIndex;
}

//============================================================================== hit-count targets
bool NeuralCandidateBuilder::isProtectedStep (int lane, int step) const
{
    // Keeps the four-on-the-floor of House and Disco whole, whatever the velocity of its hits.
    if (lane == thump && step % 4 == 0 && isStyle ({ GS::House, GS::Disco }))
        return true;

    if (step != backbeatStep && step != 12)
        return false;

    // Strike and slap are judged together by the louder of the two, so a slap at 0.30 on step 12
    // is kept when the strike there is at 0.80. The primary lane is protected on these steps at
    // any velocity.
    return lane == primaryLane
        || ((lane == strike || lane == slap) && std::max (velocityAt (strike, step), velocityAt (slap, step)) > 0.76f);
}

// Clears the quietest removable hit until the lane fits, taking the earliest one when velocities
// are equal. The limit gives way to protected hits: the lane may stay above maxHits once nothing
// removable is left.
void NeuralCandidateBuilder::trimLaneToMax (int lane, int maxHits)
{
    while (countLaneHits (lane) > maxHits)
    {
        auto quietest = -1;

        for (int s = 0; s < numSteps; ++s)
        {
            // Sparks on steps 2, 6, 10 and 14 are exempt here, so a House groove with sparks on 2,
            // 6 and 10 keeps all three although its maximum is 2.
            if (! hasHit (lane, s) || isProtectedStep (lane, s) || (lane == spark && s % 4 == 2))
                continue;
            if (quietest < 0 || velocityAt (lane, s) < velocityAt (lane, quietest))
                quietest = s;
        }

        if (quietest < 0)
            return;

        clearCandidateStep (lane, quietest);
    }
}

// Rates an empty step for an extra hit. The result -1 excludes a step: thump and strike are not
// filled this way, and tick and spark never share a step through filling.
float NeuralCandidateBuilder::laneFillScore (int lane, int step) const
{
    if (lane == thump || lane == strike || hasHit (lane, step)
        || (lane == tick && hasHit (spark, step)) || (lane == spark && hasHit (tick, step)))
        return -1.0f;

    const auto si = at (step);
    // The decodes are read at shifted steps so that a fill lines up with the shifted material,
    // while archetype weights and the step bonuses use the plain step.
    const auto s1 = wrapStep (step, lowShift), s2 = wrapStep (step, hatShift), s3 = wrapStep (step, ornamentShift);
    auto hit = [this] (int d, int l, int s) { return decodes[at (d)].hitProbability[at (l)][at (s)]; };
    const auto popLike = isStyle ({ GS::House, GS::Disco, GS::Pop });
    const auto& shared = ornament->sharedWeights;

    switch (lane)
    {
        case knock:
        {
            auto score = 0.56f * hit (1, knock, s1) + 0.34f * hit (1, thump, s1) + 0.72f * lowEnd->knockWeights[si];
            // Offbeat steps are favoured and quarters discouraged, above all under a thump. Step 4
            // with a thump loses 0.12 + 0.26 = 0.38, while step 6 in Pop with Rolling gains 0.18 +
            // 0.14 = 0.32.
            if (onSteps (step, { 3, 6, 10, 14 }))                                      score += 0.18f;
            if (style == GS::Pop && feel == F::Rolling && onSteps (step, { 6, 10, 14 })) score += 0.14f;
            if (step % 4 == 0)                                                         score -= 0.12f;
            if (hasHit (thump, step))                                                  score -= 0.26f;
            return score;
        }
        case slap:
        {
            // Slap takes the primary weights when it carries the backbeat itself, and the
            // secondary weights when it only supports another lane.
            const auto& own = slap == primaryLane ? backbeat->primaryWeights : backbeat->secondaryWeights;
            const auto backbeatPosition = step == backbeatStep || step == 12;
            auto score = 0.52f * hit (1, slap, step) + 0.22f * hit (1, strike, step) + 0.16f * hit (0, slap, step)
                       + 0.82f * own[si] + 0.18f * backbeat->ghostWeights[si];
            // In House, Disco and Pop the backbeat bonus adds up to 0.28 + 0.16 = 0.44, and other
            // steps lose 0.12. Pop with Rolling lifts steps 11 and 15 back to -0.12 + 0.14 = 0.02,
            // so they can win on their weights.
            score += backbeatPosition ? 0.28f : -0.10f;
            if (popLike)
                score += backbeatPosition ? 0.16f : -0.02f;
            if (style == GS::Pop && feel == F::Rolling)
                score += onSteps (step, { 11, 15 }) ? 0.14f : -0.02f;
            return score;
        }
        case tick:
        {
            auto score = 0.54f * hit (1, tick, s2) + 0.20f * hit (2, tick, s3) + 0.84f * hat->tickWeights[si]
                       + 0.36f * hat->extraWeights[si];
            // Even steps gain in every style, but odd steps lose only in Trap.
            if (step % 2 == 0)                      score += 0.16f;
            else if (style == GS::Trap)             score -= 0.12f;
            return score;
        }
        case spark:
        {
            auto score = 0.62f * hit (1, spark, s2) + 0.24f * hit (2, spark, s3) + 0.92f * hat->sparkWeights[si]
                       + 0.20f * shared[si];
            score += (step % 4 == 2 || step == 14) ? 0.20f : -0.14f;
            // Matches steps 6 and 14, which then gain 0.30 in total.
            if (popLike && step % 8 == 6)
                score += 0.10f;
            return score;
        }
        case glitch:
        case texture:
        {
            const auto partner = lane == glitch ? texture : glitch;
            const auto& own = lane == glitch ? ornament->glitchWeights : ornament->textureWeights;
            auto score = 0.48f * hit (1, lane, s3) + 0.30f * hit (2, lane, s3) + 0.12f * hit (2, partner, s2)
                       + 0.88f * own[si] + 0.30f * shared[si];
            // Ornaments are steered to the last step of a beat and to the final beat. Step 15
            // meets both conditions but gains 0.16 once, plus 0.08 in House, Disco and Pop.
            if (step % 4 == 3 || step >= 12)
                score += 0.16f;
            // A loud low-end or backbeat hit on the step counts against an ornament, so ornaments
            // tend towards the gaps.
            if (std::max (velocityAt (thump, step), velocityAt (knock, step)) > 0.82f
                || std::max (velocityAt (strike, step), velocityAt (slap, step)) > 0.68f)
                score -= 0.22f;
            if (popLike && step % 4 == 3)
                score += 0.08f;
            return score;
        }
        default:
            return -1.0f;
    }
}

// Velocity is a fixed base plus shares of the decoded velocity and the archetype weight, so a fill
// keeps a floor even where the decoder is quiet. For knock, a decoded velocity of 0.5 and a weight
// of 0.5 give 0.46 + 0.12 + 0.06 = 0.64. Timing scales the decoded offset down and adds the
// archetype's own.
void NeuralCandidateBuilder::addFillHit (int lane, int step)
{
    const auto si = at (step);
    const auto s1 = at (wrapStep (step, lowShift)), s2 = at (wrapStep (step, hatShift)), s3 = at (wrapStep (step, ornamentShift));
    const auto& d1 = decodes[1];
    const auto& d2 = decodes[2];
    const auto l = at (lane);

    switch (lane)
    {
        case knock:
            writeCandidateStep (lane, step, 0.46f + 0.24f * d1.velocity[l][s1] + 0.12f * lowEnd->knockWeights[si],
                                0.72f * d1.timingOffset[l][s1] + lowEnd->knockTiming);
            break;
        case slap:
        {
            const auto primary = slap == primaryLane;
            const auto& own = primary ? backbeat->primaryWeights : backbeat->secondaryWeights;
            // Slap reads the decode at the plain step, as its score does, so the backbeat does not
            // move with the low-end or hat shift.
            writeCandidateStep (lane, step, 0.54f + 0.18f * d1.velocity[l][si] + 0.10f * own[si],
                                0.48f * d1.timingOffset[l][si] + 0.01f
                                    + (primary ? backbeat->primaryTiming : backbeat->secondaryTiming));
            break;
        }
        case tick:
            writeCandidateStep (lane, step, 0.30f + 0.18f * d1.velocity[l][s2] + 0.08f * hat->tickWeights[si],
                                0.68f * d1.timingOffset[l][s2] + hat->tickTiming);
            break;
        case spark:
            writeCandidateStep (lane, step, 0.42f + 0.18f * d1.velocity[l][s2] + 0.08f * hat->sparkWeights[si],
                                0.60f * d1.timingOffset[l][s2] + 0.01f + hat->sparkTiming);
            break;
        case glitch:
        case texture:
        {
            const auto& own = lane == glitch ? ornament->glitchWeights : ornament->textureWeights;
            // Ornaments draw on the third decode instead of the second. The extra 0.006 keeps a
            // texture hit from getting the same offset as a glitch hit with equal decoded timing.
            writeCandidateStep (lane, step, 0.28f + 0.16f * d2.velocity[l][s3] + 0.08f * own[si],
                                0.64f * d2.timingOffset[l][s3] + ornament->timing + (lane == texture ? 0.006f : 0.0f));
            break;
        }
        default:
            writeCandidateStep (lane, step, 0.36f, 0.0f);
            break;
    }
}

// Trims every lane first and fills afterwards, so the fill scores see the final thump and strike
// hits.
void NeuralCandidateBuilder::applyHitTargets()
{
    const auto& targets = laneHitTargetsFor (style);

    for (int lane = 0; lane < numLanes; ++lane)
        trimLaneToMax (lane, targets[at (lane)].maxHits);

    // Order matters: knock is filled before slap and the ornaments, whose scores react to it, and
    // ticks take their steps before sparks look for free ones. Thump and strike are only trimmed.
    for (const auto lane : { knock, slap, tick, spark, glitch, texture })
    {
        while (countLaneHits (lane) < targets[at (lane)].minHits)
        {
            const auto step = bestStep ([this, lane] (int s) { return laneFillScore (lane, s); });

            // The minimum is a wish, not a guarantee: a lane stays short when its best remaining
            // step scores below 0.06. Without this exit the loop would not end once no step
            // qualified.
            if (step < 0 || laneFillScore (lane, step) < 0.06f)
                break;

            addFillHit (lane, step);
        }
    }
}

//============================================================================== low-end novelty
bool NeuralCandidateBuilder::removeWeakestHit (int lane)
{
    auto quietest = -1;

    for (int s = 0; s < numSteps; ++s)
    {
        if (! hasHit (lane, s))
            continue;
        if (lane == thump && (s == 0 || (s % 4 == 0 && isStyle ({ GS::House, GS::Disco }))))
            continue;
        if (quietest < 0 || velocityAt (lane, s) < velocityAt (lane, quietest))
            quietest = s;
    }

    if (quietest < 0)
        return false;

    clearCandidateStep (lane, quietest);
    return true;
}

// Similarity is the maximum over recent grooves of the same style in any feel, while an exact
// match also needs the same feel. With no groove of that style the result is 0 and false.
NeuralCandidateBuilder::RecentMatch NeuralCandidateBuilder::recentMatch (bool thumpLane) const
{
    RecentMatch match;
    const auto mask = laneMask (thumpLane ? thump : knock);

    for (const auto& signature : context.recentSignatures)
    {
        if (! sameStyle (signature))
            continue;

        const auto other = thumpLane ? signature.thumpMask : signature.knockMask;
        match.similarity = std::max (match.similarity, maskSimilarity (mask, other));
        match.exact = match.exact || (sameFeel (signature) && other == mask);
    }

    return match;
}

NeuralCandidateBuilder::RecentMatch NeuralCandidateBuilder::recentThumpMatch() const { return recentMatch (true); }
NeuralCandidateBuilder::RecentMatch NeuralCandidateBuilder::recentKnockMatch() const { return recentMatch (false); }

// The similarity to other grooves up to which the thump counts as new enough; a lower value forces
// more rework. Values run from 0.40 for Rock and World with Swing to 0.82 for House in a feel not
// listed for it.
float NeuralCandidateBuilder::thumpSimilarityThreshold() const
{
    switch (style)
    {
        case GS::House:
            return feel == F::Laidback ? 0.72f : feel == F::Swing ? 0.76f : feel == F::Rolling ? 0.74f : 0.82f;
        case GS::Disco:
            return isFeel ({ F::Tight, F::Swing, F::Rolling }) ? 0.74f : feel == F::Laidback ? 0.66f : 0.80f;
        case GS::Pop:
            return 0.76f;
        case GS::Universal: case GS::HipHop: case GS::BoomBap: case GS::Trap: case GS::Funk: case GS::Rock:
        case GS::Jazz: case GS::Blues: case GS::Latin: case GS::Afro: case GS::Reggae: case GS::World:
        case GS::MinimalHipHop:
        default:
            break;
    }

    // These pairs have to come before the general feel values below, which would otherwise give
    // 0.44 for Swing and 0.50 for Rolling.
    if (isStyle ({ GS::Rock, GS::World }) && feel == F::Swing)
        return 0.40f;
    if (style == GS::Funk && feel == F::Rolling)
        return 0.44f;

    return feel == F::Tight ? 0.74f : feel == F::Laidback ? 0.48f : feel == F::Swing ? 0.44f
         : feel == F::Rolling ? 0.50f : 0.68f;
}

// Grows as the given mask gets closer to recent grooves of the same style and feel. Callers pass
// the lane's mask with the new step already set, so the penalty judges the pattern that would
// result.
float NeuralCandidateBuilder::noveltyPenalty (bool thumpLane, uint32_t mask) const
{
    // A threshold above 1 means no penalty. Only the combinations that lower it below 1 get past
    // the early return, so a new style needs a threshold here as well as weights.
    auto threshold = 1.01f;
    auto exactWeight = 2.2f, similarityWeight = 5.2f;

    if (thumpLane)
    {
        exactWeight = 1.9f;
        similarityWeight = 5.6f;

        if ((style == GS::Pop && feel == F::Swing) || (isStyle ({ GS::House, GS::Latin }) && feel == F::Rolling))
            threshold = 0.78f;
        else if (isStyle ({ GS::Pop, GS::World }) && feel == F::Laidback)
            threshold = 0.72f;
        else if (style == GS::Disco && isFeel ({ F::Rolling, F::Swing }))
            threshold = 0.80f;

        if (style == GS::Pop && feel == F::Laidback)          { exactWeight = 3.2f; similarityWeight = 7.2f; }
        else if (style == GS::World && feel == F::Laidback)   { exactWeight = 3.4f; similarityWeight = 7.4f; }
        else if (style == GS::House && feel == F::Rolling)    { exactWeight = 2.3f; similarityWeight = 6.2f; }
    }
    else if (style == GS::Rock && feel == F::Rolling)
    {
        threshold = 0.78f;
    }

    if (varying || threshold >= 1.0f)
        return 0.0f;

    // Grooves at the back of the list weigh most. Positions past the fourth reuse the last factor.
    static constexpr std::array<float, 4> thumpAge { 1.36f, 1.0f, 0.74f, 0.44f };
    static constexpr std::array<float, 4> knockAge { 1.28f, 0.96f, 0.70f, 0.42f };
    const auto& ages = thumpLane ? thumpAge : knockAge;

    auto penalty = 0.0f;
    auto position = 0;

    // Position counts every signature, also those skipped for another style or feel, so a matching
    // groove behind three unrelated ones weighs only 0.44 for thump.
    for (auto it = context.recentSignatures.rbegin(); it != context.recentSignatures.rend(); ++it, ++position)
    {
        if (! sameStyle (*it) || ! sameFeel (*it))
            continue;

        const auto other = thumpLane ? it->thumpMask : it->knockMask;
        const auto age = ages[at (std::min (position, 3))];
        const auto similarity = maskSimilarity (mask, other);

        if (mask == other)
            penalty += exactWeight * age;
        // Only the part above the threshold counts. For House with Rolling, a thump similarity of
        // 0.90 at position 1 costs (0.90 - 0.78) * 6.2 * 1.0 = 0.744. An exact match adds its own
        // weight to this.
        if (similarity > threshold)
            penalty += (similarity - threshold) * similarityWeight * age;

        // Reached only for a matching signature, so the walk ends after the first match at
        // position 4 or later.
        if (position >= 4)
            break;
    }

    return penalty;
}

// Returns at most one bonus, shared by thump and knock. Trap returns first, so only its own steps
// count for it.
float NeuralCandidateBuilder::lowEndStyleBonus (int step) const
{
    if (style == GS::Trap)
        return onSteps (step, { 3, 6, 11, 14 }) ? 0.14f : 0.0f;

    if ((isHipHopFamily() && onSteps (step, { 7, 15 }))
        || ((isHipHopFamily() || style == GS::Universal) && isFeel ({ F::Laidback, F::Swing }) && onSteps (step, { 3, 6, 11, 15 })))
        return 0.12f;

    if (isStyle ({ GS::House, GS::Disco }))
    {
        const auto bonus = style == GS::Disco ? 0.18f : 0.16f;
        if ((feel == F::Laidback && onSteps (step, { 10, 14, 15 })) || (feel == F::Swing && onSteps (step, { 5, 10, 13, 14 }))
            || (feel == F::Rolling && onSteps (step, { 6, 10, 14, 15 })))
            return bonus;
        return 0.0f;
    }

    if (style == GS::Pop && onSteps (step, { 5, 13 }))
        return 0.10f;

    return 0.0f;
}

// Added to lowEndStyleBonus for thump only, so step 14 in Disco with Swing gains 0.18 + 0.10 =
// 0.28. Most branches push hits away from step 12, but World with Laidback favours steps 7 and 12
// and turns from 3.
float NeuralCandidateBuilder::thumpStyleBonus (int step) const
{
    auto bonus = 0.0f;

    if (style == GS::Pop && isFeel ({ F::Laidback, F::Swing }))
        bonus += onSteps (step, { 10, 14 }) ? 0.12f : step == 12 ? -0.12f : 0.0f;
    else if (style == GS::Latin && feel == F::Rolling)
        bonus += onSteps (step, { 6, 14 }) ? 0.10f : step == 12 ? -0.08f : 0.0f;
    else if (style == GS::Disco && isFeel ({ F::Swing, F::Rolling }))
    {
        if (feel == F::Swing && onSteps (step, { 10, 13, 14 }))
            bonus += 0.10f;
        else if (feel == F::Rolling && onSteps (step, { 14, 15 }))
            bonus += 0.10f;
        if (step == 12)
            bonus -= 0.08f;
    }
    else if (style == GS::House && feel == F::Rolling)
        bonus += onSteps (step, { 6, 14 }) ? 0.10f : step == 12 ? -0.08f : 0.0f;
    else if (style == GS::World && feel == F::Laidback)
        bonus += onSteps (step, { 7, 12 }) ? 0.10f : step == 3 ? -0.08f : 0.0f;

    return bonus;
}

// Rates adding a thump or knock on an empty step; an occupied one gets -1 and is passed over by
// bestStep. Any lane other than knock is scored as thump.
float NeuralCandidateBuilder::lowEndMoveScore (int lane, int step) const
{
    if (hasHit (lane, step))
        return -1.0f;

    const auto si = at (step);
    const auto w = at (wrapStep (step, lowShift));
    const auto& d1 = decodes[1].hitProbability;
    const auto& shared = ornament->sharedWeights;

    if (lane == knock)
    {
        auto score = 0.52f * d1[knock][w] + 0.16f * d1[thump][w] + 1.18f * lowEnd->knockWeights[si] + 0.28f * shared[si];
        if (hasHit (thump, step))                                                       score -= 0.18f;
        if (feel == F::Rolling && onSteps (step, { 7, 11, 15 }))                        score += 0.26f;
        // The feel bonuses overlap on purpose-built steps: a knock on step 6 or 14 with Swing
        // collects this one and the Swing bonus below, 0.36 together.
        if (isFeel ({ F::Laidback, F::Swing }) && onSteps (step, { 6, 10, 14 }))        score += 0.18f;
        if (feel == F::Laidback && onSteps (step, { 3, 11, 15 }))                       score += 0.16f;
        if (feel == F::Swing && onSteps (step, { 6, 12, 14 }))                          score += 0.18f;
        return score + lowEndStyleBonus (step) - knockNoveltyPenalty (laneMask (knock) | stepBit (step));
    }

    auto score = 0.54f * d1[thump][w] + 0.18f * d1[knock][w] + 1.10f * lowEnd->thumpWeights[si] + 0.16f * shared[si];
    // Quarters lose points so that added thumps fall between the beats, more strongly in House.
    if (step % 4 == 0)                                                              score -= style == GS::House ? 0.24f : 0.10f;
    if (feel == F::Rolling && onSteps (step, { 6, 10, 14 }))                        score += 0.22f;
    if (isFeel ({ F::Laidback, F::Swing }) && onSteps (step, { 3, 7, 11, 15 }))     score += 0.16f;
    if (feel == F::Laidback && onSteps (step, { 6, 15 }))                           score += 0.18f;
    if (feel == F::Swing && onSteps (step, { 5, 13 }))                              score += 0.22f;
    return score + lowEndStyleBonus (step) + thumpStyleBonus (step)
         - thumpNoveltyPenalty (laneMask (thump) | stepBit (step));
}

void NeuralCandidateBuilder::addLowEndHit (int lane, int step)
{
    const auto si = at (step);
    const auto w = at (wrapStep (step, lowShift));
    const auto& d1 = decodes[1];
    // Hits in the last beat get slightly louder where the ornament archetype puts weight.
    const auto late = step >= 12 ? 0.08f * ornament->sharedWeights[si] : 0.0f;

    if (lane == thump)
        writeCandidateStep (thump, step, 0.52f + 0.18f * d1.velocity[thump][w] + 0.12f * lowEnd->thumpWeights[si] + late,
                            0.68f * d1.timingOffset[thump][w] + lowEnd->thumpTiming);
    else
        writeCandidateStep (knock, step, 0.44f + 0.16f * d1.velocity[knock][w] + 0.12f * lowEnd->knockWeights[si] + late,
                            0.62f * d1.timingOffset[knock][w] + lowEnd->knockTiming);
}

// Reworks the low end in up to four parts: a general loop with random choices, a breaker for exact
// repeats, and two special cases for Pop and Rock. The later parts run after the general loop
// because they test the masks it leaves behind.
void NeuralCandidateBuilder::applyLowEndNovelty()
{
    const auto houseOrDisco = isStyle ({ GS::House, GS::Disco });
    auto passes = 1;

    if (! varying)
    {
        // Looser feels get more tries. Disco with Laidback reaches 5 + 2 + 1 = 8 passes and House
        // with Rolling 4 + 1 + 1 = 6, while a varying run keeps a single pass.
        passes = isFeel ({ F::Laidback, F::Swing }) ? 5 : feel == F::Rolling ? 4 : feel == F::Broken ? 3 : 1;
        if (houseOrDisco)
            passes += isFeel ({ F::Laidback, F::Swing }) ? 2 : feel == F::Rolling ? 1 : 0;
        if ((style == GS::Disco && isFeel ({ F::Tight, F::Laidback, F::Rolling }))
            || (isStyle ({ GS::House, GS::Funk }) && feel == F::Rolling)
            || (isStyle ({ GS::Rock, GS::World }) && feel == F::Swing))
            ++passes;
    }

    auto thumpScore = [this] (int s) { return lowEndMoveScore (thump, s); };

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto current = maskSimilarity (laneMask (thump), context.currentThumpMask);
        const auto recent = recentThumpMatch();
        const auto k = thumpSimilarityThreshold();

        // Both similarities must be at or below the threshold and no exact repeat may remain.
        // Masks are compared afresh on each pass, so the loop ends as soon as an edit has done
        // enough.
        if (! recent.exact && current <= k && recent.similarity <= k)
            break;

        const auto strictHouse = style == GS::House && ! varying && (isFeel ({ F::Laidback, F::Swing }) || recent.exact);
        const auto looseDisco = style == GS::Disco && isFeel ({ F::Laidback, F::Swing, F::Rolling });
        const auto margin = (strictHouse || looseDisco) ? 0.02f : 0.04f;
        const auto moveChance = strictHouse ? 0.72f : looseDisco ? 0.66f : 0.58f;

        auto reworkThump = recent.exact;
        // House outside the strict case leaves its thump alone unless it is an exact repeat, and
        // the pass works on knock instead. The random draw comes last and happens only when
        // neither similarity exceeds the margin.
        if (! reworkThump && ! (style == GS::House && ! strictHouse))
            reworkThump = current > k + margin || recent.similarity > k + margin || random.nextFloat() < moveChance;

        const auto target = reworkThump ? thump : knock;

        // Makes room before a new thump is added, but only with more than three thumps present. An
        // exact repeat always asks for a removal; a mere near match does so in 55% of cases.
        if (reworkThump && (recent.exact || current > k + 0.08f || recent.similarity > k + 0.08f) && countLaneHits (thump) > 3)
        {
            if (recent.exact)
                removeWeakestHit (thump);
            else if (random.nextFloat() < 0.55f)
                removeWeakestHit (thump);
        }

        if (! recent.exact)
        {
            const auto r = random.nextFloat();
            // In about 36% of cases the pass only thins the lane and adds nothing, provided more
            // than three thumps or one knock are left. Together with the removal above, one pass
            // can take a thump from five hits to three.
            if (r >= 0.64f && countLaneHits (target) > (target == thump ? 3 : 1))
            {
                removeWeakestHit (target);
                continue;
            }
        }

        const auto step = bestStep ([this, target] (int s) { return lowEndMoveScore (target, s); });

        if (step >= 0 && lowEndMoveScore (target, step) > 0.06f)
        {
            // A knock under the new thump is dropped about half the time, so some doubled hits
            // survive.
            if (reworkThump && hasHit (knock, step) && random.nextFloat() < 0.48f)
                clearCandidateStep (knock, step);
            addLowEndHit (target, step);
        }
    }

    // Exact-repeat breaker.
    const auto thumpMax = laneHitTargetsFor (style)[thump].maxHits;
    // Runs without random choices. The test is repeated on each pass because the changed mask may
    // equal another recent groove.
    for (int pass = 0; pass < (varying ? 1 : 3); ++pass)
    {
        if (! recentThumpMatch().exact)
            break;
        // Clears a hit first when the lane is full, so the addition does not push it past the
        // style's maximum.
        if (countLaneHits (thump) >= thumpMax && countLaneHits (thump) > 3)
            removeWeakestHit (thump);

        const auto step = bestStep (thumpScore);
        // The floor is lower than the 0.06 of the general loop, so a weaker step is accepted to
        // break a repeat.
        if (step < 0 || lowEndMoveScore (thump, step) < -0.02f)
            break;

        if (hasHit (knock, step))
            clearCandidateStep (knock, step);
        addLowEndHit (thump, step);
    }

    // Pop with Laidback moves a plain four-on-the-floor off its last quarter.
    if (style == GS::Pop && feel == F::Laidback && ! varying)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            if (laneMask (thump) != (stepBit (0) | stepBit (4) | stepBit (8) | stepBit (12)))
                break;

            // Cleared before scoring, so that the novelty penalty sees the three remaining hits
            // plus the candidate step.
            clearCandidateStep (thump, 12);
            // Returning -1 for step 12 stops the hit from going straight back. If no other step
            // reaches 0.02, the thump stays at three hits.
            const auto step = bestStep ([&] (int s) { return s == 12 ? -1.0f : thumpScore (s); });
            if (step < 0 || lowEndMoveScore (thump, step) < 0.02f)
                break;

            if (hasHit (knock, step))
                clearCandidateStep (knock, step);
            addLowEndHit (thump, step);
        }
    }

    // Rock with Rolling keeps its KNOCK off recent grooves.
    if (style == GS::Rock && feel == F::Rolling && ! varying)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto recent = recentKnockMatch();
            // The limit equals the knock threshold in noveltyPenalty for this style and feel, so
            // the test and the step scores agree on what is too similar.
            if (! recent.exact && recent.similarity <= 0.78f)
                break;
            // The last knock is kept, so the lane is not emptied when no step scores high enough
            // for a new hit.
            if (countLaneHits (knock) > 1)
                removeWeakestHit (knock);

            const auto step = bestStep ([this] (int s) { return lowEndMoveScore (knock, s); });
            if (step < 0 || lowEndMoveScore (knock, step) < 0.02f)
                break;

            addLowEndHit (knock, step);
        }
    }
}

} // namespace tolvane
