#pragma once

#include "library/LibraryTypes.h"
#include "library/SampleContentPrototypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>
#include <set>

namespace tolvane
{

//============================================================================== analysis cache file

using SampleAnalysisCacheMap = std::map<juce::String, SampleAnalysisCacheEntry>;

// A cache file whose text would decompress to more than this is ignored as a whole.
constexpr size_t maxSampleAnalysisCacheTextBytes = 128u * 1024u * 1024u;

void writeSampleFeaturesToTree (juce::ValueTree& tree, const SampleFeatures& features);
SampleFeatures readSampleFeaturesFromTree (const juce::ValueTree& tree);

// The cache document: one ENTRY per cache entry in map order, then PROTOTYPES with the valid bank entries
// (only when there is at least one).
juce::ValueTree makeSampleAnalysisCacheTree (const SampleAnalysisCacheMap& cache, const SampleContentPrototypeBank& bank);

// Reads a cache document into a fresh map and bank. False, with both left empty and reset, unless the root
// is the cache's root at version 4. Entries and prototypes holding a value that is not finite are dropped.
bool readSampleAnalysisCacheTree (const juce::ValueTree& tree, SampleAnalysisCacheMap& cache,
                                  SampleContentPrototypeBank& bank);

// The gzip bytes of the document as written to the cache file.
juce::MemoryBlock compressSampleAnalysisCache (const juce::ValueTree& tree);

// Decompresses gzip data into text, giving up (empty text) on data that is not gzip or whose text would
// exceed maxTextBytes.
juce::String decompressGzipText (const void* data, size_t size, size_t maxTextBytes);

// The whole cache-file reader over raw bytes: decompress, parse, convert, read.
bool readSampleAnalysisCacheData (const void* data, size_t size, SampleAnalysisCacheMap& cache,
                                  SampleContentPrototypeBank& bank);

//============================================================================== library-state file

// What the library-state file holds: the user's folders, favourites, content overrides, export folder
// and MIDI-output settings.
struct PersistentLibrarySettings
{
    juce::StringArray folders;
    std::set<juce::String> favourites;
    std::map<juce::String, SampleContentType> overrides;
    juce::String exportFolder;
    bool midiOutputEnabled = false;
    int midiOutputMap = 0;
    int midiOutputChannel = 10;
    std::array<int, 9> customMidiNotes {};

    PersistentLibrarySettings(); // defaults: the custom notes of a new instance

    bool operator== (const PersistentLibrarySettings& other) const;
    bool operator!= (const PersistentLibrarySettings& other) const { return ! operator== (other); }

    // Nothing worth a file: no folders, favourites or overrides, and export settings at their defaults.
    bool isEmpty() const;
};

juce::ValueTree makeLibraryStateTree (const PersistentLibrarySettings& settings);

// Applies a library-state document onto settings: folders, favourites and overrides are replaced; the
// export folder changes only when the file names one, the custom notes only where present; the MIDI
// flag, map and channel are always assigned. False, with settings untouched, for a tree that is not a
// library-state document. folderRead tells whether any FOLDER element was read.
bool readLibraryStateTree (const juce::ValueTree& tree, PersistentLibrarySettings& settings, bool& folderRead);

// The whole library-state reader over raw bytes: parse, convert, read.
bool readLibraryStateData (const void* data, size_t size, PersistentLibrarySettings& settings, bool& folderRead);

// Three-way merge for a save: the file's current settings with this instance's own changes (mine against
// the base it last loaded or saved) laid over them, so changes another instance saved meanwhile survive.
PersistentLibrarySettings mergeLibrarySettings (const PersistentLibrarySettings& onDisk,
                                                const PersistentLibrarySettings& base,
                                                const PersistentLibrarySettings& mine);

//============================================================================== files

// Reads a whole file only when it is a regular file (links followed) of at most maxBytes: a pipe or a device
// could block or never end. On failure, reason says why.
bool loadRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, juce::String& reason);

// Why bytes that a reader refused are not one of this program's documents, for the log line that keeps them.
juce::String describeUnreadableDocument (const void* data, size_t size, bool gzipped);

// A library-state or cache file that cannot be read is moved aside to "<name>.unreadable-<time>" before
// anything is written in its place, and the reason is logged. False when it could not be moved: the caller
// must then leave it alone.
bool moveUnreadableFileAside (const juce::File& file, const juce::String& reason);

// The sample-folder list read from a state or a file: unique full paths, at most maxSampleFolders of them,
// found in constant time however long the list.
class SampleFolderListBuilder
{
public:
    static constexpr int maxSampleFolders = 1024;

    explicit SampleFolderListBuilder (juce::StringArray& target);
    // False when the folder was already there or the list is full.
    bool add (const juce::String& path);

private:
    juce::StringArray& folders;
    std::set<juce::String> seen;
};

// Writes the bytes to a temporary file beside the target, flushes it and moves it over the target; a
// failure at any step leaves the previous file as it was.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size);

} // namespace tolvane
