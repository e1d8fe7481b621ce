/*
 * Answers searches over the sample library, measures how alike two samples are, and applies
 * history, favourite and content-type edits. Queries copy data out under a shared libraryLock,
 * while edits take it exclusively and raise sampleLibraryRevision. A content override runs in
 * stages: the library point is updated under libraryLock, that lock is released, and the lanes and
 * bass playing the file are then updated under sampleAssignmentLock. Samples are addressed by id
 * from outside, but favourites, overrides and history are keyed by path, so an id is first
 * resolved to a path.
 */
#include "core/PluginProcessor.h"

#include "library/LibraryQueries.h"
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleScan.h"

#include <cmath>
#include <optional>
#include <tuple>

using namespace tolvane;

namespace
{
    // Linear scan, null when no point has the id. The result points into the vector, so it is
    // valid only while the caller holds the lock and the vector is not resized.
    const SamplePoint* findPoint (const std::vector<SamplePoint>& points, int64_t id)
    {
        for (const auto& point : points)
            if (point.id == id)
                return &point;
        return nullptr;
    }

    SamplePoint* findPoint (std::vector<SamplePoint>& points, int64_t id)
    {
        // std::as_const selects the const overload; without it this function would call itself
        // forever. Casting const away is sound because the vector came in as non-const.
        return const_cast<SamplePoint*> (findPoint (std::as_const (points), id));
    }

    // The first cached path whose id is the given one, in key order.
    template <typename Cache>
    auto findCachedPathById (Cache& cache, int64_t id)
    {
        // The map is keyed by path, so the id is computed again for each key until one matches.
        // Cost grows with the cache, which is why callers try the point list first.
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (sampleIdFromPath (it->first) == id)
                return it;
        return cache.end();
    }
}

//============================================================================== free helpers
bool tolvane::isNonDrumSampleCategory (SampleCategory category) noexcept
{
    return category == SampleCategory::Tonal || category == SampleCategory::Vocal
        || category == SampleCategory::Loop || category == SampleCategory::Ambience;
}

bool tolvane::isManualSampleContentType (SampleContentType type) noexcept
{
    return type != SampleContentType::Unknown;
}

void tolvane::applyContentAnalysisToPoint (SamplePoint& point, const SampleContentAnalysis& analysis)
{
    point.setAnalysis (analysis);
    // The colour is looked up after setAnalysis has run, so it follows the category the point then
    // holds.
    point.colour = colourForCategory (point.category);
}

SampleFeatures tolvane::makeSampleFeaturesFromPoint (const SamplePoint& point)
{
    return point.features;
}

std::array<SampleCategory, 4> tolvane::preferredCategoriesForLane (int lane) noexcept
{
    using C = SampleCategory;
    // Rows are lanes and columns run from most to least preferred, so reordering a row changes the
    // ranks. Lane 2 lists Snare, Clap, Perc, Tom: laneCategoryRank gives Clap 1 and Kick 99.
    static constexpr std::array<std::array<C, 4>, numLanes> table { {
        { C::Kick, C::Tom, C::Perc, C::Snare },
        { C::Kick, C::Tom, C::Perc, C::FX },
        { C::Snare, C::Clap, C::Perc, C::Tom },
        { C::Clap, C::Snare, C::Perc, C::FX },
        { C::ClosedHat, C::OpenHat, C::Perc, C::Cymbal },
        { C::OpenHat, C::ClosedHat, C::Cymbal, C::Perc },
        { C::Perc, C::Tom, C::FX, C::Clap },
        { C::FX, C::Perc, C::Cymbal, C::Tom },
    } };

    if (! isValidLane (lane))
        return { C::Unknown, C::Unknown, C::Unknown, C::Unknown };

    return table[static_cast<size_t> (lane)];
}

int tolvane::laneCategoryRank (int lane, SampleCategory category) noexcept
{
    const auto preferred = preferredCategoriesForLane (lane);
    for (size_t rank = 0; rank < preferred.size(); ++rank)
        if (preferred[rank] == category)
            return static_cast<int> (rank);
    // Listed categories rank 0 to 3, so 99 places an unlisted one behind them all when lower is
    // better.
    return 99;
}

