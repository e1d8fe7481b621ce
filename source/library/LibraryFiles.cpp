/*
 * Turns the sample analysis cache and the library settings into ValueTrees and back, and looks
 * after the files that hold them. Reading goes from bytes to checked UTF-8 text, through a guarded
 * XML parser, to a tree whose root is tested before its values are taken; the cache has a gzip
 * layer around this. When a read fails, describeUnreadableDocument names the step and
 * moveUnreadableFileAside keeps the file under another name. mergeLibrarySettings joins settings
 * changed both on disk and in memory, and replaceFileAtomically hands the bytes to the file
 * writer.
 */
#include "library/LibraryFiles.h"

#include "core/PluginProcessor.h"
#include "core/StateValues.h"
#include "core/UserFiles.h"
#include "library/SampleFileWalk.h"

#include <cmath>
#include <limits>

namespace tolvane
{

namespace
{
    const juce::Identifier cacheRootType ("TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE");
    const juce::Identifier entryType ("ENTRY");
    const juce::Identifier prototypesType ("PROTOTYPES");
    const juce::Identifier prototypeType ("PROTOTYPE");
    const juce::Identifier libraryRootType ("TOLVANE_MERIDUNE_LIBRARY_STATE");
    // Accepted on reading alone; makeLibraryStateTree writes libraryRootType.
    const juce::Identifier legacyLibraryRootType ("PELSINOR_LIBRARY_STATE");
    const juce::Identifier folderType ("FOLDER");
    const juce::Identifier favouriteType ("FAVOURITE");
    const juce::Identifier overrideType ("CONTENT_OVERRIDE");
    const juce::Identifier exportSettingsType ("EXPORT_SETTINGS");
    const juce::Identifier versionId ("version"), pathId ("path"), typeId ("type");

    // readSampleAnalysisCacheTree refuses any other number, so raising this makes it reject the
    // caches already stored.
    constexpr int cacheVersion = 4;

    // A missing property reads as 0. The result is not tested here; the cache reader checks it for
    // infinity and NaN.
    float readFloat (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return tree.hasProperty (id) ? static_cast<float> (tolvane::state::readNumber (tree[id])) : 0.0f;
    }

    template <typename Value>
    void setNumber (juce::ValueTree& tree, const char* id, Value value)
    {
        tree.setProperty (juce::Identifier (id), value, nullptr);
    }

    std::array<juce::Identifier, sampleEmbeddingSize> makeEmbedIds()
    {
        std::array<juce::Identifier, sampleEmbeddingSize> ids;
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = juce::Identifier ("embed" + juce::String (static_cast<int> (i)));
        return ids;
    }

    // Built once, on first use: the embedding is read and written for each entry, and making an
    // Identifier looks its name up in a shared pool.
    const std::array<juce::Identifier, sampleEmbeddingSize>& embedIds()
    {
        static const auto ids = makeEmbedIds();
        return ids;
    }

    bool isFinite (float value) noexcept { return std::isfinite (value); }

    bool allFinite (const SampleFeatures& features)
    {
        for (int i = 0; i < SampleFeatures::numValues; ++i)
            if (! isFinite (features.getValue (i)))
                return false;
        for (const auto value : features.embed)
            if (! isFinite (value))
                return false;
        return true;
    }

    // The prototype's stored means in their written order, with their attribute names.
    template <typename Prototype, typename Visit>
    void forEachPrototypeValue (Prototype& p, Visit&& visit)
    {
        // Writer and reader both go through this list, so a value added here is stored and read
        // under the same name, and a file without it reads 0. Prototype is a template parameter so
        // that the writer can pass a const object and the reader one to fill.
        visit ("durationNorm", p.durationNorm);
        visit ("lowRatio", p.lowRatio);
        visit ("midRatio", p.midRatio);
        visit ("highRatio", p.highRatio);
        visit ("transient", p.transient);
        visit ("tailEnergyRatio", p.tailEnergyRatio);
        visit ("harmonicity", p.harmonicity);
        visit ("subRatio", p.subRatio);
        visit ("onsetDensity", p.onsetDensity);
    }

