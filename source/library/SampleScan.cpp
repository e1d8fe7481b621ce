/*
 * Keeps the list of sample folders and rebuilds the library's points from the files in them.
 * Changing the folders only raises a request flag and wakes the scan thread; runSampleScan then
 * walks the files, reuses or computes each analysis, corrects it by manual override or prototype
 * bank, and places the point on the map. Points are published in batches, then once more after
 * refinement and sorting. The points, caches and folder list are shared under libraryLock, which
 * is taken for short copies and updates and not while audio is read. The revision counter goes up
 * after each publication.
 */
#include "library/SampleScan.h"

#include "core/PluginProcessor.h"
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleFileWalk.h"
#include "library/SampleMapLayout.h"
#include "library/SampleScanThread.h"

#include <algorithm>
#include <cmath>

using namespace tolvane;

namespace tolvane
{

// Fills only what the analysis determines. The scan sets id, name, folder, colour, position and
// favourite itself; the prototype comparison does without them.
SamplePoint makeSamplePointForContentAnalysis (const juce::String& path, const SampleFeatures& features,
                                               const SampleContentAnalysis& analysis)
{
    SamplePoint point;
    point.path = path;
    point.setAnalysis (analysis);
    point.features = features;
    return point;
}

bool applySampleContentOverrideIfPresent (const juce::String& path,
                                          const std::map<juce::String, SampleContentType>& overrides,
                                          const SampleFeatures& features, SampleContentAnalysis& analysis)
{
    const auto found = overrides.find (path);
    // A stored Unknown counts as no override, so the caller goes on to the prototype bank.
    if (found == overrides.end() || found->second == SampleContentType::Unknown)
        return false;

    analysis = makeManualSampleContentAnalysis (found->second, features);
    return true;
}

SampleContentAnalysis makeManualSampleContentAnalysis (SampleContentType type, const SampleFeatures& features)
{
    auto analysis = makeModelSampleContentAnalysis (type, 1.0f, features);
    // Set again so that a manual choice holds full confidence whatever the helper makes of its
    // argument; no bar up to 1.0 then rates it weak by confidence.
    analysis.confidence = 1.0f;
    return analysis;
}

bool isWeakSampleContentAnalysis (const SampleContentAnalysis& analysis, float confidenceBar) noexcept
{
    // The comparison is strict: a confidence of exactly 0.55 passes a bar of 0.55.
    return analysis.contentType == SampleContentType::Unknown || analysis.category == SampleCategory::Unknown
           || analysis.confidence < confidenceBar;
}

bool applyPrototypeBankToWeakAnalysis (const juce::String& path, const SampleFeatures& features,
                                       SampleContentAnalysis& analysis, const SampleContentPrototypeBank& bank)
{
    // This bar is higher than the 0.55 used for inferring cached results again, so a cached
    // analysis at 0.70 is not inferred again but can still be changed by the bank.
    if (! isWeakSampleContentAnalysis (analysis, 0.82f))
        return false;

    // The bank works on points, so a temporary one carries the analysis in and out. When the bank
    // declines, the caller's analysis stays as it was.
    auto point = makeSamplePointForContentAnalysis (path, features, analysis);
    if (! applySampleContentPrototypeBank (point, bank, 0.61f, 0.04f, 0.08f))
        return false;

    analysis = point.getAnalysis();
    return true;
}

} // namespace tolvane

namespace
{
    constexpr float longestAnalysedSeconds = 7.0f;
    constexpr size_t pointsPerBatch = 20;
    constexpr juce::uint32 millisecondsPerBatch = 75;

    // Final order of the library: by category, then by name, naturally and ignoring case.
    void sortPublishedPoints (std::vector<SamplePoint>& points)
    {
        // The sort is stable, so samples equal in category and name keep the order in which the
        // scan found them. Category order is the numeric order of the enum.
        std::stable_sort (points.begin(), points.end(), [] (const SamplePoint& a, const SamplePoint& b)
        {
            const auto ca = static_cast<int> (a.category), cb = static_cast<int> (b.category);
            if (ca != cb)
                return ca < cb;
            return a.name.compareNatural (b.name, false) < 0;
        });
    }
}

//============================================================================== folders and requests

