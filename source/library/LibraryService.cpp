#include "core/PluginProcessor.h"

#include "BinaryData.h"
#include "core/UserFiles.h"
#include "library/LibraryFiles.h"

using namespace tolvane;

bool TolvaneAudioProcessor::loadSampleContentModelAsset (juce::String* error)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("meridune_sample_content_model_json", size);

    auto model = std::make_unique<SampleContentClassifierModel>();
    if (model->loadFromBinaryJson (data, static_cast<size_t> (juce::jmax (0, size)), error))
        sampleContentClassifier = std::move (model);
    else
        sampleContentClassifier.reset();

    return sampleContentClassifier != nullptr;
}

namespace
{
    juce::File productFolder (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library").getChildFile ("Application Support").getChildFile (name);
    }

    constexpr const char* cacheFileName = "sample-analysis-cache.xml.gz";
    constexpr const char* libraryStateFileName = "library-state.xml";

    constexpr size_t maxLibraryStateBytes = 64u * 1024u * 1024u;

    juce::File legacyFile (const char* name)
    {
        return productFolder ("Pelsinor").getChildFile (name);
    }

    // The current file, else the legacy one when only that exists.
    juce::File existingFileOrLegacy (const juce::File& current, const char* name)
    {
        if (current.exists())
            return current;
        const auto legacy = legacyFile (name);
        return legacy.existsAsFile() ? legacy : juce::File();
    }

    // Serialises every read-modify-write of the two library files: instances in this process share the
    // critical section, other processes the user's inter-process lock.
    juce::CriticalSection& libraryFilesLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    struct LibraryFilesGuard
    {
        LibraryFilesGuard() : local (libraryFilesLock()) { held = other.enter (2000); }
        ~LibraryFilesGuard() { if (held) other.exit(); }

        const juce::ScopedLock local;
        juce::InterProcessLock other { "TolvaneMeridune-library-state" };
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (LibraryFilesGuard)
    };

    bool readLibraryStateFile (const juce::File& file, PersistentLibrarySettings& settings, bool& folderRead, juce::String& reason)
    {
        juce::MemoryBlock data;
        if (! loadRegularFile (file, maxLibraryStateBytes, data, reason))
            return false;

        if (readLibraryStateData (data.getData(), data.getSize(), settings, folderRead))
            return true;

        reason = describeUnreadableDocument (data.getData(), data.getSize(), false);
        settings = PersistentLibrarySettings();
        return false;
    }

    bool readCacheFile (const juce::File& file, SampleAnalysisCacheMap& cache, SampleContentPrototypeBank& bank, juce::String& reason)
    {
        juce::MemoryBlock data;
        if (! loadRegularFile (file, maxSampleAnalysisCacheTextBytes, data, reason))
            return false;

        if (readSampleAnalysisCacheData (data.getData(), data.getSize(), cache, bank))
            return true;

        reason = describeUnreadableDocument (data.getData(), data.getSize(), true);
        return false;
    }

    // What a save builds on: the current file as it is now, else the legacy file. A current file that cannot
    // be read is moved aside first (movedAside tells); false when that fails, and then nothing may be written.
    template <typename Read>
    bool readForMerge (const juce::File& current, const char* name, bool& movedAside, Read&& read)
    {
        juce::String reason;
        movedAside = false;

        if (current.exists())
        {
            if (read (current, reason))
                return true;
            movedAside = moveUnreadableFileAside (current, reason);
            return movedAside;
        }

        if (const auto legacy = legacyFile (name); legacy.existsAsFile())
            read (legacy, reason);

        return true;
    }

    // With nothing to keep, the current file goes, unless a legacy file exists: the loader would then read
    // that instead, so an empty current file is written.
    bool mustKeepEmptyFile (const char* name)
    {
        return legacyFile (name).exists();
    }

    // The library files are saved without anyone waiting on the result: a failure goes to the log, and the
    // next save tries again.
    bool writeLibraryFile (const juce::File& file, const void* data, size_t size)
    {
        juce::String reason;
        if (writeUserFile (file, data, size, reason))
            return true;

        juce::Logger::writeToLog ("Tolvane Meridune: could not save " + file.getFullPathName() + ". " + reason
                                  + " The previous file was kept.");
        return false;
    }
}

juce::File TolvaneAudioProcessor::getPersistentSampleAnalysisCacheFile() const
{
    return productFolder ("Tolvane Meridune").getChildFile (cacheFileName);
}

juce::File TolvaneAudioProcessor::getPersistentLibraryStateFile() const
{
    return productFolder ("Tolvane Meridune").getChildFile (libraryStateFileName);
}

void TolvaneAudioProcessor::writeSampleFeaturesToTree (juce::ValueTree& tree, const SampleFeatures& features)
{
    tolvane::writeSampleFeaturesToTree (tree, features);
}

TolvaneAudioProcessor::SampleFeatures TolvaneAudioProcessor::readSampleFeaturesFromTree (const juce::ValueTree& tree)
{
    return tolvane::readSampleFeaturesFromTree (tree);
}

//============================================================================== analysis cache

void TolvaneAudioProcessor::loadPersistentSampleAnalysisCache()
{
    const auto file = existingFileOrLegacy (getPersistentSampleAnalysisCacheFile(), cacheFileName);
    if (file == juce::File())
        return;

    SampleAnalysisCacheMap cache;
    auto bank = makeResetSampleContentPrototypeBank();
    if (juce::String reason; ! readCacheFile (file, cache, bank, reason))
        return;

    const juce::ScopedWriteLock lock (libraryLock);
    sampleAnalysisCache = std::move (cache);
    sampleContentPrototypes = bank;
}

