/*
 * Saves and restores the sample side of the plugin state: the library lists, the sample on each
 * lane and on the bass, and the export settings. writeSampleState copies the members into one
 * SAMPLE_LIBRARY child. readSampleState walks such a child, hands the settings node to
 * readExportSettings and the surviving assignment nodes to readSampleAssignment, then corrects the
 * existing sample points and asks for a scan. Audio is not stored, only its path, so reading loads
 * each sample again. The lists and points are accessed under libraryLock and the export folder is
 * set under exportFolderLock.
 */
#include "core/PluginProcessor.h"

#include "core/StateValues.h"
#include "library/LibraryFiles.h"
#include "library/SampleAnalysis.h"
#include "library/SampleScan.h"

using namespace tolvane;
using namespace tolvane::state;

namespace
{
    const juce::Identifier libraryType ("SAMPLE_LIBRARY");
    const juce::Identifier folderType ("FOLDER"), favouriteType ("FAVOURITE"), historyType ("HISTORY");
    const juce::Identifier overrideType ("CONTENT_OVERRIDE"), exportSettingsType ("EXPORT_SETTINGS");
    const juce::Identifier assignmentType ("ASSIGNMENT"), shadowAssignmentType ("SHADOW_ASSIGNMENT");
    const juce::Identifier bassAssignmentType ("BASS_ASSIGNMENT");

    const juce::Identifier pathKey ("path"), typeKey ("type"), laneKey ("lane"), nameKey ("name");
    const juce::Identifier categoryKey ("category"), pitchKey ("detectedPitchMidi"), confidenceKey ("detectedPitchConfidence");
    const juce::Identifier folderKey ("folder"), midiEnabledKey ("midiOutputEnabled"), midiMapKey ("midiOutputMap");
    const juce::Identifier midiChannelKey ("midiOutputChannel");

    juce::ValueTree makePathNode (const juce::Identifier& type, const juce::String& path)
    {
        juce::ValueTree node (type);
        node.setProperty (pathKey, path, nullptr);
        return node;
    }

    // A negative lane means the assignment belongs to no lane: the property is left out, as for
    // the bass, which passes -1. The loaded sample is not written, only what readSampleAssignment
    // needs to build the assignment again.
    juce::ValueTree makeAssignmentNode (const juce::Identifier& type, const LaneSampleAssignment& assignment, int lane)
    {
        juce::ValueTree node (type);
        if (lane >= 0)
            node.setProperty (laneKey, lane, nullptr);
        node.setProperty (pathKey, assignment.path, nullptr);
        node.setProperty (nameKey, assignment.name, nullptr);
        node.setProperty (categoryKey, sampleCategoryToString (assignment.category), nullptr);
        node.setProperty (pitchKey, assignment.detectedPitchMidi, nullptr);
        writeFloat (node, confidenceKey, assignment.detectedPitchConfidence);
        return node;
    }
}

//============================================================================== writing
void TolvaneAudioProcessor::writeSampleState (juce::ValueTree& state) const
{
    juce::ValueTree library (libraryType);

    {
        const juce::ScopedReadLock lock (libraryLock);
        for (const auto& folder : sampleFolders)
            library.appendChild (makePathNode (folderType, folder), nullptr);
    }

    {
        const juce::ScopedLock lock (sampleAssignmentLock);
        for (size_t lane = 0; lane < numLanes; ++lane)
        {
            // An empty path marks a lane without a sample; it gets no node, and the reader, which
            // clears the assignments first, then leaves it empty.
            if (const auto& core = laneSampleAssignments[0][lane]; core.path.isNotEmpty())
                library.appendChild (makeAssignmentNode (assignmentType, core, static_cast<int> (lane)), nullptr);

            if (const auto& shadow = laneSampleAssignments[1][lane]; shadow.path.isNotEmpty())
                library.appendChild (makeAssignmentNode (shadowAssignmentType, shadow, static_cast<int> (lane)), nullptr);
        }

        if (bassSampleAssignment.path.isNotEmpty())
            library.appendChild (makeAssignmentNode (bassAssignmentType, bassSampleAssignment, -1), nullptr);
    }

    {
        const juce::ScopedReadLock lock (libraryLock);
        for (const auto& path : favouriteSamplePaths)
            library.appendChild (makePathNode (favouriteType, path), nullptr);

        for (const auto& path : sampleHistory)
            library.appendChild (makePathNode (historyType, path), nullptr);

        for (const auto& [path, type] : sampleContentOverrides)
        {
            if (type == SampleContentType::Unknown)
                continue;

            auto node = makePathNode (overrideType, path);
            node.setProperty (typeKey, sampleContentTypeToString (type), nullptr);
            library.appendChild (node, nullptr);
        }
    }

    juce::ValueTree exportSettings (exportSettingsType);
    exportSettings.setProperty (folderKey, getExportFolder().getFullPathName(), nullptr);
    exportSettings.setProperty (midiEnabledKey, isMidiOutputEnabled(), nullptr);
    exportSettings.setProperty (midiMapKey, static_cast<int> (getMidiOutputMap()), nullptr);
    exportSettings.setProperty (midiChannelKey, getMidiOutputChannel(), nullptr);
    for (int note = 0; note < static_cast<int> (customMidiOutputNotes.size()); ++note)
        exportSettings.setProperty (customMidiOutputNotePropertyId (note), getCustomMidiOutputNote (note, note == numLanes), nullptr);
    library.appendChild (exportSettings, nullptr);

    // The tree comes from the parameters and may already hold the library of an earlier applied
    // state. With two such children, getChildWithName would return the first, older one.
    state.removeChild (state.getChildWithName (libraryType), nullptr);
    state.appendChild (library, nullptr);
}