//============================================================================== listing and search
std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::getSamplePoints (juce::String query,
                                                                                       SpaceViewFilter filter) const
{
    return copyFilteredSamplePoints (query, filter);
}

std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::copyFilteredSamplePoints (const juce::String& query,
                                                                                                SpaceViewFilter filter) const
{
    // The lock covers the whole search, and points are returned by value, so callers can keep the
    // result after it is released.
    const juce::ScopedReadLock lock (libraryLock);

    if (filter == SpaceViewFilter::All && query.trim().isEmpty())
        return samplePoints;

    std::vector<SamplePoint> result;
    result.reserve (samplePoints.size());

    if (filter == SpaceViewFilter::History)
    {
        // Results follow the history, newest first, not library order. A path that is no longer
        // among the library points is skipped but stays in the history.
        for (const auto& path : sampleHistory)
        {
            const auto found = std::find_if (samplePoints.begin(), samplePoints.end(),
                                             [&] (const SamplePoint& p) { return p.path == path; });
            if (found != samplePoints.end() && sampleMatchesSearch (*found, query))
                result.push_back (*found);
        }

        return result;
    }

    for (const auto& point : samplePoints)
        if ((filter != SpaceViewFilter::Favourites || point.favourite) && sampleMatchesSearch (point, query))
            result.push_back (point);

    return result;
}

bool TolvaneAudioProcessor::sampleMatchesSearch (const SamplePoint& point, const juce::String& query)
{
    // The trimmed query is matched as one piece of text, not word by word. Fields are joined with
    // spaces, so "boom kicks" finds a sample named Boom in the folder Kicks, while "kicks boom"
    // need not.
    const auto q = query.trim().toLowerCase();
    if (q.isEmpty())
        return true;

    const auto text = (point.name + " " + point.folder + " " + point.path + " " + sampleCategoryToString (point.category)
                       + " " + sampleContentTypeToString (point.contentType)).toLowerCase();
    return text.contains (q);
}

float TolvaneAudioProcessor::sampleDistance (const SamplePoint& a, const SamplePoint& b)
{
    const auto& fa = a.features;
    const auto& fb = b.features;
    float sum = 0.0f;
    // Weighted squared difference: a weight of 1.25 and a gap of 0.2 add 1.25 * 0.04 = 0.05 to the
    // sum.
    const auto add = [&sum] (float weight, float x, float y) { sum += weight * (x - y) * (x - y); };

    add (1.25f, fa.centroid, fb.centroid);
    add (1.15f, fa.low, fb.low);
    add (0.70f, fa.mid, fb.mid);
    add (0.95f, fa.high, fb.high);
    add (1.25f, fa.transient, fb.transient);
    add (1.05f, fa.zcr, fb.zcr);
    add (0.35f, fa.peak, fb.peak);
    add (0.55f, fa.rms, fb.rms);
    add (0.90f, fa.peakPos, fb.peakPos);
    add (1.10f, fa.rolloff, fb.rolloff);
    add (1.20f, fa.flatness, fb.flatness);
    add (0.85f, fa.dominant, fb.dominant);
    add (0.90f, fa.sub, fb.sub);
    add (1.05f, fa.tail, fb.tail);
    add (0.70f, fa.crest, fb.crest);
    add (1.05f, fa.onsets, fb.onsets);
    add (1.00f, fa.harmonicity, fb.harmonicity);
    // Duration goes through normalizedDuration first, so the weight applies to the normalised gap
    // and not to the raw length.
    add (0.95f, normalizedDuration (fa.duration), normalizedDuration (fb.duration));
    for (size_t i = 0; i < fa.embed.size(); ++i)
        add (0.42f, fa.embed[i], fb.embed[i]);

    // Two known but different content types add a fixed 0.1 and skip the category penalty: a
    // feature sum of 0.15 becomes sqrt(0.25) = 0.5. If the types agree, or either is Unknown, the
    // category decides below.
    if (a.contentType != SampleContentType::Unknown && b.contentType != SampleContentType::Unknown)
    {
        if (a.contentType != b.contentType)
            return std::sqrt (sum + 0.1f);
    }

    // With identical features, Kick against Snare gives sqrt(0.12), about 0.35, and Kick against
    // Vocal gives sqrt(0.16) = 0.4.
    if (a.category != b.category)
        sum += (isNonDrumSampleCategory (a.category) || isNonDrumSampleCategory (b.category)) ? 0.16f : 0.12f;

    return std::sqrt (sum);
}