juce::String TolvaneAudioProcessor::getSampleScanCurrentFile() const
{
    // A lock of its own lets the file name be read without waiting for libraryLock.
    const juce::ScopedLock lock (scanFileLock);
    return currentScanFile;
}

juce::StringArray TolvaneAudioProcessor::getSampleFolders() const
{
    const juce::ScopedReadLock lock (libraryLock);
    return sampleFolders;
}

void TolvaneAudioProcessor::addSampleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    {
        const juce::ScopedWriteLock lock (libraryLock);
        // A folder already in the list is not added twice, but the save and the new scan below
        // still happen.
        sampleFolders.addIfNotAlreadyThere (folder.getFullPathName());
    }

    ++sampleLibraryRevision;
    savePersistentLibraryState();
    requestSampleScan();
}

void TolvaneAudioProcessor::removeSampleFolder (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return; // the list holds full paths only

    const auto normalised = juce::File (path).getFullPathName();
    bool removed = false;

    {
        // A folder stored in another spelling ("/a/b/" from an older file or a project) is the same folder.
        const juce::ScopedWriteLock lock (libraryLock);
        // Runs backwards because remove shifts the later entries down; all matching spellings go
        // in one pass. Entries are tested for being absolute before a File is built from them, as
        // juce::File expects a full path.
        for (int index = sampleFolders.size(); --index >= 0;)
        {
            if (sampleFolders[index] == path || sampleFolders[index] == normalised
                || (juce::File::isAbsolutePath (sampleFolders[index]) && juce::File (sampleFolders[index]).getFullPathName() == normalised))
            {
                sampleFolders.remove (index);
                removed = true;
            }
        }
    }

    // With no match there is nothing to save, and no scan is started.
    if (! removed)
        return;

    ++sampleLibraryRevision;
    savePersistentLibraryState();
    requestSampleScan();
}

void TolvaneAudioProcessor::rescanSampleLibrary()
{
    requestSampleScan();
}

// A request made while a scan runs is folded into one further scan.
void TolvaneAudioProcessor::requestSampleScan()
{
    // The flag is set before the wake so that the woken thread finds the request. Without a thread
    // the request simply stays set.
    sampleScanRequested.store (true);

    if (sampleScanThread != nullptr)
        sampleScanThread->wake();
}

//============================================================================== classification and placement

SampleContentAnalysis TolvaneAudioProcessor::inferSampleContentForScan (const juce::String& fileNameWithoutExtension,
                                                                       const SampleFeatures& features) const
{
    return inferSampleContentWithClassifier (sampleContentClassifier.get(), fileNameWithoutExtension, features);
}

void TolvaneAudioProcessor::refineScannedSampleContent (std::vector<SamplePoint>& points)
{
    refineSampleContentPoints (points);
}

juce::Point<float> TolvaneAudioProcessor::makeSpacePoint (SampleCategory category, const SampleFeatures& features,
                                                          const juce::String& path)
{
    return computeSampleMapPosition (category, features, path);
}

//============================================================================== the scan

