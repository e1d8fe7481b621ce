/*
 * Rates a groove candidate so that candidates of one run can be compared. scoreGrooveCandidate
 * adds musical plausibility and closeness to a captured beatbox take, then subtracts penalties for
 * repeating recent signatures and, for neural candidates, for resembling the current pattern or
 * earlier candidates. The seen grids are the state shared between calls: they grow with each
 * scored candidate, so the order of scoring affects later neural scores. The factory at the end
 * bundles this scorer with the procedural generator and its shaping steps.
 */
#include "generation/GrooveCandidates.h"
#include "generation/RangeMatchScore.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace tolvane
{
namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;
    using R = GenerationRhythmMode;

    // The index must not be negative: the cast would wrap it to a huge array position.
    size_t at (int i) { return static_cast<size_t> (i); }
    // Linear blend from a at x = 0 to b at x = 1. x is not clamped, so a value outside 0..1
    // extrapolates beyond a or b.
    float jmap01 (float x, float a, float b) { return a + x * (b - a); }
    float match (float value, float lo, float hi) { return rangeMatchScore (value, lo, hi); }

    // Takes the closest match instead of an average, so one near duplicate among many different
    // grids still counts in full. With nothing seen yet the result is 0 and the first candidate
    // pays nothing.
    template <size_t N>
    float highestSimilarity (const std::array<uint8_t, N>& grid, const std::vector<std::array<uint8_t, N>>& seen)
    {
        float best = 0.0f;
        for (const auto& other : seen)
            best = std::max (best, gridSimilarity (grid, other));
        return best;
    }

    // Similarity to a recent thump mask is free up to this limit, so a lower value is stricter:
    // Swing is charged from 0.38, Tight only from 0.62.
    float recentThumpLimit (F feel)
    {
        switch (feel)
        {
            case F::Tight:    return 0.62f;
            case F::Laidback: return 0.42f;
            case F::Swing:    return 0.38f;
            case F::Rolling:  return 0.44f;
            case F::Random: case F::Broken: case F::HalfTime:
            default:          return 0.56f;
        }
    }

    // Closeness to the current pattern and to this run's earlier candidates (neural candidates only).
    float closenessPenalty (const GrooveRunContext& context, const KitHitGrid& kit, const FoundationHitGrid& foundation,
                            const LowEndHitGrid& lowEnd, const GrooveSeenGrids& seen)
    {
        const auto c128 = gridSimilarity (kit, context.currentKitGrid);
        const auto c64 = gridSimilarity (foundation, context.currentFoundationGrid);
        const auto c32 = gridSimilarity (lowEnd, context.currentLowEndGrid);
        const auto s128 = highestSimilarity (kit, seen.kit);
        const auto s64 = highestSimilarity (foundation, seen.foundation);
        const auto s32 = highestSimilarity (lowEnd, seen.lowEnd);
        const auto variation = context.variation;
        const auto d = context.density;
        const auto feel = context.prepared.feel;

        // Outside variation runs the limits drop as density rises, so denser grooves must differ
        // more. At density 0.5 the kit limit is 0.76 and the default low-end limit is 0.67.
        // Variation runs use high fixed limits because they are expected to stay near the current
        // pattern.
        const auto kitLimit = variation ? 0.93f : jmap01 (d, 0.8f, 0.72f);
        const auto foundationLimit = variation ? 0.92f : jmap01 (d, 0.78f, 0.66f) - (feel == F::Rolling ? 0.04f : 0.0f);
        const auto lowEndLimit = variation ? 0.9f
                               : feel == F::Laidback ? jmap01 (d, 0.64f, 0.5f)
                               : feel == F::Swing    ? jmap01 (d, 0.6f, 0.46f)
                                                     : jmap01 (d, 0.74f, 0.6f);
        // Only the part above a limit is charged. Outside variation at density 0.5, a kit
        // similarity of 0.86 is 0.10 over the limit and costs 0.10 * 22 = 2.2. The low end has the
        // steepest factors, so copying it hurts most.
        float p = 0.0f;
        if (c128 > kitLimit)        p += (c128 - kitLimit) * (variation ? 8.0f : 22.0f);
        if (c64 > foundationLimit)  p += (c64 - foundationLimit) * (variation ? 12.0f : 28.0f);
        if (c32 > lowEndLimit)      p += (c32 - lowEndLimit) * (variation ? 14.0f : 36.0f);
        // Likeness to earlier candidates uses fixed limits, independent of density, feel and
        // variation.
        if (s128 > 0.94f)           p += (s128 - 0.94f) * 18.0f;
        if (s64 > 0.88f)            p += (s64 - 0.88f) * 18.0f;
        if (s32 > 0.84f)            p += (s32 - 0.84f) * 24.0f;
        // These three lines are a credit for novelty, so the returned penalty can be negative and
        // raise the final score. A candidate sharing no hits with the current grids gets -1 - 1.1
        // - 1.5 = -3.6.
        p -= 1.0f - c128;
        p -= 1.1f * (1.0f - c64);
        p -= 1.5f * (1.0f - c32);
        return p;
    }
}

