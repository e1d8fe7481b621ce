#include "core/PluginProcessor.h"

#include "BinaryData.h"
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

    // The current file, else the legacy one when only that exists.
    juce::File existingFileOrLegacy (const juce::File& current, const char* name)
    {
        if (current.existsAsFile())
            return current;
        const auto legacy = productFolder ("Pelsinor").getChildFile (name);
        return legacy.existsAsFile() ? legacy : juce::File();
    }

    // Serialises every read-modify-write of the library-state file: instances in this process share the
    // critical section, other processes the user's inter-process lock.
    juce::CriticalSection& libraryStateFileLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    struct LibraryStateFileGuard
    {
        LibraryStateFileGuard() : local (libraryStateFileLock()) { held = other.enter (2000); }
        ~LibraryStateFileGuard() { if (held) other.exit(); }

        const juce::ScopedLock local;
        juce::InterProcessLock other { "TolvaneMeridune-library-state" };
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (LibraryStateFileGuard)
    };

    PersistentLibrarySettings readLibraryStateFile (const juce::File& file, bool& readable, bool& folderRead)
    {
        PersistentLibrarySettings settings;
        juce::MemoryBlock data;
        readable = file.existsAsFile() && file.loadFileAsData (data)
                   && readLibraryStateData (data.getData(), data.getSize(), settings, folderRead);
        return readable ? settings : PersistentLibrarySettings();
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
    if (file == juce::File() || file.getSize() > static_cast<juce::int64> (maxSampleAnalysisCacheTextBytes))
        return;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return;

    SampleAnalysisCacheMap cache;
    auto bank = makeResetSampleContentPrototypeBank();
    if (! readSampleAnalysisCacheData (data.getData(), data.getSize(), cache, bank))
        return;

    const juce::ScopedWriteLock lock (libraryLock);
    sampleAnalysisCache = std::move (cache);
    sampleContentPrototypes = bank;
}

void TolvaneAudioProcessor::savePersistentSampleAnalysisCache()
{
    bool hasEntries = false;
    juce::ValueTree tree;
    {
        const juce::ScopedReadLock lock (libraryLock);
        hasEntries = ! sampleAnalysisCache.empty();
        if (hasEntries)
            tree = makeSampleAnalysisCacheTree (sampleAnalysisCache, sampleContentPrototypes);
    }

    const auto file = getPersistentSampleAnalysisCacheFile();
    file.getParentDirectory().createDirectory();

    if (! hasEntries)
    {
        if (file.deleteFile())
            sampleAnalysisCacheUnsaved.store (false);
        return;
    }

    const auto data = compressSampleAnalysisCache (tree);
    if (! data.isEmpty() && replaceFileAtomically (file, data.getData(), data.getSize()))
        sampleAnalysisCacheUnsaved.store (false);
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
    const juce::ScopedLock lock (libraryStateFileLock());
    libraryStateBaseline = capturePersistentLibrarySettings();
}

void TolvaneAudioProcessor::loadPersistentLibraryState()
{
    const auto file = existingFileOrLegacy (getPersistentLibraryStateFile(), libraryStateFileName);

    auto settings = capturePersistentLibrarySettings();
    bool folderRead = false;
    juce::MemoryBlock data;

    if (file == juce::File() || ! file.loadFileAsData (data)
        || ! readLibraryStateData (data.getData(), data.getSize(), settings, folderRead))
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
    const LibraryStateFileGuard guard;

    const auto mine = capturePersistentLibrarySettings();
    const auto file = getPersistentLibraryStateFile();

    bool readable = false, folderRead = false;
    const auto source = existingFileOrLegacy (file, libraryStateFileName);
    const auto onDisk = source == juce::File() ? PersistentLibrarySettings() : readLibraryStateFile (source, readable, folderRead);
    const auto merged = mergeLibrarySettings (onDisk, libraryStateBaseline, mine);

    file.getParentDirectory().createDirectory();

    bool written = false;
    if (merged.isEmpty())
    {
        written = file.deleteFile();
    }
    else if (const auto xml = makeLibraryStateTree (merged).createXml())
    {
        const auto text = xml->toString();
        written = replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (written)
        libraryStateBaseline = mine;
}
