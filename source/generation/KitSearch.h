#pragma once

#include "generation/KitSampleRules.h"

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tolvane
{

// A library sample ranked for one lane: its pool score (the style fit for a sound-locked lane's own
// sample) and its lane role score.
struct ScoredSampleCandidate
{
    SamplePoint point;
    KitSampleFlags flags;
    float score = 0.0f;
    float roleScore = 0.0f;
};

using KitCandidatePool = std::vector<ScoredSampleCandidate>;
using KitCandidatePools = std::array<KitCandidatePool, numLanes>;
using KitHistoryEntry = std::array<long long, numLanes>;   // one kit's sample ids in lane order

constexpr size_t maxKitPoolSize = 48;
constexpr size_t maxKitHistorySize = 40;

// How often each sample occurs in the kit history: per lane, and per kit (once per kit).
struct KitHistoryCounts
{
    std::array<std::map<int64_t, int>, numLanes> lane;
    std::map<int64_t, int> kit;

    int laneCount (int laneIndex, int64_t id) const;
    int kitCount (int64_t id) const;
};

KitHistoryCounts countKitHistory (const std::deque<KitHistoryEntry>& history);

// Everything a kit choice reads besides the library itself.
struct KitChoiceContext
{
    KitRunValues run;
    GenerationStyle styleA = GenerationStyle::Universal, styleB = GenerationStyle::Universal;
    float morphBlend = 0.0f;
    bool morphing = false;
    std::set<int64_t> inUse;   // this bank's, the other bank's and the bass sample ids
    KitHistoryCounts history;
    std::array<bool, numLanes> soundLocked {};
};

// The style score of the sample on the lane, blended between the two styles while morphing.
float styleFitScore (const KitChoiceContext& context, int lane, const SamplePoint& point);

// A candidate first when its score is higher by more than 1e-6; otherwise the lower sample id first.
bool compareScoredCandidates (const ScoredSampleCandidate& a, const ScoredSampleCandidate& b) noexcept;

// The ranked pools of the lanes that are not sound-locked, each at most maxKitPoolSize long. Each point's
// name cues are worked out once, whatever the number of lanes.
KitCandidatePools buildKitCandidatePools (const KitChoiceContext& context, const std::vector<SamplePoint>& library);

// At most one id per lane: the ids a kit in the making already uses.
class KitIdSet
{
public:
    bool contains (int64_t id) const noexcept;
    void insert (int64_t id) noexcept;
    std::set<int64_t> toSet() const;

private:
    std::array<int64_t, 2 * numLanes> ids {};
    size_t count = 0;
};

// An entry of the pool drawn with a lean towards its best, preferring ids not yet used when the pool holds
// three or more; nullptr for an empty pool.
const ScoredSampleCandidate* pickFromPool (const KitCandidatePool& pool, const KitIdSet& used, juce::Random& random);

using KitEntries = std::array<const ScoredSampleCandidate*, numLanes>;

// How well the eight entries make one kit.
float kitCoherenceScore (const KitChoiceContext& context, const KitEntries& kit);

// The number of random kits a search tries.
int kitSearchIterations (float variety, float candidateSwingFactor);

// The most coherent of the random kits drawn from the pools; a sound-locked lane takes its entry in
// lockedEntries (none: no kit is valid). Nothing when no drawn kit is valid.
std::optional<KitEntries> searchKit (const KitChoiceContext& context, const KitCandidatePools& pools,
                                     const std::array<std::optional<ScoredSampleCandidate>, numLanes>& lockedEntries,
                                     int iterations, juce::Random& random);

} // namespace tolvane
