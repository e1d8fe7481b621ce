/*
 * Ranks library samples by closeness to a source sample and steps a lane's or the bass's
 * assignment along that ranking. The build functions copy points out of samplePoints under a read
 * lock, source first and the rest by ascending score. The step functions rebuild the list for each
 * step, find the assigned sample in it and move one place, stopping at the ends. The source id and
 * index travel with the assignment, so repeated steps walk one list around a fixed source instead
 * of re-centring on each new sample. Bass steps fall back to a pool of bass-like samples when the
 * similarity list gives them no position.
 */
#include "core/PluginProcessor.h"

#include "library/LibraryQueries.h"
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"

#include <algorithm>
#include <set>

using namespace tolvane;

namespace
{
    using C = SampleCategory;
    using Scored = std::pair<float, SamplePoint>;

    // Counts the source too, so one list reaches at most 17 other samples.
    constexpr int cycleLength = 18;

    // Ascending score; scores closer than 0.000001 go by name in natural, case-insensitive order. A stable
    // merge sort stays in bounds even though the tie rule is not strictly transitive.
    void sortByScore (std::vector<Scored>& candidates)
    {
        std::stable_sort (candidates.begin(), candidates.end(), [] (const Scored& a, const Scored& b)
        {
            if (std::abs (a.first - b.first) >= 0.000001f)
                return a.first < b.first;
            // Equal names return false both ways, so the stable sort leaves such ties in the order
            // they were added.
            return a.second.name.compareNatural (b.second.name, false) < 0;
        });
    }

    void appendPoints (std::vector<SamplePoint>& out, const std::vector<Scored>& candidates)
    {
        for (const auto& candidate : candidates)
            out.push_back (candidate.second);
    }

    bool nameContainsAny (const SamplePoint& point, std::initializer_list<const char*> words)
    {
        return fileNameContainsAny (point.name + " " + point.folder, words);
    }

    // A category or a name word is enough. Otherwise the features must show sub with some
    // harmonicity, or plain low end, in a sound that lasts; either duration or tail may prove
    // that.
    bool passesStrictBassTest (const SamplePoint& p)
    {
        const auto& f = p.features;
        if (p.category == C::Bass || p.category == C::Tonal
            || nameContainsAny (p, { "808", "bass", "sub", "reese", "rumble", "glide", "bassline" }))
            return true;

        const bool lasting = f.duration > 0.16f || f.tail > 0.16f;
        // Bars only the sub route. With transient 0.8, duration 0.2, tail 0.1 and low 0.3 a sample
        // is a click, yet the low route below still accepts it.
        const bool click = f.transient > 0.68f && f.duration < 0.4f && f.tail < 0.22f;
        if (f.sub > 0.07f && f.harmonicity > 0.1f && lasting && ! click)
            return true;

        return f.low > 0.22f && lasting;
    }

    // Accepts whatever the strict test does, plus more name words and looser features. One feature
    // is enough here, so a kick with duration 0.2 passes. Snares, claps, hats, cymbals, vocals,
    // loops and ambience are left out of the feature route and need a name word or the strict
    // test.
    bool passesRelaxedBassTest (const SamplePoint& p)
    {
        if (passesStrictBassTest (p) || nameContainsAny (p, { "808", "bass", "sub", "low", "reese", "rumble", "boom", "glide" }))
            return true;

        const auto& f = p.features;
        const bool candidateCategory = p.category == C::Kick || p.category == C::Tom || p.category == C::Tonal
                                    || p.category == C::Unknown || p.category == C::FX || p.category == C::Perc;
        return candidateCategory
            && (f.sub > 0.04f || f.low > 0.14f || f.tail > 0.14f || f.duration > 0.18f || f.harmonicity > 0.08f);
    }

    // Added to a distance, so a negative value moves a sample forward. Unknown leaves the switch
    // and gets 0.10, behind a tom at 0.04 but ahead of a kick at 0.22.
    float bassCycleCategoryPenalty (C category)
    {
        switch (category)
        {
            case C::Kick:      return 0.22f;
            case C::Snare:     return 0.18f;
            case C::Clap:      return 0.20f;
            case C::ClosedHat: return 0.30f;
            case C::OpenHat:   return 0.28f;
            case C::Tom:       return 0.04f;
            case C::Bass:      return -0.08f;
            case C::Cymbal:    return 0.34f;
            case C::FX:        return 0.14f;
            case C::Perc:      return 0.18f;
            case C::Tonal:     return 0.06f;
            case C::Vocal:     return 0.30f;
            case C::Loop:      return 0.34f;
            case C::Ambience:  return 0.38f;
            case C::Unknown:   break;
        }
        return 0.10f;
    }

