/*
 * Searches for a kit by random trial: it narrows the library to a ranked pool per lane, draws
 * whole kits from the pools and keeps the one that scores best as a whole. countKitHistory turns
 * past kits into the counts that poolScore charges for repeats, so it has to run before
 * buildKitCandidatePools. searchKit then draws with pickFromPool and rates each complete kit with
 * kitCoherenceScore. A kit holds pointers into the pools and the locked entries, so both must
 * outlive it and stay unchanged while it is used.
 */
#include "generation/KitSearch.h"

#include "core/PluginProcessor.h"
#include "generation/GenerationSettings.h"
#include "generation/RangeMatchScore.h"
#include "library/LibraryQueries.h"
#include "library/SampleAnalysis.h"
#include "library/StyledKit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane
{

namespace
{
    using Style = GenerationStyle;
    using Cat = SampleCategory;

    // Does no range check: a negative value would wrap round to a huge index, so callers pass
    // lanes and positions already known to be valid.
    size_t idx (int value) { return static_cast<size_t> (value); }

    // Scores within 0.000001 of each other count as equal and the lower id goes first, so rounding
    // noise does not decide between two samples that score alike.
    bool ranksBefore (float scoreA, int64_t idA, float scoreB, int64_t idB) noexcept
    {
        if (std::abs (scoreA - scoreB) > 1.0e-6f)
            return scoreA > scoreB;
        return idA < idB;
    }

    // Uses find because the index operator would insert missing ids and does not work on a const
    // map.
    int countOf (const std::map<int64_t, int>& counts, int64_t id)
    {
        const auto found = counts.find (id);
        return found != counts.end() ? found->second : 0;
    }

    // The pool score of a point on a lane that does not exclude it (steps 2 to 8 of the ranking).
    float poolScore (const KitChoiceContext& context, int lane, const SamplePoint& point, float role, int rank, float fit)
    {
        const auto upper = lane >= 4;
        auto score = role * 0.58f + styleFitScore (context, lane, point);
        // Rank 0 earns 1.12 and rank 3 still 0.58, while an unranked category loses 0.55, so the
        // category weighs heavily beside a role share of at most 0.58.
        score += rank < 99 ? 1.12f - 0.18f * static_cast<float> (rank) : -0.55f;
        score += fit;

        if (context.inUse.count (point.id) != 0)
            score -= upper ? 0.2f : 0.32f;

        const auto c = static_cast<float> (context.history.laneCount (lane, point.id));
        score -= c * (upper ? 0.42f : 0.62f);
        // From the second use on, each past use on the lane costs 0.62 + 0.28 = 0.9 on lanes 0 to
        // 3 and 0.42 + 0.18 = 0.6 above them.
        score -= std::max (0.0f, c - 1.0f) * (upper ? 0.18f : 0.28f);

        // A past use on this lane is also a past kit, so the first one costs 0.62 + 0.18 = 0.8 on
        // a lower lane.
        const auto k = static_cast<float> (context.history.kitCount (point.id));
        score -= k * 0.18f;
        score -= std::max (0.0f, k - 2.0f) * 0.1f;

        if (point.favourite)
            score += 0.05f;
        return score;
    }

    struct StyleBounds
    {
        float lo, hi;
    };

    // Low, mid, high, tail and width ranges of a coherent kit: Trap, House, Boom Bap, every other style.
    std::array<StyleBounds, 5> massBounds (Style style)
    {
        // kitCoherenceScore reads the rows by position, so their order must stay the same in each
        // of these tables.
        if (style == Style::Trap)
            return { { { 0.3f, 0.54f }, { 0.38f, 0.72f }, { 0.66f, 1.45f }, { 0.78f, 1.85f }, { 0.28f, 0.74f } } };
        if (style == Style::House)
            return { { { 0.18f, 0.34f }, { 0.32f, 0.9f }, { 0.66f, 1.28f }, { 0.78f, 1.6f }, { 0.28f, 0.86f } } };
        if (style == Style::BoomBap)
            return { { { 0.22f, 0.42f }, { 0.38f, 0.9f }, { 0.5f, 1.28f }, { 0.95f, 1.6f }, { 0.22f, 0.74f } } };
        return { { { 0.22f, 0.42f }, { 0.38f, 0.9f }, { 0.66f, 1.28f }, { 0.78f, 1.6f }, { 0.28f, 0.74f } } };
    }

    bool isPercOrUnknown (Cat c) noexcept { return c == Cat::Perc || c == Cat::Unknown; }

    // Bonuses and penalties of the style for the kit's hat and ornament lanes and its low end.
    float styleKitBonus (Style style, const KitEntries& kit)
    {
        // Reads the entries without a null check, so the kit has to be complete; searchKit drops
        // incomplete ones before scoring.
        const auto& thump = kit[0]->point;
        const auto& tick = *kit[4];
        const auto& spark = *kit[5];
        const auto loopWord6 = kit[6]->flags.loopWord;
        const auto loopWord7 = kit[7]->flags.loopWord;
        float bonus = 0.0f;

        if (style == Style::House)
        {
            // The clamps stop the reward from growing without end: a transient above about 0.83 on
            // lane 0 adds no more than the full 0.8.
            bonus += clamp01 (1.2f * thump.features.transient) * 0.8f + clamp01 (1.1f * kit[3]->point.features.high) * 0.6f;
        }
        else if (style == Style::Trap)
        {
            bonus += clamp01 (1.4f * thump.features.sub) * 0.8f + clamp01 (1.2f * tick.point.features.high) * 0.7f;
        }
        else if (style == Style::BoomBap || style == Style::HipHop || style == Style::MinimalHipHop)
        {
            bonus += clamp01 (kit[2]->point.features.mid * 1.2f + kit[3]->point.features.mid * 0.8f) * 0.8f
                   + clamp01 ((1.0f - tick.point.features.high) * 1.1f) * 0.4f;
            bonus -= (loopWord6 ? 0.34f : 0.0f) + (loopWord7 ? 0.26f : 0.0f);
        }
        else if (style == Style::Universal)
        {
            if (tick.point.category == Cat::ClosedHat)
                bonus += 0.44f;
            else if (isPercOrUnknown (tick.point.category))
                bonus -= tick.flags.hatWord ? 0.12f : 0.42f;
            bonus -= (loopWord6 ? 0.34f : 0.0f) + (loopWord7 ? 0.26f : 0.0f);
        }

        // Stands apart from the chain above, so House collects both its own bonus and this one,
        // while Pop gets only this one.
        if (style == Style::House || style == Style::Pop)
        {
            if (tick.point.category == Cat::ClosedHat)
                bonus += 0.38f;
            else if (isPercOrUnknown (tick.point.category))
                bonus -= tick.flags.hatWord ? 0.1f : 0.38f;

            if (spark.point.category == Cat::OpenHat)
                bonus += 0.32f;
            else if (isPercOrUnknown (spark.point.category))
                bonus -= spark.flags.openHatWord ? 0.1f : 0.3f;

            bonus -= (loopWord6 ? 0.28f : 0.0f) + (loopWord7 ? 0.22f : 0.0f);
        }

        return bonus;
    }

    // How the kit's low end sits with the bass sample.
    float bassFitScore (const KitRunValues& run, const KitEntries& kit, float lowMass)
    {
        const auto style = run.style;
        const auto trap = style == Style::Trap;
        // Lists the same styles as isGroundedStyle in KitSampleRules.cpp, which is local to that
        // file; a change to one needs the same change in the other.
        const auto grounded = style == Style::Universal || style == Style::HipHop || style == Style::BoomBap
                           || style == Style::MinimalHipHop;
        const auto budget = trap ? 1.1f : 0.92f;
        const auto margin = (! trap && grounded) ? 0.1f : 0.18f;
        const auto& k0 = kit[0]->point.features;
        const auto& k1 = kit[1]->point.features;
        const auto over = [] (float value) { return std::max (0.0f, value); };

        float total = 0.0f;
        total -= over (lowMass + run.scaledBassSub - (budget + margin)) * 10.0f;
        // Works with the line above in two stages. In House the budget is 0.92 and the margin
        // 0.18: a joint low end of 1.2 costs 0.28 * 10.5 = 2.94 here, plus 0.1 * 10 = 1 for
        // passing 1.1.
        total -= over (lowMass + run.scaledBassSub - budget) * (trap ? 8.0f : 10.5f);
        total -= over (run.bassSub * 0.72f + k0.sub - (trap ? 0.88f : 0.68f)) * 3.6f;
        total -= over (run.bassSub * 0.88f + k1.sub - (trap ? 0.38f : 0.28f)) * 4.6f;
        total -= over (run.bassTail * 0.9f + k0.tail - 0.88f) * 1.2f;
        // A bass with a soft attack leaves room for a sharp one on lane 0: transients of 0.6 there
        // and 0.2 in the bass give (0.69 + 0.28) * 0.5 = 0.485.
        total += clamp01 (k0.transient * 1.15f + (1.0f - run.bassTransient) * 0.35f) * 0.5f;

        if (grounded)
        {
            // Judges the bass and both low lanes together, so two samples that pass their own
            // limits can still cost: 0.45 + 0.46 + 0.108 = 1.018, for subs of 0.5, 0.5 and 0.2,
            // exceeds 0.92 by 0.098.
            total -= over (run.bassSub * 0.9f + k0.sub * 0.92f + k1.sub * 0.54f - 0.92f) * 4.6f;
            total -= over (run.bassLow * 0.78f + k0.low * 0.66f + k1.low * 0.32f - 0.98f) * 3.8f;
            total += clamp01 (k0.transient * 1.25f + (1.0f - run.bassTransient) * 0.44f) * 0.42f;
        }

        return total;
    }
}

int KitHistoryCounts::laneCount (int laneIndex, int64_t id) const
{
    return isValidLane (laneIndex) ? countOf (lane[idx (laneIndex)], id) : 0;
}

int KitHistoryCounts::kitCount (int64_t id) const { return countOf (kit, id); }

KitHistoryCounts countKitHistory (const std::deque<KitHistoryEntry>& history)
{
    KitHistoryCounts counts;

    for (const auto& entry : history)
    {
        // Starts empty for each past kit, so a sample on two lanes of one kit adds to both lane
        // counts but only once to the kit count.
        std::set<int64_t> seen;

        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto id = static_cast<int64_t> (entry[idx (lane)]);
            // Ids of 0 or below do not count as samples.
            if (id <= 0)
                continue;

            ++counts.lane[idx (lane)][id];
            if (seen.insert (id).second)
                ++counts.kit[id];
        }
    }

    return counts;
}