// Shared hits divided by cells hit in at least one grid. Cells silent in both are ignored,
// otherwise two sparse grids would look alike merely for being empty. With 3 shared hits among 6
// used cells the result is 0.5; two empty grids give 0, which also avoids dividing by zero.
template <size_t N>
static float countedGridSimilarity (const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b)
{
    int both = 0, either = 0;
    for (size_t i = 0; i < N; ++i)
    {
        both += (a[i] != 0 && b[i] != 0) ? 1 : 0;
        either += (a[i] != 0 || b[i] != 0) ? 1 : 0;
    }
    return either > 0 ? static_cast<float> (both) / static_cast<float> (either) : 0.0f;
}

float gridSimilarity (const KitHitGrid& a, const KitHitGrid& b)               { return countedGridSimilarity (a, b); }
float gridSimilarity (const FoundationHitGrid& a, const FoundationHitGrid& b) { return countedGridSimilarity (a, b); }
float gridSimilarity (const LowEndHitGrid& a, const LowEndHitGrid& b)         { return countedGridSimilarity (a, b); }

// Same ratio as the grid version, on bits. For 0x11 and 0x10 one bit is shared out of two in use,
// giving 0.5. Two empty masks give 0.
float maskSimilarity (uint32_t a, uint32_t b)
{
    const auto either = std::bitset<32> (a | b).count();
    return either > 0 ? static_cast<float> (std::bitset<32> (a & b).count()) / static_cast<float> (either) : 0.0f;
}