    // Most terms count only the shortfall below a floor, so more low end than the floor earns
    // nothing extra. For example, low 0.18 costs 0.52 * 0.10 = 0.052 and low 0.40 costs 0. High
    // and onsets cost from zero upwards, transient only above 0.58.
    float bassCycleShapePenalty (const SampleFeatures& f)
    {
        const auto d = normalizedDuration (f.duration);
        return 0.52f * std::max (0.0f, 0.28f - f.low) + 0.95f * std::max (0.0f, 0.12f - f.sub)
             + 0.48f * std::max (0.0f, 0.2f - f.harmonicity) + 0.34f * std::max (0.0f, 0.28f - d)
             + 0.32f * std::max (0.0f, 0.2f - f.tail) + 0.18f * f.high + 0.10f * f.onsets
             + 0.26f * std::max (0.0f, f.transient - 0.58f);
    }

    // Rates a sample without any source to compare it to; lower is more bass-like. The category
    // sets the base, the name shifts it and missing bass features add to it.
    float bassPoolScore (const SamplePoint& p)
    {
        float base = 0.18f;
        switch (p.category)
        {
            case C::Kick:  base = 0.10f; break;
            case C::Snare: case C::Clap: case C::ClosedHat: case C::OpenHat: case C::Cymbal: base = 0.48f; break;
            case C::Perc:  base = 0.26f; break;
            case C::Tom:   base = 0.06f; break;
            case C::Bass:  base = -0.34f; break;
            case C::FX:    base = 0.22f; break;
            case C::Tonal: base = -0.10f; break;
            case C::Vocal: case C::Loop: case C::Ambience: base = 0.40f; break;
            case C::Unknown: break;
        }

        // Several words from one list count once, but both lists may apply: a name with 808 and
        // loop nets -0.18 + 0.24 = +0.06.
        if (nameContainsAny (p, { "808", "bass", "sub", "low", "reese", "rumble", "boom", "glide", "bassline" }))
            base -= 0.18f;
        if (nameContainsAny (p, { "loop", "break", "vocal", "vox", "texture", "textu", "top" }))
            base += 0.24f;

        const auto& f = p.features;
        const auto d = normalizedDuration (f.duration);
        return base + 0.95f * std::max (0.0f, 0.28f - f.low) + 1.55f * std::max (0.0f, 0.12f - f.sub)
             + 0.72f * std::max (0.0f, 0.14f - f.harmonicity) + 0.46f * std::max (0.0f, 0.22f - d)
             + 0.40f * std::max (0.0f, 0.18f - f.tail) + 0.24f * f.high + 0.12f * f.onsets
             + 0.28f * std::max (0.0f, f.transient - 0.62f);
    }

    // Callers must handle -1: the assigned sample may lie beyond the list's length limit or fail
    // the test that filled the list.
    int indexOfId (const std::vector<SamplePoint>& list, int64_t id)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return static_cast<int> (i);
        return -1;
    }

    // One place along the list from `position`, clamped; -1 when that is the position itself (an end).
    int neighbour (int position, int direction, int size)
    {
        // Only the sign of direction matters, and 0 would go forwards, so callers turn it away
        // first. At position 4 of 5, a forward step clamps back to 4 and gives -1.
        const auto target = juce::jlimit (0, size - 1, position + (direction < 0 ? -1 : 1));
        return target == position ? -1 : target;
    }
}