// Only this term follows a morph between two styles; the lane rules, mass ranges and kit bonuses
// go by run.style alone.
float styleFitScore (const KitChoiceContext& context, int lane, const SamplePoint& point)
{
    if (! context.morphing)
        return styleSampleScore (context.run.style, lane, point);

    return blendScalar (styleSampleScore (context.styleA, lane, point), styleSampleScore (context.styleB, lane, point),
                        context.morphBlend);
}

// Shares ranksBefore with buildKitCandidatePools, so sorting with it gives the same order as the
// pools have.
bool compareScoredCandidates (const ScoredSampleCandidate& a, const ScoredSampleCandidate& b) noexcept
{
    return ranksBefore (a.score, a.point.id, b.score, b.point.id);
}

KitCandidatePools buildKitCandidatePools (const KitChoiceContext& context, const std::vector<SamplePoint>& library)
{
    // A light record for ranking. It refers to the sample by its index in library, so only the
    // survivors are looked up again at the end.
    struct Ranked
    {
        float score, role;
        int64_t id;
        size_t index;
    };

    std::array<std::vector<Ranked>, numLanes> ranked;
    // One place more than the pool size, because an entry is inserted before the surplus one is
    // dropped; the list then never has to reallocate.
    for (auto& list : ranked)
        list.reserve (maxKitPoolSize + 1);

    std::vector<KitSampleFlags> flags (library.size());

    for (size_t index = 0; index < library.size(); ++index)
    {
        const auto& point = library[index];
        flags[index] = makeKitSampleFlags (point);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            // The pool of a locked lane stays empty; searchKit takes that lane's entry from
            // lockedEntries instead.
            if (context.soundLocked[idx (lane)])
                continue;

            const auto rank = laneCategoryRank (lane, point.category);
            const auto fit = laneFitScore (context.run, lane, point, flags[index], rank);
            // Lies just above excludedLaneFit, so a ban is caught without comparing floats for
            // equality.
            if (fit <= -999.0f)
                continue;

            const auto role = laneRoleScore (context.run, lane, point, flags[index]);
            const Ranked entry { poolScore (context, lane, point, role, rank, fit), role, point.id, index };

            // Only the best maxKitPoolSize of each lane are kept, in rank order.
            auto& list = ranked[idx (lane)];
            // A full list turns away anything that does not beat its last entry, which spares most
            // of the walk below for a large library.
            if (list.size() == maxKitPoolSize && ! ranksBefore (entry.score, entry.id, list.back().score, list.back().id))
                continue;

            // Walks up from the end past each entry that ranks lower, so the list stays sorted
            // after each insertion and its last entry is the weakest.
            auto at = list.size();
            while (at > 0 && ranksBefore (entry.score, entry.id, list[at - 1].score, list[at - 1].id))
                --at;
            list.insert (list.begin() + static_cast<std::ptrdiff_t> (at), entry);
            if (list.size() > maxKitPoolSize)
                list.pop_back();
        }
    }

    KitCandidatePools pools;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& pool = pools[idx (lane)];
        pool.reserve (ranked[idx (lane)].size());
        for (const auto& entry : ranked[idx (lane)])
            pool.push_back ({ library[entry.index], flags[entry.index], entry.score, entry.role });
    }

    return pools;
}