// One whole scan of the current folders, on the scan thread. It stops between files when the thread is
// asked to exit; what it analysed until then is cached and published, and entries of files it did not
// reach are kept.
void TolvaneAudioProcessor::runSampleScan()
{
    // Held for the whole scan, so two scans cannot interleave their updates.
    const juce::ScopedLock scanGuard (sampleScanLock);
    const auto shouldStop = [] { return juce::Thread::currentThreadShouldExit(); };
    const auto setScanFile = [this] (const juce::String& name)
    {
        const juce::ScopedLock lock (scanFileLock);
        currentScanFile = name;
    };

    // The name and progress are reset before the flag goes up, so whoever sees a running scan does
    // not read the previous scan's values.
    setScanFile ({});
    sampleScanProgress.store (0.0f);
    sampleScanInProgress.store (true);

    juce::StringArray folders;
    std::set<juce::String> favourites;
    std::map<juce::String, SampleContentType> overrides;
    SampleContentPrototypeBank bank;
    {
        // The scan works on copies, so the library stays available while files are read. The
        // copied bank also learns from this scan's points without touching the shared one until
        // the end.
        const juce::ScopedReadLock lock (libraryLock);
        folders = sampleFolders;
        favourites = favouriteSamplePaths;
        overrides = sampleContentOverrides;
        bank = sampleContentPrototypes;
    }
    // The bank is indexed by content type, so each entry's type is set from its position.
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i].type = static_cast<SampleContentType> (i);

    {
        const juce::ScopedWriteLock lock (libraryLock);
        // From here until the first batch is published, lookups by id find nothing.
        samplePoints.clear();
    }
    ++sampleLibraryRevision;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto files = findSampleFiles (folders, shouldStop);
    // The walk may itself have been cut short, leaving an incomplete file list, so the stop state
    // is recorded before the loop.
    bool stopped = shouldStop();
    // At least 1, so that an empty library does not divide by zero.
    const int total = juce::jmax (1, static_cast<int> (files.size()));
    int processed = 0;
    size_t publishedCount = 0;
    auto lastPublish = juce::Time::getMillisecondCounter();

    std::set<juce::String> seen;
    std::vector<SamplePoint> points;
    points.reserve (files.size());

    const auto countProcessed = [&]
    {
        ++processed;
        sampleScanProgress.store (static_cast<float> (processed) / static_cast<float> (total));
    };

    for (const auto& file : files)
    {
        if (shouldStop())
        {
            stopped = true;
            break;
        }

        const auto path = file.getFullPathName();
        // Recorded before the file is opened, so a file that exists but cannot be read keeps its
        // cache entry.
        seen.insert (path);
        setScanFile (file.getFileName());
        sampleScanProgress.store (static_cast<float> (processed) / static_cast<float> (total));

        SampleFeatures features;
        SampleContentAnalysis analysis;
        float sourceDuration = 0.0f;
        bool cached = false, reinferred = false, measured = false;
        const auto size = static_cast<int64_t> (file.getSize());
        const auto modified = static_cast<int64_t> (file.getLastModificationTime().toMilliseconds());

        {
            const juce::ScopedReadLock lock (libraryLock);
            const auto entry = sampleAnalysisCache.find (path);
            // An entry is valid only while both size and modification time match; otherwise the
            // file is analysed as new.
            if (entry != sampleAnalysisCache.end() && entry->second.size == size && entry->second.modified == modified)
            {
                features = entry->second.features;
                analysis = entry->second.analysis;
                sourceDuration = entry->second.sourceDuration;
                cached = true;
            }
        }

        // A file's reader is opened at most once, and only when needed.
        std::unique_ptr<juce::AudioFormatReader> reader;
        bool readerOpened = false;
        const auto getReader = [&]() -> juce::AudioFormatReader*
        {
            if (! readerOpened)
            {
                // Set before the attempt, so a failed open is remembered and not repeated by the
                // second caller.
                readerOpened = true;
                reader = openSampleReader (formats, file);
            }
            return reader.get();
        };

        const auto storeCacheEntry = [&]
        {
            const juce::ScopedWriteLock lock (libraryLock);
            // The lambda captures by reference and stores the values as they are at the moment of
            // the call, so it must run after the last change meant for the cache.
            sampleAnalysisCache[path] = { size, modified, sourceDuration, features, analysis };
            sampleAnalysisCacheUnsaved.store (true);
        };

        // Written as a negation so that NaN is caught along with zero. A cached entry without a
        // duration is measured here but keeps its features and analysis.
        if (! (sourceDuration > 0.0f))
        {
            auto* opened = getReader();
            if (opened == nullptr)
            {
                countProcessed();
                continue;
            }

            sourceDuration = static_cast<float> (static_cast<double> (opened->lengthInSamples) / juce::jmax (1.0, opened->sampleRate));
            measured = true;
        }

        // Long files get no point, but their duration is cached so the next scan can skip them
        // without opening them. A file of 441000 frames at 44100 Hz lasts 10 s and is left out;
        // one of exactly 7 s is analysed.
        if (sourceDuration > longestAnalysedSeconds)
        {
            if (! cached || measured)
                storeCacheEntry();
            countProcessed();
            continue;
        }

        const auto name = file.getFileNameWithoutExtension();

        if (! cached)
        {
            auto* opened = getReader();
            if (opened == nullptr)
            {
                countProcessed();
                continue;
            }

            features = analyseSampleReader (*opened);
            analysis = inferSampleContentForScan (name, features);
        }
        else if (isWeakSampleContentAnalysis (analysis, 0.55f))
        {
            // A weak cached result is inferred again from the stored features, without reading
            // audio. It counts as changed only if type or category differ or the confidence moves
            // by more than 0.0001, which avoids needless cache writes.
            const auto again = inferSampleContentForScan (name, features);
            if (again.contentType != analysis.contentType || again.category != analysis.category
                || std::abs (again.confidence - analysis.confidence) > 0.0001f)
            {
                analysis = again;
                reinferred = true;
            }
        }

        reader.reset();

        // A manual override wins outright; the bank is consulted only without one. This must come
        // before the placement below, since category decides both position and colour.
        if (! applySampleContentOverrideIfPresent (path, overrides, features, analysis))
            applyPrototypeBankToWeakAnalysis (path, features, analysis, bank);

        // A change made only by the override or the bank does not trigger a store here; it reaches
        // the cache when the final analyses are written back after the loop.
        if (! cached || reinferred || measured)
            storeCacheEntry();

        const auto position = makeSpacePoint (analysis.category, features, path);
        auto point = makeSamplePointForContentAnalysis (path, features, analysis);
        point.id = sampleIdFromPath (path);
        point.name = name;
        point.folder = folderNameForPath (path);
        point.colour = colourForCategory (analysis.category);
        point.x = position.x;
        point.y = position.y;
        point.favourite = favourites.count (path) > 0;
        // Added only after its own classification, so a sample is not compared with itself, while
        // later files meet the updated bank. The result can therefore depend on file order. It
        // must also precede the move of the point.
        addPointToSampleContentPrototypeBank (bank, point);
        points.push_back (std::move (point));

        countProcessed();
        const auto now = juce::Time::getMillisecondCounter();

        // Both limits must be met: 20 new points after 30 ms still wait until 75 ms have passed.
        // The unsigned subtraction stays right when the millisecond counter wraps. The last file
        // starts no batch, because the final publication follows anyway.
        if (points.size() >= publishedCount + pointsPerBatch && now - lastPublish >= millisecondsPerBatch
            && processed < total)
        {
            {
                const juce::ScopedWriteLock lock (libraryLock);
                // A copy, since the scan keeps adding to its own list.
                samplePoints = points;
            }
            ++sampleLibraryRevision;
            publishedCount = points.size();
            lastPublish = now;
        }
    }

    // Only a complete walk knows which files are gone; an interrupted one keeps every entry it did not reach.
    if (! stopped)
    {
        const juce::ScopedWriteLock lock (libraryLock);
        for (auto entry = sampleAnalysisCache.begin(); entry != sampleAnalysisCache.end();)
        {
            if (seen.count (entry->first) > 0)
                ++entry;
            else
            {
                // erase returns the next entry, which keeps the iteration valid.
                entry = sampleAnalysisCache.erase (entry);
                sampleAnalysisCacheUnsaved.store (true);
            }
        }
    }

    // Refinement gets the whole set of points at once, so it waits until the loop is over. The
    // bank is then rebuilt from the refined points and replaces the one that grew during the scan.
    refineScannedSampleContent (points);

    {
        auto finalBank = buildSampleContentPrototypeBank (points);
        const juce::ScopedWriteLock lock (libraryLock);
        sampleContentPrototypes = std::move (finalBank);
        sampleAnalysisCacheUnsaved.store (true);
        for (const auto& point : points)
        {
            // Only entries that already exist are updated. Long files have no point, so their
            // entries stay unchanged.
            const auto entry = sampleAnalysisCache.find (point.path);
            if (entry != sampleAnalysisCache.end())
                entry->second.analysis = point.getAnalysis();
        }
    }

    // Sorting follows refinement because the category is the first sort key.
    sortPublishedPoints (points);
    {
        const juce::ScopedWriteLock lock (libraryLock);
        // The move empties the local list, so the bank and the cache updates above have to come
        // first.
        samplePoints = std::move (points);
    }
    ++sampleLibraryRevision;

    savePersistentSampleAnalysisCache();

    sampleScanProgress.store (0.0f);
    setScanFile ({});
    // Cleared last, so the scan still counts as running while the cache is saved and the progress
    // is reset.
    sampleScanInProgress.store (false);
}