// Merges with the file as it is now: other instances' entries stay, and only entries this instance wrote
// and has since dropped leave the file. A file is deleted only when nothing is left in it.
void TolvaneAudioProcessor::savePersistentSampleAnalysisCache()
{
    SampleAnalysisCacheMap mine;
    auto bank = makeResetSampleContentPrototypeBank();
    {
        const juce::ScopedReadLock lock (libraryLock);
        mine = sampleAnalysisCache;
        bank = sampleContentPrototypes;
    }

    const LibraryFilesGuard guard;
    const auto file = getPersistentSampleAnalysisCacheFile();

    SampleAnalysisCacheMap merged;
    auto diskBank = makeResetSampleContentPrototypeBank();
    bool movedAside = false;
    if (! readForMerge (file, cacheFileName, movedAside, [&] (const juce::File& source, juce::String& reason)
                        { return readCacheFile (source, merged, diskBank, reason); }))
        return;

    for (const auto& path : sampleAnalysisCacheWrittenPaths)
        if (mine.count (path) == 0)
            merged.erase (path);
    for (const auto& [path, entry] : mine)
        merged[path] = entry;

    if (std::none_of (bank.begin(), bank.end(), [] (const auto& prototype) { return prototype.valid; }))
        bank = diskBank;

    file.getParentDirectory().createDirectory();

    bool written = false;
    if (merged.empty() && ! mustKeepEmptyFile (cacheFileName))
    {
        written = ! file.exists() || file.deleteFile();
    }
    else
    {
        const auto data = compressSampleAnalysisCache (makeSampleAnalysisCacheTree (merged, bank));
        written = ! data.isEmpty() && writeLibraryFile (file, data.getData(), data.getSize());
    }

    if (written)
    {
        sampleAnalysisCacheWrittenPaths.clear();
        for (const auto& entry : mine)
            sampleAnalysisCacheWrittenPaths.insert (entry.first);
        sampleAnalysisCacheUnsaved.store (false);
    }
}

//============================================================================== library state

PersistentLibrarySettings TolvaneAudioProcessor::capturePersistentLibrarySettings() const
{
    PersistentLibrarySettings settings;
    {
        const juce::ScopedReadLock lock (libraryLock);
        settings.folders = sampleFolders;
        settings.favourites = favouriteSamplePaths;
        for (const auto& [path, type] : sampleContentOverrides)
            if (type != SampleContentType::Unknown)
                settings.overrides[path] = type;
    }
    {
        const juce::ScopedLock lock (exportFolderLock);
        settings.exportFolder = exportFolder.getFullPathName();
    }
    settings.midiOutputEnabled = midiOutputEnabled.load();
    settings.midiOutputMap = midiOutputMap.load();
    settings.midiOutputChannel = midiOutputChannel.load();
    for (size_t k = 0; k < settings.customMidiNotes.size(); ++k)
        settings.customMidiNotes[k] = customMidiOutputNotes[k].load();
    return settings;
}

void TolvaneAudioProcessor::adoptRestoredLibrarySettings()
{
    const juce::ScopedLock lock (libraryFilesLock());
    libraryStateBaseline = capturePersistentLibrarySettings();
}

void TolvaneAudioProcessor::loadPersistentLibraryState()
{
    const auto file = existingFileOrLegacy (getPersistentLibraryStateFile(), libraryStateFileName);

    auto settings = capturePersistentLibrarySettings();
    bool folderRead = false;
    juce::String reason;

    if (file == juce::File() || ! readLibraryStateFile (file, settings, folderRead, reason))
    {
        adoptRestoredLibrarySettings();
        return;
    }

    {
        const juce::ScopedWriteLock lock (libraryLock);
        sampleFolders = settings.folders;
        favouriteSamplePaths = settings.favourites;
        sampleHistory.clear();
        sampleContentOverrides = settings.overrides;

        const juce::ScopedLock exportLock (exportFolderLock);
        if (settings.exportFolder.isNotEmpty())
            exportFolder = juce::File (settings.exportFolder);
    }

    midiOutputEnabled.store (settings.midiOutputEnabled);
    midiOutputMap.store (settings.midiOutputMap);
    midiOutputChannel.store (settings.midiOutputChannel);
    for (size_t k = 0; k < settings.customMidiNotes.size(); ++k)
        customMidiOutputNotes[k].store (settings.customMidiNotes[k]);

    adoptRestoredLibrarySettings();
    ++sampleLibraryRevision;

    if (folderRead)
        requestSampleScan();
}

// Lays this instance's own changes since its last load or save over the file as it is now, so that two
// instances never undo each other's changes and settings restored from a project never reach the file.
void TolvaneAudioProcessor::savePersistentLibraryState()
{
    const LibraryFilesGuard guard;

    const auto mine = capturePersistentLibrarySettings();
    const auto file = getPersistentLibraryStateFile();

    PersistentLibrarySettings onDisk;
    bool movedAside = false;
    if (! readForMerge (file, libraryStateFileName, movedAside, [&onDisk] (const juce::File& source, juce::String& reason)
                        { bool folderRead = false; return readLibraryStateFile (source, onDisk, folderRead, reason); }))
        return;

    // A file damaged since this instance read it holds nothing to merge with: this instance's own settings,
    // what it loaded with its changes since, take its place.
    const auto merged = movedAside ? mine : mergeLibrarySettings (onDisk, libraryStateBaseline, mine);

    file.getParentDirectory().createDirectory();

    bool written = false;
    if (merged.isEmpty() && ! mustKeepEmptyFile (libraryStateFileName))
    {
        written = ! file.exists() || file.deleteFile();
    }
    else if (const auto xml = makeLibraryStateTree (merged).createXml())
    {
        const auto text = xml->toString();
        written = writeLibraryFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (written)
        libraryStateBaseline = mine;
}
