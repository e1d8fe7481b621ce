/*
 * Picks the sample for each lane of a generated drum kit and writes the ids, levels, decays and
 * tones into the run's result. It first gathers what the choice depends on: the lanes' current
 * samples, ids used by the other bank and the bass, and recent kits. A variation keeps the current
 * samples, while any other run searches ranked pools and falls back to lane-by-lane picks. Both
 * routes then pass through a repair of samples that fail to load, and only after that are the
 * final sound settings worked out and a new kit added to the history.
 */
#include "core/PluginProcessor.h"

#include "generation/KitSearch.h"

using namespace tolvane;

namespace
{
    size_t idx (int value) { return static_cast<size_t> (value); }

    // Some kits ship an empty placeholder file: all zeros, or nothing above about -66 dBFS.
    bool isAudibleSample (const LoadedSample& sample)
    {
        // One channel peaking above the threshold is enough; a buffer without channels counts as
        // silent.
        for (int ch = 0; ch < sample.buffer.getNumChannels(); ++ch)
            if (sample.buffer.getMagnitude (ch, 0, sample.buffer.getNumSamples()) > 0.0005f)
                return true;
        return false;
    }
}

// Returns a separate copy made under the lock, newest kit first, so callers can read it without
// holding kitHistoryLock.
std::vector<std::array<long long, numLanes>> TolvaneAudioProcessor::copyKitHistory() const
{
    const juce::ScopedLock lock (kitHistoryLock);
    return { kitHistory.begin(), kitHistory.end() };
}