    // Our files are always valid UTF-8; anything else is damage, and the XML reader is not given it.
    juce::String textFromUtf8 (const void* data, size_t size)
    {
        const auto* chars = static_cast<const char*> (data);
        // An empty string stands for every refusal here, and parseXmlTree turns it into an invalid
        // tree. The upper limit is needed because the string calls take the length as an int.
        if (data == nullptr || size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max())
            || ! juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (size)))
            return {};
        return juce::String::fromUTF8 (chars, static_cast<int> (size));
    }

    // Through the state text's guard: the framework's XML reader can loop without end on some damaged
    // documents (instructions inside elements, malformed references), which ours never hold.
    juce::ValueTree parseXmlTree (const juce::String& text)
    {
        if (text.isEmpty())
            return {};
        const auto xml = state::parseStateXml (text);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }
}

//============================================================================== analysis cache

void writeSampleFeaturesToTree (juce::ValueTree& tree, const SampleFeatures& features)
{
    const auto& keys = SampleFeatures::getKeys();
    // getKeys and getValue are joined by index alone, so the two must keep the same order.
    for (int i = 0; i < SampleFeatures::numValues; ++i)
        tree.setProperty (juce::Identifier (keys[static_cast<size_t> (i)]), static_cast<double> (features.getValue (i)), nullptr);
    for (size_t i = 0; i < features.embed.size(); ++i)
        tree.setProperty (embedIds()[i], static_cast<double> (features.embed[i]), nullptr);
}

SampleFeatures readSampleFeaturesFromTree (const juce::ValueTree& tree)
{
    SampleFeatures features;
    const auto& keys = SampleFeatures::getKeys();
    for (int i = 0; i < SampleFeatures::numValues; ++i)
        features.setValue (i, readFloat (tree, juce::Identifier (keys[static_cast<size_t> (i)])));
    for (size_t i = 0; i < features.embed.size(); ++i)
        features.embed[i] = readFloat (tree, embedIds()[i]);
    return features;
}

juce::ValueTree makeSampleAnalysisCacheTree (const SampleAnalysisCacheMap& cache, const SampleContentPrototypeBank& bank)
{
    juce::ValueTree root (cacheRootType);
    root.setProperty (versionId, cacheVersion, nullptr);

    for (const auto& [path, entry] : cache)
    {
        juce::ValueTree node (entryType);
        node.setProperty (pathId, path, nullptr);
        setNumber (node, "size", static_cast<juce::int64> (entry.size));
        setNumber (node, "modified", static_cast<juce::int64> (entry.modified));
        setNumber (node, "sourceDuration", static_cast<double> (entry.sourceDuration));
        node.setProperty ("contentType", sampleContentTypeToString (entry.analysis.contentType), nullptr);
        node.setProperty ("category", sampleCategoryToString (entry.analysis.category), nullptr);
        setNumber (node, "confidence", static_cast<double> (entry.analysis.confidence));
        setNumber (node, "loop", entry.analysis.loop);
        setNumber (node, "pitched", entry.analysis.pitched);
        setNumber (node, "percussive", entry.analysis.percussive);
        writeSampleFeaturesToTree (node, entry.features);
        root.appendChild (node, nullptr);
    }

    juce::ValueTree prototypes (prototypesType);
    for (const auto& prototype : bank)
    {
        // Slots without a prototype are left out, and on reading they stay as
        // resetSampleContentPrototypeBank left them.
        if (! prototype.valid)
            continue;

        juce::ValueTree node (prototypeType);
        node.setProperty (typeId, sampleContentTypeToString (prototype.type), nullptr);
        setNumber (node, "seedCount", prototype.seedCount);
        setNumber (node, "weightSum", static_cast<double> (prototype.weightSum));
        forEachPrototypeValue (prototype, [&node] (const char* id, float value) { setNumber (node, id, static_cast<double> (value)); });
        for (size_t i = 0; i < prototype.embed.size(); ++i)
            node.setProperty (embedIds()[i], static_cast<double> (prototype.embed[i]), nullptr);
        prototypes.appendChild (node, nullptr);
    }

    if (prototypes.getNumChildren() > 0)
        root.appendChild (prototypes, nullptr);

    return root;
}