//============================================================================== reading
// Replaces the library settings and lane samples with the state's, in memory only: the per-user
// library-state file is left as it is.
void TolvaneAudioProcessor::readSampleState (const juce::ValueTree& state)
{
    // Runs before the library check, so a state without a library still clears the assignments
    // while the folder, favourite, history and override lists keep their contents. The temporary
    // edit ends with this statement, before later edits open.
    SampleAssignmentEdit (*this).clearAll();

    const auto library = state.getChildWithName (libraryType);
    if (! library.isValid())
        return;

    {
        const juce::ScopedWriteLock lock (libraryLock);
        sampleFolders.clear();
        favouriteSamplePaths.clear();
        sampleHistory.clear();
        sampleContentOverrides.clear();
    }

    // However long the lists a chunk holds, reading stays linear: folders go through a set and are capped,
    // the history keeps only the entries it can show, and only the last assignment of each lane and of the
    // bass is resolved (its sample loaded, its pitch detected), once, after the walk.
    SampleFolderListBuilder folders (sampleFolders);
    // One array covers all targets: Core lanes at 0 to numLanes - 1, Shadow lanes at numLanes to 2
    // * numLanes - 1, the bass at 2 * numLanes. Shadow lane 3 thus lands at numLanes + 3.
    std::array<juce::ValueTree, 2 * numLanes + 1> lastAssignments;

    for (const auto& child : library)
    {
        const auto path = readText (child, pathKey);

        // Tested ahead of the empty-path branch, because settings nodes are written without a path
        // and would be skipped there.
        if (child.hasType (exportSettingsType))
        {
            readExportSettings (child);
        }
        else if (child.hasType (assignmentType) || child.hasType (shadowAssignmentType) || child.hasType (bassAssignmentType))
        {
            const auto target = child.hasType (bassAssignmentType) ? 2 * numLanes
                                : readInt (child, laneKey, 0, 0, numLanes - 1) + (child.hasType (shadowAssignmentType) ? numLanes : 0);
            // A node without a path never displaces an earlier node for the same target that has
            // one.
            if (path.isNotEmpty())
                lastAssignments[static_cast<size_t> (target)] = child;
        }
        else if (path.isEmpty())
        {
            continue;
        }
        else if (child.hasType (folderType))
        {
            // The folder list holds full paths only.
            if (juce::File::isAbsolutePath (path))
            {
                const juce::ScopedWriteLock lock (libraryLock);
                folders.add (path);
            }
        }
        else if (child.hasType (favouriteType))
        {
            const juce::ScopedWriteLock lock (libraryLock);
            favouriteSamplePaths.insert (path);
        }
        else if (child.hasType (historyType))
        {
            const juce::ScopedWriteLock lock (libraryLock);
            // The first maxSampleHistory distinct paths win, in stored order, and a repeat keeps
            // its first position. Testing the size first limits the search to a list that is not
            // yet full.
            if (sampleHistory.size() < maxSampleHistory
                && std::find (sampleHistory.begin(), sampleHistory.end(), path) == sampleHistory.end())
                sampleHistory.push_back (path);
        }
        else if (child.hasType (overrideType))
        {
            const auto type = sampleContentTypeFromString (readText (child, typeKey));
            if (type != SampleContentType::Unknown)
            {
                const juce::ScopedWriteLock lock (libraryLock);
                sampleContentOverrides[path] = type;
            }
        }
    }

    // Runs with libraryLock released, since loading files under it would hold up other users of
    // the lists.
    for (const auto& assignment : lastAssignments)
        if (assignment.isValid())
            readSampleAssignment (assignment);

    {
        const juce::ScopedWriteLock lock (libraryLock);
        // Points already in memory take the new overrides at once. Colour and position both depend
        // on the category, so they are worked out again after the analysis is changed; points
        // without an override are left as they are.
        for (auto& point : samplePoints)
        {
            auto analysis = point.getAnalysis();
            if (! applySampleContentOverrideIfPresent (point.path, sampleContentOverrides, point.features, analysis))
                continue;

            point.setAnalysis (analysis);
            point.colour = colourForCategory (analysis.category);
            const auto position = makeSpacePoint (analysis.category, point.features, point.path);
            point.x = position.x;
            point.y = position.y;
        }
    }

    // What a project brings is this instance's new baseline: only later changes reach the per-user file.
    adoptRestoredLibrarySettings();
    requestSampleScan();
}