bool KitIdSet::contains (int64_t id) const noexcept
{
    // Searches only the first count places; those behind them hold no inserted ids.
    return std::find (ids.begin(), ids.begin() + static_cast<std::ptrdiff_t> (count), id) != ids.begin() + static_cast<std::ptrdiff_t> (count);
}

void KitIdSet::insert (int64_t id) noexcept
{
    // Duplicates and ids beyond the capacity are dropped silently.
    if (count < ids.size() && ! contains (id))
        ids[count++] = id;
}

std::set<int64_t> KitIdSet::toSet() const
{
    return { ids.begin(), ids.begin() + static_cast<std::ptrdiff_t> (count) };
}

// Returns a pointer into the pool, or null for an empty pool, which makes searchKit give up that
// attempt.
const ScoredSampleCandidate* pickFromPool (const KitCandidatePool& pool, const KitIdSet& used, juce::Random& random)
{
    if (pool.empty())
        return nullptr;

    const auto size = static_cast<int> (pool.size());
    const auto top = std::min (24, size);

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        int index = 0;

        if (random.nextFloat() < 0.62f)
        {
            const auto r1 = random.nextFloat();
            const auto r2 = random.nextFloat();
            // The smaller of two draws favours the front of the pool: 0.5 and 0.2 with 24 leading
            // entries give 0.2 * 23 = 4.6, so index 5.
            index = juce::jlimit (0, top - 1, juce::roundToInt (std::min (r1, r2) * static_cast<float> (top - 1)));
        }
        else
        {
            // The other draws cover the whole pool evenly, so entries beyond the leading 24 get
            // their chance too.
            index = random.nextInt (size);
        }

        const auto& entry = pool[idx (index)];
        // A pool of one or two entries may repeat a used sample at once, since there is little to
        // choose from.
        if (size < 3 || ! used.contains (entry.point.id))
            return &entry;
    }

    // After eight used draws the best entry is taken even if it repeats a sample;
    // kitCoherenceScore then charges for the repeat.
    return &pool.front();
}