//============================================================================== history and favourites
void TolvaneAudioProcessor::noteSampleInteraction (const juce::String& path)
{
    if (path.isEmpty())
        return;

    const juce::ScopedWriteLock lock (libraryLock);
    // Removing the path before pushing it keeps each path in the history once: noting C in A, B, C
    // gives C, A, B. The trim below then drops the oldest entries.
    sampleHistory.erase (std::remove (sampleHistory.begin(), sampleHistory.end(), path), sampleHistory.end());
    sampleHistory.push_front (path);
    while (sampleHistory.size() > maxSampleHistory)
        sampleHistory.pop_back();
    sampleLibraryRevision.fetch_add (1);
}

std::vector<juce::String> TolvaneAudioProcessor::getSampleHistory() const
{
    const juce::ScopedReadLock lock (libraryLock);
    return { sampleHistory.begin(), sampleHistory.end() };
}

void TolvaneAudioProcessor::toggleSampleFavourite (int64_t sampleId)
{
    {
        const juce::ScopedWriteLock lock (libraryLock);
        auto* point = findPoint (samplePoints, sampleId);
        if (point == nullptr)
            return;

        // The path set decides the direction, not the point's flag: erasing nothing means the
        // sample was not a favourite. Both are set under one lock so that they agree afterwards.
        if (favouriteSamplePaths.erase (point->path) == 0)
        {
            favouriteSamplePaths.insert (point->path);
            point->favourite = true;
        }
        else
        {
            point->favourite = false;
        }

        sampleLibraryRevision.fetch_add (1);
    }

    // Runs after the write lock is released, so saving does not hold up readers. An unknown id has
    // already returned and saves nothing.
    savePersistentLibraryState();
}

bool TolvaneAudioProcessor::isSampleFavourite (int64_t sampleId) const
{
    const juce::ScopedReadLock lock (libraryLock);
    const auto* point = findPoint (samplePoints, sampleId);
    return point != nullptr && point->favourite;
}

//============================================================================== content overrides
bool TolvaneAudioProcessor::setSampleContentOverride (int64_t sampleId, SampleContentType type)
{
    if (sampleId < 1)
        return false;

    juce::String path;
    SampleContentAnalysis analysis;
    {
        const juce::ScopedWriteLock lock (libraryLock);
        auto* point = findPoint (samplePoints, sampleId);
        juce::String name;
        SampleFeatures features;
        std::optional<SampleContentAnalysis> cached;

        // A listed point supplies the name and features. Otherwise the id may still belong to a
        // cached file outside the current list, whose name is then taken from its path.
        if (point != nullptr)
        {
            path = point->path;
            name = point->name;
            features = makeSampleFeaturesFromPoint (*point);
        }
        else if (const auto entry = findCachedPathById (sampleAnalysisCache, sampleId); entry != sampleAnalysisCache.end())
        {
            path = entry->first;
            name = juce::File (path).getFileNameWithoutExtension();
            features = entry->second.features;
            cached = entry->second.analysis;
        }
        else
        {
            return false;
        }

        // For a listed point the cached analysis is found by path. The cache branch above has
        // already filled it in.
        if (! cached)
            if (const auto entry = sampleAnalysisCache.find (path); entry != sampleAnalysisCache.end())
                cached = entry->second.analysis;

        // Unknown means "remove the override". The cached analysis comes back if there is one;
        // otherwise the content is inferred again from name and features. Setting an override
        // leaves the cache entry alone, which makes this return possible.
        if (type == SampleContentType::Unknown)
        {
            sampleContentOverrides.erase (path);
            analysis = cached ? *cached : inferSampleContentForScan (name, features);
        }
        else
        {
            sampleContentOverrides[path] = type;
            analysis = makeManualSampleContentAnalysis (type, features);
        }

        if (point != nullptr)
        {
            // The analysis must be applied before the position is computed, because makeSpacePoint
            // takes the point's category. A sample known only from the cache has no point to move.
            applyContentAnalysisToPoint (*point, analysis);
            const auto position = makeSpacePoint (point->category, features, point->path);
            point->x = position.x;
            point->y = position.y;
        }
    }

    // Uses the copied path and category, since the point may change once libraryLock is released.
    // Pitch detection therefore does not block library readers.
    redetectAssignedRoots (path, analysis.category);

    sampleLibraryRevision.fetch_add (1);
    savePersistentLibraryState();
    return true;
}