// The export folder is taken only when it names an existing directory; the MIDI-output values are always
// set (defaults for missing ones) and the custom notes only where present.
void TolvaneAudioProcessor::readExportSettings (const juce::ValueTree& node)
{
    const auto folder = readText (node, folderKey);
    // The absolute-path test comes first because juce::File expects a full path; an empty or
    // relative text fails it and the current export folder stays.
    if (juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
    {
        const juce::ScopedLock lock (exportFolderLock);
        exportFolder = juce::File (folder);
    }

    midiOutputEnabled.store (readBool (node, midiEnabledKey, false));
    // The upper bound is Custom, so it has to remain the highest enumerator: a map numbered above
    // it would fall outside the accepted range.
    midiOutputMap.store (readInt (node, midiMapKey, 0, 0, static_cast<int> (MidiOutputMap::Custom)));
    midiOutputChannel.store (readInt (node, midiChannelKey, 10, 1, 16));

    for (size_t note = 0; note < customMidiOutputNotes.size(); ++note)
    {
        const auto key = customMidiOutputNotePropertyId (static_cast<int> (note));
        if (node.hasProperty (key))
            customMidiOutputNotes[note].store (readInt (node, key, 0, 0, 127));
    }
}

// Builds the whole assignment in a local object and moves it into place at the end, so this method
// has no edit open while the file is loaded and its pitch detected.
void TolvaneAudioProcessor::readSampleAssignment (const juce::ValueTree& node)
{
    const auto path = readText (node, pathKey);
    if (path.isEmpty())
        return;

    const auto bass = node.hasType (bassAssignmentType);
    const auto bank = node.hasType (shadowAssignmentType) ? DrumBank::Shadow : DrumBank::Core;
    const auto lane = readInt (node, laneKey, 0, 0, numLanes - 1);

    LaneSampleAssignment assignment;
    assignment.sampleId = sampleIdFromPath (path);
    assignment.path = path;
    // States without a stored name fall back on the file name: a path ending in Kick 01.wav gives
    // Kick 01.
    assignment.name = node.hasProperty (nameKey) ? readText (node, nameKey)
                                                 : juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
    assignment.category = categoryFromString (readText (node, categoryKey));
    // -1 means that no pitch is stored, which triggers the detection below; a stored 36 is kept
    // along with its confidence.
    assignment.detectedPitchMidi = readInt (node, pitchKey, -1, -1, 127);
    assignment.detectedPitchConfidence = clampFloat (readFloat (node, confidenceKey, 0.0f), 0.0f, 1.0f);
    // When this yields null, the assignment still keeps its path, so it is written again on the
    // next save.
    assignment.sample = loadSampleFromPath (path);

    if (assignment.detectedPitchMidi < 0 && assignment.sample != nullptr)
    {
        const auto [note, confidence] = detectPitchFromLoadedSample (*assignment.sample, assignment.category);
        assignment.detectedPitchMidi = note;
        assignment.detectedPitchConfidence = confidence;
    }

    SampleAssignmentEdit edit (*this);
    (bass ? edit.bass() : edit.lane (bank, lane)) = std::move (assignment);
}