float kitCoherenceScore (const KitChoiceContext& context, const KitEntries& kit)
{
    const auto& run = context.run;
    const auto style = run.style;
    float total = 0.0f, roleSum = 0.0f, lowMass = 0.0f, midMass = 0.0f, highMass = 0.0f, tailMass = 0.0f, width = 0.0f,
          left = 0.0f, right = 0.0f;
    int longCount = 0;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& entry = *kit[idx (lane)];
        const auto& f = entry.point.features;
        const auto upper = lane >= 4;

        total += entry.score * (upper ? 0.9f : 1.0f);
        roleSum += entry.roleScore;

        // Low mass comes from lanes 0, 1, 6 and 7: subs of 0.6 and 0.3 on the first two give 0.6 +
        // 0.198 = 0.798.
        lowMass += f.sub * (lane == 0 ? 1.0f : lane == 1 ? 0.66f : lane >= 6 ? 0.18f : 0.0f);
        midMass += f.mid * (lane == 2 ? 0.64f : lane == 3 ? 0.54f : 0.0f);
        highMass += f.high * (lane == 4 ? 0.62f : lane == 5 ? 0.54f : lane >= 6 ? 0.32f : 0.0f);
        tailMass += f.tail * (lane < 2 ? 0.42f : lane < 4 ? 0.54f : 0.72f);
        if (f.tail > 0.34f || f.duration > 0.46f)
            ++longCount;

        const auto pan = proposedLanePan (run, lane, entry.point);
        // Weighs each pan by how much the sample is likely to be heard, so a faint sample on one
        // side does not balance a strong one on the other.
        const auto presence = entry.roleScore * 0.4f + f.mid * 0.26f + f.high * 0.22f + f.transient * 0.12f;
        width += std::abs (pan) * (lane <= 2 ? 0.25f : lane == 3 ? 0.6f : 1.0f);
        (pan < 0.0f ? left : right) += std::abs (pan) * presence;

        for (int earlier = 0; earlier < lane; ++earlier)
        {
            if (kit[idx (earlier)]->point.id == entry.point.id)
            {
                // Charged once for each lane that repeats an earlier one, so a sample on three
                // lanes costs 4.4.
                total -= 2.2f;
                break;
            }
        }

        if (context.inUse.count (entry.point.id) != 0)
            total -= upper ? 0.22f : 0.34f;
    }

    const auto bounds = massBounds (style);
    total += roleSum * 0.7f;
    // A low end above the range is left to the KNOCK and bass penalties: real kicks alone carry more sub than
    // the range holds, and judging them by it would push kicks off THUMP.
    total += rangeMatchScore (std::min (lowMass, bounds[0].hi), bounds[0].lo, bounds[0].hi) * 2.1f;
    total += rangeMatchScore (midMass, bounds[1].lo, bounds[1].hi) * 1.8f;
    total += rangeMatchScore (highMass, bounds[2].lo, bounds[2].hi) * 1.6f;
    total += rangeMatchScore (tailMass, bounds[3].lo, bounds[3].hi) * 1.2f;
    total += rangeMatchScore (width, bounds[4].lo, bounds[4].hi) * 0.8f;

    const auto& k0 = kit[0]->point.features;
    const auto& k1 = kit[1]->point.features;
    const auto& k4 = kit[4]->point.features;
    total -= std::max (0.0f, k1.sub - 0.18f) * 1.8f;
    total -= std::max (0.0f, k4.tail - 0.22f) * 3.0f;
    total -= std::max (0.0f, k4.duration - 0.24f) * 3.2f;
    total -= std::max (0.0f, k0.tail + k1.tail - 0.55f) * 1.6f;
    // Trap tolerates four long samples and other styles three: five of them cost 0.8 in Trap and
    // 1.6 elsewhere.
    total -= static_cast<float> (std::max (0, longCount - (style == Style::Trap ? 4 : 3))) * 0.8f;
    total -= std::abs (left - right) * 0.7f;

    const auto distance = [&kit] (int a, int b)
    {
        return TolvaneAudioProcessor::sampleDistance (kit[idx (a)]->point, kit[idx (b)]->point);
    };
    // Rewards contrast within a pair of lanes: two samples close to each other earn little, and
    // from a distance of about 0.77 this pair earns the full 1.
    total += juce::jlimit (0.0f, 1.0f, distance (0, 1) * 1.3f);
    total += juce::jlimit (0.0f, 1.0f, distance (2, 3) * 1.1f) * 0.8f;
    total += juce::jlimit (0.0f, 1.0f, distance (4, 5) * 1.1f) * 0.7f;

    if (run.hasBass)
        total += bassFitScore (run, kit, lowMass);

    return total + styleKitBonus (style, kit);
}