bool readSampleAnalysisCacheTree (const juce::ValueTree& tree, SampleAnalysisCacheMap& cache,
                                  SampleContentPrototypeBank& bank)
{
    // Both outputs are emptied before the tests, so a refused tree leaves no old analyses behind.
    cache.clear();
    resetSampleContentPrototypeBank (bank);

    if (! tree.isValid() || tree.getType() != cacheRootType || ! tree.hasProperty (versionId)
        || static_cast<int> (tree[versionId]) != cacheVersion)
        return false;

    for (const auto& child : tree)
    {
        if (child.getType() == prototypesType)
        {
            for (const auto& node : child)
            {
                if (node.getType() != prototypeType)
                    continue;

                SampleContentPrototype prototype;
                prototype.type = static_cast<SampleContentType> (sampleContentTypeIndex (sampleContentTypeFromString (node[typeId].toString())));
                prototype.valid = true;
                prototype.seedCount = static_cast<int> (node["seedCount"]);
                prototype.weightSum = readFloat (node, "weightSum");
                bool finite = isFinite (prototype.weightSum);
                forEachPrototypeValue (prototype, [&] (const char* id, float& value)
                {
                    value = readFloat (node, juce::Identifier (id));
                    finite = finite && isFinite (value);
                });
                for (size_t i = 0; i < prototype.embed.size(); ++i)
                {
                    prototype.embed[i] = readFloat (node, embedIds()[i]);
                    finite = finite && isFinite (prototype.embed[i]);
                }

                // One value that is not finite drops the whole prototype. Of two finite nodes for
                // the same type the later one takes the slot.
                if (finite)
                    bank[static_cast<size_t> (sampleContentTypeIndex (prototype.type))] = prototype;
            }
        }
        else if (child.getType() == entryType)
        {
            const auto path = child[pathId].toString();
            if (path.isEmpty())
                continue;

            SampleAnalysisCacheEntry entry;
            entry.size = static_cast<juce::int64> (child["size"]);
            entry.modified = static_cast<juce::int64> (child["modified"]);
            entry.sourceDuration = readFloat (child, "sourceDuration");
            entry.analysis.contentType = sampleContentTypeFromString (child["contentType"].toString());
            entry.analysis.category = categoryFromString (child["category"].toString());
            // A missing or unknown category is derived from the content type, so contentType must
            // be read first.
            if (entry.analysis.category == SampleCategory::Unknown)
                entry.analysis.category = legacySampleCategoryForContentType (entry.analysis.contentType);
            entry.analysis.confidence = readFloat (child, "confidence");
            entry.analysis.loop = static_cast<bool> (child["loop"]);
            entry.analysis.pitched = static_cast<bool> (child["pitched"]);
            entry.analysis.percussive = static_cast<bool> (child["percussive"]);
            entry.features = readSampleFeaturesFromTree (child);

            // A damaged entry must never feed the library: drop it, and the file is analysed again.
            if (! isFinite (entry.sourceDuration) || ! isFinite (entry.analysis.confidence) || ! allFinite (entry.features))
            {
                // Erasing matters when a path occurs twice: a good entry read earlier goes as
                // well, while a good one that follows a damaged one is kept.
                cache.erase (path);
                continue;
            }

            cache[path] = entry;
        }
    }

    // Dropped entries do not count as failure: true means that root and version were right.
    return true;
}