//============================================================================== cycles
std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::buildLaneSimilarityCycle (int lane, int64_t sourceId,
                                                                                                int maxCount) const
{
    if (! isValidLane (lane) || maxCount < 1)
        return {};

    // Held to the end because source is an iterator into samplePoints. The returned points are
    // copies and stay valid after the lock is released.
    const juce::ScopedReadLock lock (libraryLock);
    const auto source = std::find_if (samplePoints.begin(), samplePoints.end(), [&] (const SamplePoint& p) { return p.id == sourceId; });
    if (source == samplePoints.end())
        return {};

    std::vector<Scored> preferred, others;
    for (const auto& p : samplePoints)
    {
        if (p.id == sourceId)
            continue;

        // A distance of 0.20 with another category and lane rank 2 scores 0.20 + 0.045 + 0.05 =
        // 0.295.
        auto score = sampleDistance (*source, p) + (p.category != source->category ? 0.045f : 0.0f);
        const auto rank = laneCategoryRank (lane, p.category);
        if (rank < 99)
            preferred.emplace_back (score + 0.025f * static_cast<float> (rank), p);
        else
            others.emplace_back (score + 0.16f, p);
    }

    // The groups are sorted apart and joined afterwards, so a sample of rank 99 or above follows
    // all preferred ones, even when its own score is lower.
    sortByScore (preferred);
    sortByScore (others);

    std::vector<SamplePoint> cycle { *source };
    appendPoints (cycle, preferred);
    appendPoints (cycle, others);
    // Cutting after the sort drops the farthest samples. The source at index 0 survives because
    // maxCount is at least 1.
    cycle.resize (std::min (cycle.size(), static_cast<size_t> (maxCount)));
    return cycle;
}

std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::buildBassSimilarityCycle (int64_t sourceId, int maxCount) const
{
    if (maxCount < 1)
        return {};

    const juce::ScopedReadLock lock (libraryLock);
    const auto source = std::find_if (samplePoints.begin(), samplePoints.end(), [&] (const SamplePoint& p) { return p.id == sourceId; });
    if (source == samplePoints.end())
        return {};

    // Starting with the source keeps it from being listed twice. Both passes share the set, so a
    // strict match is not added again with the relaxed penalty.
    std::set<int64_t> taken { sourceId };
    std::vector<Scored> candidates;

    const auto pass = [&] (bool (*test) (const SamplePoint&), float extraPenalty)
    {
        for (const auto& p : samplePoints)
            if (taken.count (p.id) == 0 && test (p))
            {
                taken.insert (p.id);
                candidates.emplace_back (sampleDistance (*source, p) + bassCycleCategoryPenalty (p.category)
                                             + bassCycleShapePenalty (p.features) + extraPenalty, p);
            }
    };

    pass (passesStrictBassTest, 0.0f);
    // The relaxed test runs only when strict matches are few: below 6 for maxCount 18, below 3 for
    // maxCount 4. Its 0.22 is a handicap, not a barrier; all candidates are sorted together, so a
    // close relaxed match can pass a distant strict one.
    if (static_cast<int> (candidates.size()) < std::min (6, std::max (1, maxCount - 1)))
        pass (passesRelaxedBassTest, 0.22f);

    sortByScore (candidates);
    std::vector<SamplePoint> cycle { *source };
    appendPoints (cycle, candidates);
    cycle.resize (std::min (cycle.size(), static_cast<size_t> (maxCount)));
    return cycle;
}

std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::buildBassLibraryPool() const
{
    const juce::ScopedReadLock lock (libraryLock);
    std::set<int64_t> taken;
    std::vector<Scored> candidates;

    const auto pass = [&] (bool (*test) (const SamplePoint&), float extraPenalty)
    {
        for (const auto& p : samplePoints)
            if (taken.count (p.id) == 0 && test (p))
            {
                taken.insert (p.id);
                candidates.emplace_back (bassPoolScore (p) + extraPenalty, p);
            }
    };

    pass (passesStrictBassTest, 0.0f);
    // The same two-stage fill as the similarity cycle, with a fixed threshold of 8 and no length
    // limit on the result.
    if (candidates.size() < 8)
        pass (passesRelaxedBassTest, 0.18f);

    sortByScore (candidates);
    std::vector<SamplePoint> pool;
    appendPoints (pool, candidates);
    return pool;
}