int kitSearchIterations (float variety, float candidateSwingFactor)
{
    // Both inputs at 0 give 72 attempts, both at 0.5 give 72 + 24 + 14 = 110, and both at 1 give
    // 148.
    return juce::jlimit (64, 192, 72 + juce::roundToInt (variety * 48.0f + candidateSwingFactor * 28.0f));
}

std::optional<KitEntries> searchKit (const KitChoiceContext& context, const KitCandidatePools& pools,
                                     const std::array<std::optional<ScoredSampleCandidate>, numLanes>& lockedEntries,
                                     int iterations, juce::Random& random)
{
    std::optional<KitEntries> best;
    // lowest() is the most negative float, so the first complete kit is accepted even when
    // penalties push its score below 0.
    auto bestScore = std::numeric_limits<float>::lowest();

    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        KitIdSet used;
        KitEntries kit {};
        auto valid = true;

        // Lanes are filled in order and used starts empty for each kit, so a draw avoids the
        // samples of the lanes before it.
        for (int lane = 0; lane < numLanes && valid; ++lane)
        {
            const auto l = idx (lane);
            // A locked lane without an entry gives null in each attempt, so the search then
            // returns no kit at all.
            kit[l] = context.soundLocked[l] ? (lockedEntries[l] ? &*lockedEntries[l] : nullptr)
                                            : pickFromPool (pools[l], used, random);
            valid = kit[l] != nullptr;
            if (valid)
                used.insert (kit[l]->point.id);
        }

        if (! valid)
            continue;

        // The random share of at most 0.06 lets kits of nearly equal score take turns without
        // lifting a clearly weaker one.
        const auto score = kitCoherenceScore (context, kit) + 0.06f * random.nextFloat();
        if (score > bestScore)
        {
            bestScore = score;
            best = kit;
        }
    }

    return best;
}

} // namespace tolvane