juce::MemoryBlock compressSampleAnalysisCache (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream memory (256);

    // An invalid tree gives no XML, and the result is then an empty block.
    if (const auto xml = tree.createXml())
    {
        juce::GZIPCompressorOutputStream gzip (memory, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.writeString (xml->toString());
        // Flushing this stream ends the gzip data and writes its closing bytes, so it must come
        // before the memory is read, and nothing can be written after it.
        gzip.flush();
    }

    return memory.getMemoryBlock();
}

juce::String decompressGzipText (const void* data, size_t size, size_t maxTextBytes)
{
    if (data == nullptr || size == 0)
        return {};

    // Neither stream copies or owns what it reads: data must stay valid during the call, and
    // compressed has to be declared before gzip so that it outlives it.
    juce::MemoryInputStream compressed (data, size, false);
    juce::GZIPDecompressorInputStream gzip (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);

    // The buffer doubles as it fills, so a large cache costs linear time to read.
    juce::MemoryBlock text (juce::jmin (maxTextBytes, juce::jmax<size_t> (65536, size * 8)));
    size_t used = 0;
    for (;;)
    {
        if (used == text.getSize())
        {
            // At the limit one more byte is tried. Text of exactly maxTextBytes is accepted, and
            // longer text gives an empty string rather than a cut-off document.
            if (used >= maxTextBytes)
            {
                char probe = 0;
                return gzip.read (&probe, 1) > 0 ? juce::String() : textFromUtf8 (text.getData(), used);
            }
            text.setSize (juce::jmin (maxTextBytes, used * 2), false);
        }

        // Reads at most 1 MiB at a time, which keeps the count within an int however large the
        // buffer grows.
        const auto room = static_cast<int> (juce::jmin<size_t> (text.getSize() - used, 1u << 20));
        const auto read = gzip.read (static_cast<char*> (text.getData()) + used, room);
        // End of data and a read error both stop the loop; text cut short by damage is left for
        // the XML parser to refuse.
        if (read <= 0)
            break;
        used += static_cast<size_t> (read);
    }

    return textFromUtf8 (text.getData(), used);
}

bool readSampleAnalysisCacheData (const void* data, size_t size, SampleAnalysisCacheMap& cache,
                                  SampleContentPrototypeBank& bank)
{
    // The steps need no checks between them: a failed one gives an empty string or an invalid
    // tree, which the tree reader answers with false and empty outputs.
    return readSampleAnalysisCacheTree (parseXmlTree (decompressGzipText (data, size, maxSampleAnalysisCacheTextBytes)),
                                        cache, bank);
}

//============================================================================== library state

PersistentLibrarySettings::PersistentLibrarySettings()
    : customMidiNotes (TolvaneAudioProcessor::makeDefaultCustomMidiOutputNotes())
{
}

// A field added to the settings has to be added here, in isEmpty, in the merge and in both tree
// functions, or a change to it can go unnoticed or be lost.
bool PersistentLibrarySettings::operator== (const PersistentLibrarySettings& other) const
{
    return folders == other.folders && favourites == other.favourites && overrides == other.overrides
           && exportFolder == other.exportFolder && midiOutputEnabled == other.midiOutputEnabled
           && midiOutputMap == other.midiOutputMap && midiOutputChannel == other.midiOutputChannel
           && customMidiNotes == other.customMidiNotes;
}

bool PersistentLibrarySettings::isEmpty() const
{
    // A scratch object: its notes are the defaults to compare with, and its overrides become a
    // copy without the Unknown ones, which makeLibraryStateTree does not write either.
    PersistentLibrarySettings defaults;
    defaults.overrides = overrides;
    for (auto it = defaults.overrides.begin(); it != defaults.overrides.end();)
        it = it->second == SampleContentType::Unknown ? defaults.overrides.erase (it) : std::next (it);

    // Map 0 and channel 10 are also what readLibraryStateTree falls back to.
    return folders.isEmpty() && favourites.empty() && defaults.overrides.empty() && exportFolder.isEmpty()
           && ! midiOutputEnabled && midiOutputMap == 0 && midiOutputChannel == 10
           && customMidiNotes == defaults.customMidiNotes;
}

juce::ValueTree makeLibraryStateTree (const PersistentLibrarySettings& settings)
{
    juce::ValueTree root (libraryRootType);
    root.setProperty (versionId, 1, nullptr);

    // A ValueTree is a handle to shared data, so a property set on the returned node also appears
    // in root; the overrides rely on this for their type.
    const auto addPathNode = [&root] (const juce::Identifier& type, const juce::String& path) -> juce::ValueTree
    {
        juce::ValueTree node (type);
        node.setProperty (pathId, path, nullptr);
        root.appendChild (node, nullptr);
        return node;
    };

    for (const auto& folder : settings.folders)
        addPathNode (folderType, folder);
    for (const auto& favourite : settings.favourites)
        addPathNode (favouriteType, favourite);
    for (const auto& [path, type] : settings.overrides)
        if (type != SampleContentType::Unknown)
            addPathNode (overrideType, path).setProperty (typeId, sampleContentTypeToString (type), nullptr);

    juce::ValueTree exportSettings (exportSettingsType);
    exportSettings.setProperty ("folder", settings.exportFolder, nullptr);
    exportSettings.setProperty ("midiOutputEnabled", settings.midiOutputEnabled, nullptr);
    exportSettings.setProperty ("midiOutputMap", settings.midiOutputMap, nullptr);
    exportSettings.setProperty ("midiOutputChannel", settings.midiOutputChannel, nullptr);
    for (size_t k = 0; k < settings.customMidiNotes.size(); ++k)
        exportSettings.setProperty (TolvaneAudioProcessor::customMidiOutputNotePropertyId (static_cast<int> (k)),
                                    settings.customMidiNotes[k], nullptr);
    root.appendChild (exportSettings, nullptr);

    return root;
}

bool readLibraryStateTree (const juce::ValueTree& tree, PersistentLibrarySettings& settings, bool& folderRead)
{
    // Tells whether a folder node with a path was found, even one whose path is refused below, so
    // the caller can tell a list without folders from one whose folders were turned away.
    folderRead = false;
    if (! tree.isValid() || (tree.getType() != libraryRootType && tree.getType() != legacyLibraryRootType))
        return false;

    // Unlike the cache reader, this leaves settings untouched when it refuses the tree. Past that
    // point only the three lists are emptied; the export settings keep their old values when the
    // tree has no such node.
    settings.folders.clear();
    settings.favourites.clear();
    settings.overrides.clear();

    const int lastMap = getMidiOutputMapChoices().size() - 1;
    // Must come after the lists are cleared: the builder remembers the folders present when it is
    // made and would refuse them as duplicates.
    SampleFolderListBuilder folders (settings.folders);

    for (const auto& child : tree)
    {
        if (child.getType() == exportSettingsType)
        {
            // Only a full path can name a folder; anything else is damage and leaves the folder as it was.
            const auto folder = child["folder"].toString();
            if (juce::File::isAbsolutePath (folder))
                settings.exportFolder = folder;
            settings.midiOutputEnabled = child.hasProperty ("midiOutputEnabled") && static_cast<bool> (child["midiOutputEnabled"]);
            // A missing value falls back to a default, and one out of range moves to the nearest
            // bound: a channel of 20 becomes 16.
            settings.midiOutputMap = juce::jlimit (0, lastMap, child.hasProperty ("midiOutputMap") ? static_cast<int> (child["midiOutputMap"]) : 0);
            settings.midiOutputChannel = juce::jlimit (1, 16, child.hasProperty ("midiOutputChannel") ? static_cast<int> (child["midiOutputChannel"]) : 10);
            for (size_t k = 0; k < settings.customMidiNotes.size(); ++k)
            {
                const auto id = TolvaneAudioProcessor::customMidiOutputNotePropertyId (static_cast<int> (k));
                // A missing note keeps the value already in settings, where the MIDI output fields
                // above fall back to a default.
                if (child.hasProperty (id))
                    settings.customMidiNotes[k] = juce::jlimit (0, 127, static_cast<int> (child[id]));
            }
            continue;
        }

        const auto path = child[pathId].toString();
        if (path.isEmpty())
            continue;

        if (child.getType() == folderType)
        {
            folderRead = true;
            if (juce::File::isAbsolutePath (path))
                folders.add (path);
        }
        else if (child.getType() == favouriteType)
        {
            settings.favourites.insert (path);
        }
        else if (child.getType() == overrideType)
        {
            const auto type = sampleContentTypeFromString (child[typeId].toString());
            if (type != SampleContentType::Unknown)
                settings.overrides[path] = type;
        }
    }

    return true;
}

bool readLibraryStateData (const void* data, size_t size, PersistentLibrarySettings& settings, bool& folderRead)
{
    folderRead = false;
    if (data == nullptr || size == 0)
        return false;

    return readLibraryStateTree (parseXmlTree (textFromUtf8 (data, size)), settings, folderRead);
}

// Three-way merge: base is what mine started from, and what differs between them is applied to
// onDisk. With folders A, B in base, A, C in mine and A, B, D on disk, B is removed and C added,
// giving A, D, C; D survives because it is in neither base nor mine.
PersistentLibrarySettings mergeLibrarySettings (const PersistentLibrarySettings& onDisk,
                                                const PersistentLibrarySettings& base,
                                                const PersistentLibrarySettings& mine)
{
    auto merged = onDisk;

    for (const auto& folder : base.folders)
        if (! mine.folders.contains (folder))
            merged.folders.removeString (folder);
    for (const auto& folder : mine.folders)
        if (! base.folders.contains (folder))
            merged.folders.addIfNotAlreadyThere (folder);

    for (const auto& favourite : base.favourites)
        if (mine.favourites.count (favourite) == 0)
            merged.favourites.erase (favourite);
    for (const auto& favourite : mine.favourites)
        if (base.favourites.count (favourite) == 0)
            merged.favourites.insert (favourite);

    for (const auto& [path, type] : base.overrides)
        if (mine.overrides.count (path) == 0)
            merged.overrides.erase (path);
    for (const auto& [path, type] : mine.overrides)
    {
        const auto before = base.overrides.find (path);
        // An override that mine left as it was does not touch the disk's version; one it changed
        // wins even if the disk has another type.
        if (before == base.overrides.end() || before->second != type)
            merged.overrides[path] = type;
    }

    // With base 10 and disk 5, a channel still at 10 in mine leaves 5, while 7 in mine gives 7.
    const auto take = [] (auto& target, const auto& baseValue, const auto& mineValue)
    {
        if (mineValue != baseValue)
            target = mineValue;
    };
    take (merged.exportFolder, base.exportFolder, mine.exportFolder);
    take (merged.midiOutputEnabled, base.midiOutputEnabled, mine.midiOutputEnabled);
    take (merged.midiOutputMap, base.midiOutputMap, mine.midiOutputMap);
    take (merged.midiOutputChannel, base.midiOutputChannel, mine.midiOutputChannel);
    // Compared note by note, so changes to different notes made on both sides are both kept.
    for (size_t k = 0; k < merged.customMidiNotes.size(); ++k)
        take (merged.customMidiNotes[k], base.customMidiNotes[k], mine.customMidiNotes[k]);

    return merged;
}

//============================================================================== files

juce::String describeUnreadableDocument (const void* data, size_t size, bool gzipped)
{
    // Repeats the reader's steps in their order and names the first that fails. The last sentence
    // is reached by elimination, so the answer is meaningful only for data the reader has already
    // refused.
    if (data == nullptr || size == 0)
        return "it is empty";

    juce::String text;
    if (gzipped)
    {
        text = decompressGzipText (data, size, maxSampleAnalysisCacheTextBytes);
        if (text.isEmpty())
            return "it is not gzip-compressed UTF-8 text";
    }
    else
    {
        text = textFromUtf8 (data, size);
        if (text.isEmpty())
            return "it is not UTF-8 text";
    }

    if (state::parseStateXml (text) == nullptr)
        return "it is not well-formed XML";

    return "its root element or version is not one this program reads";
}

bool moveUnreadableFileAside (const juce::File& file, const juce::String& reason)
{
    const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto aside = file.getSiblingFile (stem);
    // The name carries the time to the second; files set aside within the same second get -2, -3
    // and so on up to -999.
    for (int n = 2; aside.exists() && n < 1000; ++n)
        aside = file.getSiblingFile (stem + "-" + juce::String (n));

    // The test for an existing file is needed because moveFileTo replaces its target, which would
    // lose a file kept earlier.
    if (aside.exists() || ! file.moveFileTo (aside))
    {
        // Every later save meets the same file: it is reported once per run.
        static juce::CriticalSection lock;
        static std::set<juce::String> reported;
        // The set is shared by all threads, hence the lock; insert reports true the first time a
        // path is added.
        const juce::ScopedLock scoped (lock);
        if (reported.insert (file.getFullPathName()).second)
            juce::Logger::writeToLog ("Tolvane Meridune: " + file.getFullPathName() + " cannot be read (" + reason
                                      + ") nor moved aside; it is left as it is and nothing is saved over it.");
        return false;
    }

    juce::Logger::writeToLog ("Tolvane Meridune: " + file.getFullPathName() + " cannot be read (" + reason
                              + "); it was kept as " + aside.getFileName() + ".");
    return true;
}

SampleFolderListBuilder::SampleFolderListBuilder (juce::StringArray& target) : folders (target)
{
    // Starts from what the list already holds, so add refuses those too. The list is changed
    // through a reference and has to outlive the builder.
    for (const auto& folder : folders)
        seen.insert (folder);
}

bool SampleFolderListBuilder::add (const juce::String& path)
{
    // The size is tested first, so a path turned away for lack of room is not remembered as seen.
    if (folders.size() >= maxSampleFolders || ! seen.insert (path).second)
        return false;

    folders.add (path);
    return true;
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    // The writer's reason for a failure is dropped here; the caller learns only whether it worked.
    juce::String reason;
    return writeUserFile (target, data, size, reason);
}

} // namespace tolvane