//============================================================================== stepping
bool TolvaneAudioProcessor::stepLaneSampleSimilarityInternal (DrumBank bank, int lane, int direction, bool audition, bool select)
{
    if (! isValidLane (lane) || direction == 0)
        return false;

    const auto record = getLaneSampleAssignment (bank, lane);
    if (record.sampleId == 0)
        return false;

    // Reusing the stored source keeps the list steady between steps. Zero means none is stored,
    // and the assigned sample becomes the source.
    auto source = record.similaritySourceId != 0 ? record.similaritySourceId : record.sampleId;
    auto cycle = buildLaneSimilarityCycle (lane, source, cycleLength);
    // A source that has left the library yields an empty list, so the walk starts again around the
    // assigned sample before giving up.
    if (cycle.size() < 2)
    {
        source = record.sampleId;
        cycle = buildLaneSimilarityCycle (lane, source, cycleLength);
        if (cycle.size() < 2)
            return false;
    }

    const auto size = static_cast<int> (cycle.size());
    // When the assigned sample is not in the list, the stored index stands in for it, clamped to
    // the list: index 20 in a list of 18 becomes 17.
    auto position = indexOfId (cycle, record.sampleId);
    if (position < 0)
        position = juce::jlimit (0, size - 1, record.similarityIndex);

    const auto target = neighbour (position, direction, size);
    if (target < 0)
        return false;

    return assignSampleToLaneInternal (bank, cycle[static_cast<size_t> (target)].id, lane, audition, select, source, target);
}

bool TolvaneAudioProcessor::stepLaneSampleSimilarity (DrumBank bank, int lane, int direction)
{
    return stepLaneSampleSimilarityInternal (bank, lane, direction, true, true);
}

bool TolvaneAudioProcessor::stepKitSampleSimilarity (DrumBank bank, int direction)
{
    if (direction == 0)
        return false;

    const auto selected = getSelectedLane (bank);
    bool changed = false;
    // Locked lanes keep their sample. The step call stands left of the || so that an earlier
    // success cannot short-circuit it and leave later lanes unstepped.
    for (int lane = 0; lane < numLanes; ++lane)
        if (! isLaneSoundLocked (bank, lane))
            changed = stepLaneSampleSimilarityInternal (bank, lane, direction, false, false) || changed;

    if (changed)
        setSelectedLane (bank, selected);

    return changed;
}

bool TolvaneAudioProcessor::stepBassSampleSimilarity (int direction)
{
    if (direction == 0 || isBassSoundLocked())
        return false;

    const auto record = getBassSampleAssignment();
    if (record.sampleId == 0)
        return stepBassLibrarySample (direction);

    auto source = record.similaritySourceId != 0 ? record.similaritySourceId : record.sampleId;
    auto cycle = buildBassSimilarityCycle (source, cycleLength);
    if (cycle.size() < 2)
    {
        source = record.sampleId;
        cycle = buildBassSimilarityCycle (source, cycleLength);
        if (cycle.size() < 2)
            return stepBassLibrarySample (direction);
    }

    const auto position = indexOfId (cycle, record.sampleId);
    // Unlike a lane, the bass does not fall back on its stored index here; it moves through the
    // library pool instead.
    if (position < 0)
        return stepBassLibrarySample (direction);

    const auto target = neighbour (position, direction, static_cast<int> (cycle.size()));
    // The end of the cycle stops the walk; it does not continue into the pool.
    if (target < 0)
        return false;

    return assignBassAndWalk (cycle[static_cast<size_t> (target)].id, source, target);
}

bool TolvaneAudioProcessor::stepBassLibrarySample (int direction)
{
    if (direction == 0 || isBassSoundLocked())
        return false;

    const auto pool = buildBassLibraryPool();
    if (pool.empty())
        return false;

    const auto size = static_cast<int> (pool.size());
    // Used when the assigned sample is not in the pool: forwards enters at the best match,
    // backwards at the last one.
    auto target = direction < 0 ? size - 1 : 0;

    const auto current = getAssignedBassSampleId();
    if (const auto position = current != 0 ? indexOfId (pool, current) : -1; position >= 0)
    {
        target = neighbour (position, direction, size);
        if (target < 0)
            return false;
    }

    // The sample becomes its own source at index 0, so the next similarity step builds a cycle
    // around it.
    const auto id = pool[static_cast<size_t> (target)].id;
    return assignBassAndWalk (id, id, 0);
}

// Assigns the bass sample with audition and, on success, records where the bass stands in its walk.
bool TolvaneAudioProcessor::assignBassAndWalk (int64_t sampleId, int64_t sourceId, int index)
{
    if (! assignSampleToBassInternal (sampleId, true))
        return false;

    // Reached only after a successful assignment, so the recorded source and index describe the
    // sample now in use.
    SampleAssignmentEdit edit (*this);
    edit.bass().similaritySourceId = sourceId;
    edit.bass().similarityIndex = index;
    return true;
}