// Walks the recent signatures from the back of the list and sums charges for those of the same
// style. Exact low-end or backbeat copies get large fixed charges, while partial likeness is
// charged by its excess over a limit per lane group. The result is never negative; the caller
// subtracts it.
float scoreRecentRepetition (const GrooveRunContext& context, const LaneStepGrid& v)
{
    const auto& prepared = context.prepared;
    const auto variation = context.variation;
    const auto l0 = laneHitMask (v, 0), l1 = laneHitMask (v, 1), l2 = laneHitMask (v, 2), l3 = laneHitMask (v, 3);
    const auto backbeat = laneGroupHitMask (v, { 2, 3 });
    const auto hats = laneGroupHitMask (v, { 4, 5 });
    const auto ornaments = laneGroupHitMask (v, { 6, 7 });

    const auto styleChoice = generationStyleToChoiceIndex (prepared.style);
    const auto feelChoice = generationFeelToChoiceIndex (prepared.feel);
    const auto rhythmChoice = generationRhythmModeToChoiceIndex (prepared.rhythmMode);
    const auto knockLimit = variation ? 0.78f : 0.64f;
    const auto backbeatLimit = variation ? 0.84f : 0.72f;
    const auto hatLimit = variation ? 0.9f : 0.82f;
    const auto ornamentLimit = variation ? 0.94f : 0.86f;

    float r = 0.0f;
    int position = 0;
    const auto& recent = context.recentSignatures;

    // position also advances for signatures of another style, because continue still runs the loop
    // increment. Age is therefore measured in list entries, not in entries of the same style.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it, ++position)
    {
        const auto& sig = *it;
        if (sig.styleChoice != styleChoice)
            continue;

        const auto sameFeel = sig.feelChoice == feelChoice;
        const auto sameRhythm = sig.rhythmChoice == rhythmChoice;
        auto thumpLimit = recentThumpLimit (prepared.feel);
        // Lowers the Rolling limit from 0.44 to 0.41 for House.
        if (prepared.style == GS::House && prepared.feel == F::Rolling && sameFeel)
            thumpLimit -= 0.03f;

        // Weight fades with age: 1.45, 1.05, 0.72, then 0.42 for older entries. The feel and
        // rhythm factors below raise it for a matching signature and reduce it for a differing
        // one.
        const auto w = position == 0 ? 1.45f : position == 1 ? 1.05f : position == 2 ? 0.72f : 0.42f;
        const auto f = sameFeel ? 1.14f : 0.92f;
        const auto rw = sameRhythm ? 1.1f : 0.86f;

        if (sameFeel)
        {
            // An exact thump copy costs far more than the similarity terms below. Against the last
            // entry with the same rhythm mode it is 1.45 * 48 * 1.1 = 76.56. The max keeps a
            // different rhythm mode (0.86) from discounting an exact copy.
            if (l0 == sig.thumpMask)
                r += w * 48.0f * std::max (1.0f, rw);
            // Comes on top of the thump charge when the first four lanes match one by one. At
            // position 0 with the same rhythm mode that adds 1.45 * 72 * 1.1 = 114.84.
            if (l0 == sig.laneMasks[0] && l1 == sig.laneMasks[1] && l2 == sig.laneMasks[2] && l3 == sig.laneMasks[3])
                r += w * 72.0f * std::max (1.0f, rw);
        }

        auto over = [] (float sim, float limit) { return sim > limit ? sim - limit : 0.0f; };
        // The factors fall from 26 for thump to 4 for ornaments, so repeated hats or ornaments are
        // tolerated much more than a repeated low end. The feel factor applies just to the two
        // low-end terms.
        r += over (maskSimilarity (l0, sig.thumpMask), thumpLimit) * 26.0f * w * f * rw;
        r += over (maskSimilarity (l1, sig.knockMask), knockLimit) * 12.0f * w * f * rw;
        r += over (maskSimilarity (backbeat, sig.backbeatMask), backbeatLimit) * 9.0f * w * rw;
        r += over (maskSimilarity (hats, sig.hatMask), hatLimit) * 6.0f * w * rw;
        r += over (maskSimilarity (ornaments, sig.ornamentMask), ornamentLimit) * 4.0f * w * rw;

        if (position >= 7)
            break;
    }

    return r;
}