void TolvaneAudioProcessor::chooseGeneratedKit (const GrooveRunContext& context, juce::Random& random,
                                                GrooveGenerationResult& result)
{
    const auto bank = context.bank;
    const auto& prepared = context.prepared;

    // What the run already uses and has used.
    KitChoiceContext kit;
    std::array<int64_t, numLanes> current {};
    std::array<float, numLanes> pans {};

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& state = context.lanes[idx (lane)];
        current[idx (lane)] = state.sampleId;
        pans[idx (lane)] = state.pan;
        kit.soundLocked[idx (lane)] = state.soundLocked;
        // Ids of zero or below mean that a lane has no sample, so they never count as in use.
        if (state.sampleId > 0)
            kit.inUse.insert (state.sampleId);
    }

    const auto otherBank = isShadowBank (bank) ? DrumBank::Core : DrumBank::Shadow;
    for (int lane = 0; lane < numLanes; ++lane)
        if (const auto id = getAssignedSampleId (otherBank, lane); id > 0)
            kit.inUse.insert (id);

    const auto bassId = getAssignedBassSampleId();
    if (bassId > 0)
        kit.inUse.insert (bassId);

    {
        // The counts are a snapshot: the lock is released before the longer search and taken again
        // at the end to store the new kit.
        const juce::ScopedLock lock (kitHistoryLock);
        kit.history = countKitHistory (kitHistory);
    }

    SamplePoint bass;
    // The bass shapes the run values only if its id resolves to a library point; otherwise a null
    // pointer is passed.
    const auto hasBass = bassId > 0 && findSamplePointById (bassId, bass);
    kit.run = makeKitRunValues (prepared.style, hasBass ? &bass : nullptr, getPanMode() == PanMode::Stereo, pans);
    kit.styleA = prepared.styleA;
    kit.styleB = prepared.styleB;
    kit.morphBlend = prepared.morphBlend;
    kit.morphing = prepared.morphing;

    auto styleForFallbackPick = [&]
    {
        if (! prepared.morphing)
            return prepared.style;
        // nextFloat lies in [0, 1), so a blend of 0 gives styleA and 1 gives styleB; at 0.3 about
        // three picks in ten use styleB.
        const auto r = random.nextFloat();
        return prepared.morphBlend > r ? prepared.styleB : prepared.styleA;
    };

    auto findPoint = [this] (int64_t id, SamplePoint& point) { return id > 0 && findSamplePointById (id, point); };

    KitCandidatePools pools;

    // A variation leaves the pools empty, so a repair below goes past them to the lane's own
    // sample and then to styled picks.
    if (context.variation)
    {
        result.sampleId = current;
    }
    else
    {
        {
            // samplePoints is read under the library lock; the pools hold their points by value
            // and are used after its release.
            const juce::ScopedReadLock lock (libraryLock);
            pools = buildKitCandidatePools (kit, samplePoints);
        }

        // A locked lane whose sample is not in the library keeps an empty entry, which makes the
        // search return nothing and leads to the fallback.
        std::array<std::optional<ScoredSampleCandidate>, numLanes> lockedEntries;
        for (int lane = 0; lane < numLanes; ++lane)
        {
            SamplePoint point;
            if (kit.soundLocked[idx (lane)] && findPoint (current[idx (lane)], point))
            {
                const auto flags = makeKitSampleFlags (point);
                lockedEntries[idx (lane)] = ScoredSampleCandidate { point, flags, styleFitScore (kit, lane, point),
                                                                    laneRoleScore (kit.run, lane, point, flags) };
            }
        }

        const auto iterations = kitSearchIterations (prepared.feelProfile.variety, context.candidateSwingFactor);

        // The kit found holds pointers into pools and lockedEntries, so both must stay alive and
        // unchanged while it is read.
        if (const auto best = searchKit (kit, pools, lockedEntries, iterations, random))
        {
            for (int lane = 0; lane < numLanes; ++lane)
            {
                const auto& point = (*best)[idx (lane)]->point;
                const auto settings = laneSoundSettings (kit.run, lane, point);
                result.sampleId[idx (lane)] = point.id;
                result.level[idx (lane)] = settings.level;
                result.decay[idx (lane)] = settings.decay;
                result.tone[idx (lane)] = settings.tone;
            }
        }
        else
        {
            // Fallback in lane order: locked lanes keep their sample, the others draw from their
            // pool with the ids chosen so far. With an empty pool a lane keeps its current sample,
            // and only one without a sample asks for a styled pick.
            KitIdSet chosen;
            for (int lane = 0; lane < numLanes; ++lane)
            {
                auto id = current[idx (lane)];

                if (! kit.soundLocked[idx (lane)])
                {
                    if (const auto* entry = pickFromPool (pools[idx (lane)], chosen, random))
                        id = entry->point.id;
                    else if (id <= 0)
                        id = chooseStyledSampleForLane (lane, styleForFallbackPick(), chosen.toSet(), random);
                }

                result.sampleId[idx (lane)] = id;
                if (id > 0)
                    chosen.insert (id);
            }
        }
    }

    // Repair: a sample that can no longer be loaded gives way to the next loadable one. A silent file is never
    // chosen; a variation keeps the lane's own sample when it loads, as the user left it.
    auto isLoadable = [&] (int64_t id, bool evenSilent = false)
    {
        // The library lookup comes first and turns down ids of zero or below, so loading is tried
        // only for known points.
        SamplePoint point;
        if (! findPoint (id, point))
            return false;
        const auto sample = loadSampleFromPath (point.path);
        return sample != nullptr && (evenSilent || isAudibleSample (*sample));
    };

    KitIdSet chosen;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& id = result.sampleId[idx (lane)];

        if (! kit.soundLocked[idx (lane)] && ! isLoadable (id, context.variation))
        {
            int64_t found = 0;

            // The pool is ranked, so the first unused entry that loads and is audible is the best
            // one left.
            for (const auto& entry : pools[idx (lane)])
            {
                if (! chosen.contains (entry.point.id) && isLoadable (entry.point.id))
                {
                    found = entry.point.id;
                    break;
                }
            }

            const auto own = current[idx (lane)];
            if (found == 0 && ! chosen.contains (own) && isLoadable (own))
                found = own;

            // At most twelve styled picks are tried, each drawing its style anew while morphing.
            // If all fail, found stays 0 and the lane ends up without a sample.
            for (int attempt = 0; found == 0 && attempt < 12; ++attempt)
                if (const auto pick = chooseStyledSampleForLane (lane, styleForFallbackPick(), chosen.toSet(), random); isLoadable (pick))
                    found = pick;

            id = found;
        }

        // Locked and unrepaired ids are added too, so repairs on later lanes avoid them.
        if (id > 0)
            chosen.insert (id);
    }

    // Sound settings from the samples the lanes will play.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        SamplePoint point;
        // This runs after the repair because a replaced sample needs its own settings, not those
        // written for the search's first choice.
        if (! kit.soundLocked[idx (lane)] && findPoint (result.sampleId[idx (lane)], point))
        {
            const auto settings = laneSoundSettings (kit.run, lane, point);
            result.level[idx (lane)] = settings.level;
            result.decay[idx (lane)] = settings.decay;
            result.tone[idx (lane)] = settings.tone;
        }
    }

    if (! context.variation)
    {
        // The entry is built from the repaired ids, so the history counts what the kit really
        // ended up with.
        KitHistoryEntry entry {};
        for (int lane = 0; lane < numLanes; ++lane)
            entry[idx (lane)] = static_cast<long long> (result.sampleId[idx (lane)]);

        const juce::ScopedLock lock (kitHistoryLock);
        // Newest first, so trimming at the back drops the oldest: a 41st entry pushes out one and
        // leaves 40.
        kitHistory.push_front (entry);
        while (kitHistory.size() > maxKitHistorySize)
            kitHistory.pop_back();
    }
}
