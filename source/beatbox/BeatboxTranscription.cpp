/*
 * Turns a recorded take into steps of the edit slot's Core pattern. The take is analysed on a
 * straight and on a triplet grid, and one of the two readings is chosen. It fills a scratch table
 * in two passes: lane scores per step first, then the individual hits, which overrule the scores
 * where they land. The pattern is touched only after all checks have passed, so a refused take
 * leaves it as it was. Lanes work in pairs (0 and 1, 2 and 3, and so on), which lets a hit for a
 * locked lane go to its partner.
 */
#include "core/PluginProcessor.h"
#include "beatbox/BeatboxImport.h"

#include <algorithm>

using namespace tolvane;

// Flipping the lowest bit swaps the two lanes of a pair: 4 gives 5 and 5 gives 4. A lane out of
// range comes back unchanged, so a caller that gets its own lane back knows there is no partner.
int tolvane::beatboxPartnerLane (int lane) noexcept
{
    return lane >= 0 && lane < numLanes ? (lane ^ 1) : lane;
}

namespace
{
struct PairConfig
{
    int laneA, laneB;
    float threshold, baseVelocity, velocityRange;
};

// The rows must pair lanes as beatboxPartnerLane does, because the step pass takes partners from
// this table and the hit pass from that function.
constexpr std::array<PairConfig, 4> pairConfigs { {
    { 0, 1, 0.22f, 0.28f, 0.68f },
    { 2, 3, 0.20f, 0.24f, 0.66f },
    { 4, 5, 0.16f, 0.16f, 0.48f },
    { 6, 7, 0.18f, 0.18f, 0.50f },
} };

struct PairCandidate
{
    int pair = 0;
    float score = 0.0f;
};

using LaneStepTable = std::array<std::array<float, numSteps>, numLanes>;

// What the transcription will write: per lane and storage step, the hit and its retrigger.
struct TranscribedCells
{
    // Must start at zero: a velocity of 0.001 or less is what marks a cell as empty.
    LaneStepTable velocity {}, timing {}, retriggerVelocity {}, retriggerTiming {};
};

using LockedLanes = std::array<bool, numLanes>;

// Share of a reading's hit strength that falls half a step after its steps, between them.
float offStepHitShare (const BeatboxAnalysisResult& r)
{
    float off = 0.0f, total = 0.0f;
    for (const auto& hit : r.hits)
    {
        total += hit.strength;
        // A hit exactly a quarter step late still counts as on the step. Strengths of 0.8 at 0.0
        // and 0.4 at 0.5 give a share of 0.4 / 1.2, about 0.33.
        off += hit.subStep > 0.25f ? hit.strength : 0.0f;
    }
    return total > 1.0e-5f ? off / total : 0.0f;
}

// Straight unless the Triplet reading is clearly better, or as good and clearly swung. Both usable, a Triplet
// reading that puts more of the hits between its steps than the Straight one does is not the better reading:
// its confidence gains from smearing straight hits over a coarser grid.
const BeatboxAnalysisResult& chooseGrid (const BeatboxAnalysisResult& straight, const BeatboxAnalysisResult& triplet)
{
    // Against a straight confidence of 0.60, a triplet one of 0.64 wins outright, while 0.62 wins
    // only if its suggested swing leads by more than 0.06. If neither reading is usable the
    // straight one is returned, so the caller still has to test usable.
    const bool tripletWins = triplet.usable
                             && (! straight.usable || triplet.confidence > straight.confidence + 0.03f
                                 || (triplet.confidence > straight.confidence - 0.01f
                                     && triplet.suggestedSwing > straight.suggestedSwing + 0.06f));
    const bool tripletOffStep = straight.usable && offStepHitShare (triplet) > offStepHitShare (straight) + 0.05f;
    return tripletWins && ! tripletOffStep ? triplet : straight;
}

// Up to two lane pairs per strong step, from the per-step lane scores.
void runStepPass (const BeatboxAnalysisResult& r, const LockedLanes& locked, TranscribedCells& cells)
{
    for (size_t s = 0; s < (size_t) numSteps; ++s)
    {
        const auto strength = r.stepStrength[s];
        if (strength < 0.12f)
            continue;

        std::array<PairCandidate, 4> candidates;
        for (int pair = 0; pair < 4; ++pair)
        {
            const auto& config = pairConfigs[(size_t) pair];
            candidates[(size_t) pair] = { pair, std::max (r.laneStepScores[(size_t) config.laneA][s],
                                                          r.laneStepScores[(size_t) config.laneB][s]) };
        }
        // A stable sort keeps pairs with equal scores in table order.
        std::stable_sort (candidates.begin(), candidates.end(),
                          [] (const PairCandidate& a, const PairCandidate& b) { return a.score > b.score; });
        const auto best = candidates[0].score;
        int accepted = 0;

        for (const auto& candidate : candidates)
        {
            if (accepted >= 2)
                break;

            const auto& config = pairConfigs[(size_t) candidate.pair];
            // The first pair needs only its threshold; a second also needs 72% of the top score
            // and 0.04 above its own threshold. The loop goes on after a miss because thresholds
            // differ: 0.21 fails for lanes 0 and 1, yet 0.17 passes for lanes 4 and 5.
            if (candidate.score < config.threshold
                || (accepted > 0 && (candidate.score < 0.72f * best || candidate.score < config.threshold + 0.04f)))
                continue;

            const auto a = (size_t) config.laneA, b = (size_t) config.laneB;
            // The second lane must lead by more than 8%, so near ties go to the first.
            auto lane = r.laneStepScores[b][s] > 1.08f * r.laneStepScores[a][s] ? b : a;
            if (locked[lane])
            {
                const auto partner = lane == a ? b : a;
                // A pair with both lanes locked does not use up one of the two places, so a weaker
                // pair can still take it.
                if (locked[partner])
                    continue;
                lane = partner;
            }

            if (cells.velocity[lane][s] > 0.001f)
                continue;

            // For lanes 0 and 1 a score of 0.61 lies halfway from threshold to 1; 0.5 to the power
            // 0.82 is about 0.57, which gives a velocity of 0.67. A step strength of 0.5 scales
            // that by 0.87, to about 0.58.
            const auto shaped = std::pow (juce::jlimit (0.0f, 1.0f, (candidate.score - config.threshold)
                                                                        / std::max (0.001f, 1.0f - config.threshold)), 0.82f);
            cells.velocity[lane][s] = juce::jlimit (0.0f, 1.0f, (shaped * config.velocityRange + config.baseVelocity)
                                                                    * (0.74f + 0.26f * strength));
            // A lane offset of practically zero gives way to the step's offset. After a lock swap
            // this is the offset of the lane being written, not of the one that scored higher.
            const auto laneTiming = r.laneStepTimingOffsets[lane][s];
            cells.timing[lane][s] = std::abs (laneTiming) > 0.0001f ? laneTiming : r.stepTimingOffset[s];
            ++accepted;
        }
    }
}

// The individual hits replace the step pass where they fall; a second hit in a cell becomes its retrigger.
void runHitPass (const BeatboxAnalysisResult& r, const LockedLanes& locked, TranscribedCells& cells)
{
    if (r.hits.empty())
        return;

    // Hits are collected and their cells marked before anything is cleared, since clearing while
    // writing would wipe an earlier hit in the same cell.
    std::vector<BeatboxAnalysisResult::DetectedHit> kept;
    kept.reserve (r.hits.size());
    std::array<std::array<bool, numSteps>, numLanes> owned {};

    for (const auto& hit : r.hits)
    {
        if (hit.lane < 0 || hit.lane >= numLanes)
            continue;

        auto lane = hit.lane;
        if (locked[(size_t) lane])
        {
            const auto partner = beatboxPartnerLane (lane);
            if (partner == lane || locked[(size_t) partner])
                continue;
            lane = partner;
        }

        const auto step = juce::jlimit (0, numSteps - 1, hit.step);
        kept.push_back ({ lane, step, hit.subStep, hit.strength });
        owned[(size_t) lane][(size_t) step] = true;
        // The partner's cell is claimed too, so no step-pass guess from the same pair sounds
        // beside the detected hit. A locked partner has nothing to clear.
        const auto partner = beatboxPartnerLane (lane);
        if (partner != lane && ! locked[(size_t) partner])
            owned[(size_t) partner][(size_t) step] = true;
    }

    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        for (size_t s = 0; s < (size_t) numSteps; ++s)
            if (owned[lane][s])
                cells.velocity[lane][s] = cells.timing[lane][s] = cells.retriggerVelocity[lane][s] = cells.retriggerTiming[lane][s] = 0.0f;

    std::stable_sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b)
    {
        if (a.lane != b.lane)
            return a.lane < b.lane;
        if (a.step != b.step)
            return a.step < b.step;
        if (std::abs (a.subStep - b.subStep) > 0.0001f)
            return a.subStep < b.subStep;
        return a.strength > b.strength;
    });

    for (const auto& hit : kept)
    {
        const auto lane = (size_t) hit.lane, s = (size_t) hit.step;
        const auto v = juce::jlimit (0.0f, 1.0f, hit.strength);
        const auto sub = hit.subStep;
        auto& velocity = cells.velocity[lane][s];
        auto& timing = cells.timing[lane][s];
        auto& retrigger = cells.retriggerVelocity[lane][s];
        auto& retriggerTiming = cells.retriggerTiming[lane][s];

        // Hits 0.12 of a step or more apart stay separate. For example, 0.8 at 0.0 fills the cell,
        // 0.9 at 0.05 merges into it, 0.6 at 0.5 becomes the retrigger, and 0.7 at 0.75 replaces
        // that retrigger because it is louder. A cell holds two events, so a quieter third one is
        // dropped.
        if (velocity <= 0.001f)
        {
            velocity = v;
            timing = sub;
        }
        else if (std::abs (timing - sub) < 0.12f)
        {
            // The louder velocity stays but the timing moves to the newer hit, so the 0.12 window
            // travels with each merge.
            velocity = std::max (velocity, v);
            timing = sub;
        }
        else if (timing > sub)
        {
            retrigger = velocity;
            retriggerTiming = timing;
            velocity = v;
            timing = sub;
        }
        else if (retrigger > 0.001f && std::abs (retriggerTiming - sub) >= 0.12f)
        {
            if (v > retrigger && sub > timing)
            {
                retrigger = v;
                retriggerTiming = sub;
            }
        }
        else
        {
            retrigger = std::max (retrigger, v);
            retriggerTiming = sub;
        }
    }
}