// Counts hits and conflicts over 16 steps, returns a large negative value for a groove with too
// many conflicts, and otherwise sums terms for style, feel and rhythm mode. Lanes are read in
// pairs: 0-1 low end, 2-3 backbeat, 4-5 hats, 6-7 ornaments. The thresholds differ per count, so a
// soft hit may register in one tally and not in another.
float scoreCandidatePlausibility (const GrooveRunContext& context, const GrooveCandidate& candidate)
{
    const auto& v = candidate.velocity;
    const auto& t = candidate.timing;
    const auto& S = context.prepared.styleProfile;
    const auto& T = context.prepared.tempoProfile;
    const auto style = context.prepared.style;
    const auto feel = context.prepared.feel;
    const auto bb = at (context.primaryBackbeatLane);

    float lowHits = 0, backbeatHits = 0, hatHits = 0, ornamentHits = 0, ghosts = 0, clashes = 0, busy = 0, crowded = 0,
          doubles = 0, offbeatTops = 0, eighthOffbeatHats = 0, lateFills = 0, lowOffbeats = 0;
    float timingSpread = 0, stacking = 0, firstTops = 0, secondTops = 0;
    std::array<float, 4> timeSum {}, weightSum {};

    for (size_t s = 0; s < 16; ++s)
    {
        const auto low = std::max (v[0][s], v[1][s]);
        const auto back = std::max (v[2][s], v[3][s]);
        const auto hat = std::max (v[4][s], v[5][s]);
        const auto orn = std::max (v[6][s], v[7][s]);
        const auto topMax = std::max (hat, orn);
        int top = 0;
        for (size_t lane = 4; lane < 8; ++lane)
            top += v[lane][s] > 0.18f ? 1 : 0;

        lowHits += low > 0.35f ? 1.0f : 0.0f;
        backbeatHits += back > 0.4f ? 1.0f : 0.0f;
        hatHits += hat > 0.15f ? 1.0f : 0.0f;
        ornamentHits += orn > 0.18f ? 1.0f : 0.0f;
        ghosts += v[2][s] > hitThreshold && v[2][s] < 0.4f ? 1.0f : 0.0f;
        // A loud low hit together with a loud backbeat is a clash, except on steps 0, 4, 8 and 12
        // of a four-on-the-floor style, where the two are expected to coincide.
        clashes += low > 0.74f && back > 0.68f && ! (S.fourOnTheFloor && s % 4 == 0) ? 1.0f : 0.0f;
        // Under a loud low or backbeat hit two top lanes already make the step busy; elsewhere it
        // takes three.
        busy += (low > 0.74f || back > 0.68f) ? (top > 1 ? 1.0f : 0.0f) : (top > 2 ? 1.0f : 0.0f);
        crowded += v[5][s] > 0.18f && (v[6][s] > 0.18f || v[7][s] > 0.18f) ? 1.0f : 0.0f;
        doubles += v[2][s] > 0.52f && v[3][s] > 0.52f ? 1.0f : 0.0f;
        offbeatTops += topMax > 0.18f && (s % 4 == 1 || s % 4 == 3) ? 1.0f : 0.0f;
        eighthOffbeatHats += hat > 0.18f && s % 4 == 2 ? 1.0f : 0.0f;
        lateFills += s >= 12 && (topMax > 0.18f || low > 0.42f) ? 1.0f : 0.0f;
        lowOffbeats += low > 0.35f && s % 4 != 0 ? 1.0f : 0.0f;

        timingSpread += std::abs (t[4][s]) + std::abs (t[5][s]) + std::abs (t[2][s]);
        if (low > 0.82f && hat > 0.72f)  stacking += 0.55f;
        if (back > 0.72f && hat > 0.7f)  stacking += 0.48f;

        for (size_t lane = 0; lane < 8; ++lane)
        {
            if (v[lane][s] > hitThreshold)
            {
                // lane / 2 maps the eight lanes onto the four pairs. Velocity is the weight, so
                // loud hits dominate a pair's mean timing.
                timeSum[lane / 2] += t[lane][s] * v[lane][s];
                weightSum[lane / 2] += v[lane][s];
            }
        }

        // Counts lane hits, not steps: two top lanes on one step add 2 to that half.
        for (size_t lane = 4; lane < 8; ++lane)
            (s < 8 ? firstTops : secondTops) += v[lane][s] > hitThreshold ? 1.0f : 0.0f;
    }

    // Hits of velocity 0.9 at 0.01 and 0.3 at 0.05 average to 0.024 / 1.2 = 0.02. A silent pair
    // has no weight and reports 0 instead of dividing by zero.
    auto meanTiming = [&] (size_t pair) { return weightSum[pair] > 0.001f ? timeSum[pair] / weightSum[pair] : 0.0f; };
    const auto lowTiming = meanTiming (0), backbeatTiming = meanTiming (1), hatTiming = meanTiming (2),
               ornamentTiming = meanTiming (3);
    const auto lag = backbeatTiming - lowTiming;

    // The first failing check decides the value, and these returns skip every bonus and the swing
    // factor. The bases are far below the terms added later, and more conflicts push the value
    // lower: three clashes without four-on-the-floor give -200 - 30 = -230.
    if (clashes > (S.fourOnTheFloor ? 1.0f : 2.0f))         return -200.0f - 10.0f * clashes;
    if (busy > (T.allowBusyPatterns ? 3.0f : 2.0f))          return -180.0f - 8.0f * busy;
    if (crowded >= 3.0f)                                     return -170.0f - 8.0f * crowded;
    if (style != GS::House && style != GS::Pop && doubles >= 2.0f) return -160.0f - 8.0f * doubles;

    const auto hipHopLike = style == GS::BoomBap || style == GS::HipHop || style == GS::MinimalHipHop;
    const auto housePop = style == GS::House || style == GS::Pop;

    // Terms common to the styles. Conflicts below the limits above still cost a little here, and
    // hat and ornament counts are judged against the ranges of the tempo profile.
    float score = 4.2f * timingSpread + 1.6f * backbeatHits + 0.9f * lowHits + 0.3f * ornamentHits
                + (hipHopLike ? 0.8f : 0.3f) * ghosts - stacking - 0.72f * clashes - 0.64f * busy - 0.42f * crowded
                - (housePop ? 0.18f : 0.74f) * doubles
                + 1.2f * match (hatHits, static_cast<float> (T.hatHitsMin), static_cast<float> (T.hatHitsMax))
                - 0.36f * std::max (0.0f, ornamentHits - static_cast<float> (T.ornamentHitsMax));

    // Each style has its own windows for the mean low timing, the lag of the backbeat behind the
    // low end, and the hats. Lag is relative, so shifting both pairs by the same amount leaves it
    // unchanged.
    switch (style)
    {
        case GS::HipHop:   score += 1.0f * match (lowTiming, -0.02f, 0.0f) + 1.4f * match (lag, 0.014f, 0.06f) + 0.7f * match (hatTiming, -0.01f, 0.03f); break;
        case GS::BoomBap:  score += 1.2f * match (lowTiming, -0.03f, -0.004f) + 1.7f * match (lag, 0.02f, 0.085f) + 0.8f * match (hatTiming, 0.004f, 0.042f); break;
        case GS::Trap:     score += 1.1f * match (lowTiming, -0.026f, 0.0f) + 0.9f * match (lag, 0.008f, 0.034f) + 0.9f * match (hatTiming, -0.024f, 0.012f); break;
        case GS::House:    score += 1.2f * match (lowTiming, -0.01f, 0.01f) + 0.9f * match (lag, 0.008f, 0.032f) + 0.8f * match (hatTiming, 0.006f, 0.028f); break;
        case GS::Pop:      score += 1.0f * match (lowTiming, -0.012f, 0.006f) + 0.8f * match (lag, 0.006f, 0.028f) + 0.6f * match (hatTiming, -0.006f, 0.02f); break;
        case GS::MinimalHipHop:
            score += 1.2f * match (lowTiming, -0.032f, -0.004f) + 1.8f * match (lag, 0.026f, 0.092f) + 0.7f * match (hatTiming, 0.0f, 0.024f)
                   + 0.4f * match (ornamentTiming, 0.004f, 0.034f);
            break;
        case GS::Universal: case GS::Disco: case GS::Funk: case GS::Rock: case GS::Jazz: case GS::Blues: case GS::Latin:
        case GS::Afro: case GS::Reggae: case GS::World:
        default:           score += 0.9f * match (lag, 0.008f, 0.05f) + 0.5f * match (hatTiming, -0.01f, 0.024f); break;
    }

    switch (feel)
    {
        case F::Tight:
            // Combined with the common 4.2 this leaves timingSpread a net weight of 2.6, so Tight
            // reduces the reward for spread and does not turn it into a cost.
            score += -1.6f * timingSpread - 0.3f * ghosts - 0.18f * std::max (0.0f, ornamentHits - 3.0f) + 0.6f * match (hatTiming, -0.016f, 0.012f);
            break;
        case F::Laidback: score += 0.7f * timingSpread + 0.28f * ghosts + 0.9f * match (lag, 0.02f, 0.09f); break;
        case F::Swing:    score += 0.9f * timingSpread + (hatHits >= 7.0f ? 0.8f : -0.4f) + 0.7f * match (hatTiming, 0.008f, 0.04f); break;
        case F::Broken:
            score += 0.34f * ornamentHits + 0.8f * timingSpread + 0.5f * match (ornamentTiming, -0.012f, 0.04f) - 0.2f * crowded;
            break;
        case F::Rolling:  score += 0.22f * hatHits + 0.18f * ornamentHits + 0.5f * match (hatTiming, 0.0f, 0.028f); break;
        case F::HalfTime:
            // Step 8 is the middle of the 16 steps, where half-time places its main backbeat.
            score += (v[bb][8] > 0.7f ? 1.2f : -0.4f) - 0.12f * std::abs (hatHits - 6.0f) + 0.8f * match (lag, 0.026f, 0.095f);
            break;
        case F::Random:
        default: break;
    }

    // Adds a fixed amount when the primary backbeat lane is loud enough on step s. The lane comes
    // from the context, so the style rules below do not assume lane 2 or 3.
    const auto on = [&] (size_t s, float threshold, float amount) { return v[bb][s] > threshold ? amount : 0.0f; };

    switch (style)
    {
        case GS::HipHop:
            score += on (4, 0.7f, 0.9f) + on (12, 0.7f, 0.9f) - 0.1f * std::abs (hatHits - 7.0f) - 0.26f * clashes;
            break;
        case GS::BoomBap:
            score += on (4, 0.7f, 1.1f) + on (12, 0.7f, 1.1f) + (ghosts >= 1.0f && ghosts < 5.0f ? 1.0f : -0.3f)
                   - 0.12f * std::abs (hatHits - 8.0f) - 0.34f * clashes;
            break;
        case GS::Trap:
            // The crowded term is at most 0.18 here, since three crowded steps have already
            // returned above.
            score += (hatHits >= 10.0f ? 1.4f : -0.6f) + (lowHits >= 3.0f && lowHits < 7.0f ? 1.0f : -0.4f)
                   - 0.18f * std::max (0.0f, crowded - 1.0f);
            break;
        case GS::House:
            // One point per loud kick on the four beats, so a full four-on-the-floor earns 4.
            for (size_t s : { 0u, 4u, 8u, 12u })
                score += v[0][s] > 0.8f ? 1.0f : 0.0f;
            score += -0.16f * std::abs (hatHits - 8.0f) - 0.18f * clashes;
            break;
        case GS::Pop:
            score += on (4, 0.7f, 1.0f) + on (12, 0.7f, 1.0f) - 0.08f * std::abs (hatHits - 8.0f)
                   - 0.24f * std::max (0.0f, ghosts - 2.0f) - 0.22f * busy;
            break;
        case GS::MinimalHipHop:
            // In HalfTime this adds to the feel bonus above: a step 8 velocity of 0.75 earns 1.2
            // there and 1.2 here.
            score += on (4, 0.7f, 0.7f) + on (12, 0.7f, 0.9f) + (feel == F::HalfTime ? (v[bb][8] > 0.72f ? 1.2f : -0.2f) : 0.0f)
                   + (ghosts < 3.0f ? 0.7f : -0.2f) - 0.16f * std::abs (hatHits - 5.0f)
                   - 0.22f * std::max (0.0f, ornamentHits - 2.0f) - 0.36f * clashes;
            break;
        case GS::Universal: case GS::Disco: case GS::Funk: case GS::Rock: case GS::Jazz: case GS::Blues: case GS::Latin:
        case GS::Afro: case GS::Reggae: case GS::World:
        default:
            // The wanted number of hat steps follows density, for example 8 at density 0.5.
            score += -0.08f * std::abs (hatHits - jmap01 (context.density, 5.0f, 11.0f));
            break;
    }

    // Difference in top lane hits between steps 0-7 and 8-15. Straight treats it as a cost, Broken
    // and CallResp as a merit.
    const auto halves = std::abs (secondTops - firstTops);

    switch (context.prepared.rhythmMode)
    {
        case R::Straight:   score += 0.3f * match (eighthOffbeatHats, 2.0f, 4.0f) - 0.14f * offbeatTops - 0.08f * halves; break;
        case R::Triplet:
            score += 1.4f * match (offbeatTops, 6.0f, 11.0f) + 0.7f * match (hatTiming, -0.012f, 0.1f) - 0.12f * std::abs (eighthOffbeatHats - 2.0f);
            break;
        case R::Shuffle:
            // Steps 2, 6, 10 and 14 are the only ones counted in eighthOffbeatHats, so the lower
            // bound of 4 is met when hats play on every one of them.
            score += 1.2f * match (eighthOffbeatHats, 4.0f, 8.0f) + 1.0f * match (hatTiming, 0.02f, 0.09f) - 0.08f * offbeatTops;
            break;
        case R::Broken:     score += 0.2f * lowOffbeats + 0.18f * ornamentHits + 0.12f * halves; break;
        case R::Sparse:
            // A step with both a hat and an ornament counts twice. A total of 10 costs 2 * 0.32 =
            // 0.64 on top of the range term.
            score += match (hatHits + ornamentHits, 4.0f, 8.0f) - 0.32f * std::max (0.0f, hatHits + ornamentHits - 8.0f);
            break;
        case R::Busy:       score += 0.16f * hatHits + 0.22f * ornamentHits + 0.12f * lateFills; break;
        case R::CallResp:   score += match (halves, 2.0f, 8.0f) + (firstTops > 0.0f && secondTops > 0.0f ? 0.5f : -0.3f); break;
        case R::Turnaround:
            // lateFills covers steps 12-15 and so reaches 4 at most; three of those steps are
            // needed to enter the range.
            score += 1.2f * match (lateFills, 3.0f, 8.0f) + (v[5][14] > 0.18f ? 0.5f : 0.0f) + (v[7][15] > 0.18f ? 0.4f : 0.0f);
            break;
        case R::Auto:
        default: break;
    }

    return score * context.scoringSwingFit;
}