// Every lane and the bass that plays the file take the new category and a root detected for it. The
// detection runs with no lock held; the results are written only to records still holding the same audio.
void TolvaneAudioProcessor::redetectAssignedRoots (const juce::String& path, SampleCategory category)
{
    // Shared ownership keeps the audio alive during detection even if a lane drops it meanwhile. A
    // sample used by several lanes is collected once, so it is analysed once.
    std::vector<std::shared_ptr<LoadedSample>> samples;
    {
        const juce::ScopedLock lock (sampleAssignmentLock);
        const auto collect = [&] (const LaneSampleAssignment& record)
        {
            if (record.path == path && record.sample != nullptr
                && std::find (samples.begin(), samples.end(), record.sample) == samples.end())
                samples.push_back (record.sample);
        };

        for (const auto& bank : laneSampleAssignments)
            for (const auto& record : bank)
                collect (record);
        collect (bassSampleAssignment);
    }

    // Parallel to samples: roots[i] belongs to samples[i], which the index arithmetic in update
    // relies on.
    std::vector<std::pair<int, float>> roots;
    for (const auto& sample : samples)
        roots.push_back (detectPitchFromLoadedSample (*sample, category));

    const auto update = [&] (LaneSampleAssignment& record)
    {
        // The category is set and the old root cleared in any case. If the record's audio was
        // replaced during detection, it is not in samples and the root stays at -1 with confidence
        // 0.
        record.category = category;
        record.detectedPitchMidi = -1;
        record.detectedPitchConfidence = 0.0f;

        const auto found = std::find (samples.begin(), samples.end(), record.sample);
        if (record.sample != nullptr && found != samples.end())
            std::tie (record.detectedPitchMidi, record.detectedPitchConfidence) = roots[static_cast<size_t> (found - samples.begin())];
    };

    SampleAssignmentEdit edit (*this);
    // Paths are compared again because assignments may have changed during detection. A record is
    // requested from the edit only when its path matches.
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < numLanes; ++lane)
            if (laneSampleAssignments[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)].path == path)
                update (edit.lane (bank, lane));

    if (bassSampleAssignment.path == path)
        update (edit.bass());
}

SampleContentType TolvaneAudioProcessor::getSampleContentOverride (int64_t sampleId) const
{
    if (sampleId <= 0)
        return SampleContentType::Unknown;

    const juce::ScopedReadLock lock (libraryLock);
    juce::String path;

    // Resolves the id in the same order as setSampleContentOverride, so an override set on a
    // cached, unlisted file can be read back.
    if (const auto* point = findPoint (samplePoints, sampleId))
        path = point->path;
    else if (const auto entry = findCachedPathById (sampleAnalysisCache, sampleId); entry != sampleAnalysisCache.end())
        path = entry->first;

    if (path.isEmpty())
        return SampleContentType::Unknown;

    const auto found = sampleContentOverrides.find (path);
    // Unknown is returned both for a sample without an override and for an id that resolves to no
    // path.
    return found != sampleContentOverrides.end() ? found->second : SampleContentType::Unknown;
}