bool anyHit (const TranscribedCells& cells)
{
    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        for (size_t s = 0; s < (size_t) numSteps; ++s)
            if (cells.velocity[lane][s] > 0.001f || cells.retriggerVelocity[lane][s] > 0.001f)
                return true;
    return false;
}
} // namespace

bool TolvaneAudioProcessor::transcribeBeatboxCaptureToPattern()
{
    if (! beatboxHasCapture.load())
        return false;

    const auto tempo = beatboxReadingTempo (getDisplayTempo(), (double) readRaw (globalParameterRefs.tempo, 120.0f));
    // Both results are temporaries that live until this call returns, so the reference chooseGrid
    // hands back stays valid throughout.
    return transcribeBeatboxAnalyses (analyseBeatboxCaptureForGrid (tempo, PatternStepGrid::Straight),
                                      analyseBeatboxCaptureForGrid (tempo, PatternStepGrid::Triplet));
}

// Writes the better of the two readings into the edit slot's Core lanes that are not pattern-locked.
bool TolvaneAudioProcessor::transcribeBeatboxAnalyses (const BeatboxAnalysisResult& straight,
                                                       const BeatboxAnalysisResult& triplet)
{
    const auto& r = chooseGrid (straight, triplet);
    if (! r.usable)
    {
        setBeatboxStatusText ("Beatbox capture ready, but transcription was too ambiguous.");
        return false;
    }

    const auto slot = normalizePatternSlot (getActivePatternSlot());
    LockedLanes locked {};
    for (int lane = 0; lane < numLanes; ++lane)
        locked[(size_t) lane] = isLanePatternLocked (DrumBank::Core, lane);

    if (std::all_of (locked.begin(), locked.end(), [] (bool l) { return l; }))
    {
        setBeatboxStatusText ("Beatbox transcription skipped: the current pattern is locked.");
        return false;
    }

    TranscribedCells cells;
    runStepPass (r, locked, cells);
    runHitPass (r, locked, cells);

    // Without this check an empty table would overwrite the unlocked lanes with silence.
    if (! anyHit (cells))
    {
        setBeatboxStatusText ("Beatbox capture ready, but no clear hits were found.");
        return false;
    }

    // The cell timings were measured against the chosen reading's steps, so the slot has to take
    // that grid along with them.
    setPatternStepGrid (DrumBank::Core, slot, r.grid);
    setGrooveMacroStateToCurrent (DrumBank::Core, slot);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (locked[(size_t) lane])
            continue;

        setLaneGrooveChoiceValue (DrumBank::Core, lane, 0);
        setLaneNudgeValue (DrumBank::Core, lane, 0.0f);
        for (int step = 0; step < numSteps; ++step)
        {
            const auto l = (size_t) lane, s = (size_t) step;
            // Zeros are written as well, which clears what the unlocked lanes held before.
            setStepVelocity (DrumBank::Core, slot, lane, step, cells.velocity[l][s]);
            storeStepTimingOffsetRaw (DrumBank::Core, slot, lane, step, cells.timing[l][s]);
            setBeatboxRetriggerEvent (slot, lane, step, 0, cells.retriggerVelocity[l][s], cells.retriggerTiming[l][s]);
        }
    }

    // The take has no bass part; unless the bass is locked its steps are emptied, so old notes do
    // not stay under the new groove.
    if (! isBassPatternLocked())
        for (int step = 0; step < numSteps; ++step)
        {
            setBassStepVelocity (slot, step, 0.0f);
            setBassStepTimingOffset (slot, step, 0.0f);
            setBassStepNoteOffset (slot, step, 0);
        }

    setBeatboxStatusText (r.grid == PatternStepGrid::Triplet ? "Beatbox transcribed to triplet groove."
                                                             : "Beatbox transcribed to groove.");
    return true;
}