// Compares the candidate with the captured take, pair by pair and step by step, so it does not
// matter which lane of a pair carries the hit. Returns 0 without a usable capture or with steering
// off. beatboxSteer is just a switch here and does not scale the result.
float scoreBeatboxCloseness (const GrooveRunContext& context, const GrooveCandidate& candidate)
{
    const auto& capture = context.beatbox;
    if (! capture.usable || context.beatboxSteer <= 0.0f)
        return 0.0f;

    const auto& v = candidate.velocity;
    const auto& t = candidate.timing;
    const auto& a = capture.laneStepScores;
    const auto& at_ = capture.laneStepTimingOffsets;

    // Takes the timing of the louder lane, with ties going to x. The fallback applies when neither
    // lane is above hitThreshold.
    auto louderTiming = [] (const LaneStepGrid& levels, const LaneStepGrid& timings, size_t x, size_t y, size_t s, float fallback)
    {
        if (levels[x][s] >= levels[y][s] && levels[x][s] > hitThreshold) return timings[x][s];
        if (levels[y][s] > hitThreshold)                                   return timings[y][s];
        return fallback;
    };

    // Rewards level where both sides are strong, then charges either a shortfall against a clear
    // captured hit or an excess where little was captured. For the low pair with g = 0.8 and c =
    // 0.5 the reward is 0.5 * 0.8 * 1.7 * 1.16 = 0.789 and the shortfall costs 0.3 * 1.7 * 1.18 =
    // 0.602, leaving about 0.187.
    auto pair = [&] (size_t x, size_t y, size_t s, float w, float miss, float overLimit)
    {
        const auto c = std::max (v[x][s], v[y][s]);
        const auto g = std::max (a[x][s], a[y][s]);
        auto value = c * g * w * 1.16f;

        if (g > 0.24f)
            value -= std::max (0.0f, g - c) * w * miss;
        else if (c > overLimit)
            value -= (c - overLimit) * w * 0.45f;

        // Timing is compared only when both sides have a real level, as the offset of a
        // near-silent step says nothing about the groove.
        if (g > 0.18f && c > 0.12f)
        {
            const auto ct = louderTiming (v, t, x, y, s, 0.0f);
            const auto gt = louderTiming (a, at_, x, y, s, capture.stepTimingOffset[s]);
            value -= std::abs (ct - gt) * w * 2.2f;
        }

        return value;
    };

    float sum = 0.0f;
    for (size_t s = 0; s < 16; ++s)
    {
        sum += pair (0, 1, s, 1.7f, 1.18f, 0.72f) + pair (2, 3, s, 1.54f, 1.1f, 0.68f) + pair (4, 5, s, 0.98f, 0.76f, 0.74f)
             + pair (6, 7, s, 0.82f, 0.7f, 0.7f);

        // On a step where the take is nearly silent, a loud top lane costs extra, beyond what the
        // pairs have charged.
        if (capture.stepStrength[s] < 0.1f)
        {
            const auto top = std::max ({ v[4][s], v[5][s], v[6][s], v[7][s] });
            if (top > 0.42f)
                sum -= (top - 0.42f) * 0.64f;
        }
    }

    // Zero confidence still leaves a factor of 0.58, while a confidence of 1 gives 1.76. The
    // factor enlarges negative sums as well.
    return sum * (1.18f * capture.confidence + 0.58f);
}

// Builds the three hit grids, turns away neural near copies, and otherwise combines the scores and
// penalties. Both exits record the grids, so later neural candidates are also compared with
// procedural and rejected ones.
GrooveCandidateScore scoreGrooveCandidate (const GrooveRunContext& context, GrooveSeenGrids& seen,
                                           const GrooveCandidate& candidate, bool neural)
{
    const auto kit = kitHitGrid (candidate.velocity);
    const auto foundation = foundationHitGrid (candidate.velocity);
    const auto lowEnd = lowEndHitGrid (candidate.velocity);

    // Must run after closenessPenalty. Stored earlier, the candidate would be compared with itself
    // and a non-empty grid would reach similarity 1.
    auto remember = [&]
    {
        seen.kit.push_back (kit);
        seen.foundation.push_back (foundation);
        seen.lowEnd.push_back (lowEnd);
    };

    float penalty = 0.0f;

    if (neural)
    {
        const auto c128 = gridSimilarity (kit, context.currentKitGrid);
        const auto c64 = gridSimilarity (foundation, context.currentFoundationGrid);
        const auto c32 = gridSimilarity (lowEnd, context.currentLowEndGrid);

        // One grid over its limit is enough, for example a low end at 0.99. Variation runs are
        // exempt and pay through closenessPenalty instead.
        if (! context.variation && (c128 > 0.965f || c32 > 0.985f || c64 > 0.975f))
        {
            remember();
            // The true flag marks the rejection, not the 0: accepted candidates can score far
            // below zero.
            return { true, 0.0f };
        }

        penalty = closenessPenalty (context, kit, foundation, lowEnd, seen);
    }

    penalty += scoreRecentRepetition (context, candidate.velocity);
    // Large negative plausibility values pass through this sum like any other, so such candidates
    // rank low but are not flagged as rejected.
    const auto total = scoreCandidatePlausibility (context, candidate) + scoreBeatboxCloseness (context, candidate) - penalty;
    remember();
    return { false, total };
}

// Wires generator, shaping and scoring into one source. The callbacks capture nothing and work on
// the context passed to them, so the source holds no state of a run.
GrooveCandidateSource makeProceduralCandidateSource()
{
    GrooveCandidateSource source;
    source.procedural = generateProceduralCandidate;
    source.shape = [] (const GrooveRunContext& context, GrooveCandidate& candidate, juce::Random& random)
    {
        // The order matters: steering works on the pattern the rhythm pass has produced, and ticks
        // under open hats are cleared last so that the cleanup sees the result of both.
        applyRhythmModePass (context, candidate, random);
        steerCandidateTowardsBeatbox (context, candidate);
        clearTicksUnderOpenHats (candidate);
    };
    source.score = scoreGrooveCandidate;
    return source;
}

} // namespace tolvane
