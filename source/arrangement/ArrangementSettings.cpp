/*
 * Keeps the song's choice of pattern per bar, the export folder and the MIDI output settings.
 * Pattern and MIDI values are atomics, so one thread can read them while another changes them; the
 * folder is a juce::File and needs its lock instead. Values are brought into range when stored,
 * when read or both. The folder and MIDI setters also save the persistent library state, while the
 * pattern methods make no such call themselves.
 */
#include "core/PluginProcessor.h"

using namespace tolvane;

bool TolvaneAudioProcessor::isPatternSlotEnabled (int slot) const
{
    return patternSlotEnabled[static_cast<size_t> (normalizePatternSlot (slot))].load();
}

// Enables the slot before making it active, so a thread that sees the new active slot also finds
// it enabled.
void TolvaneAudioProcessor::setActivePatternSlot (int slot)
{
    const auto normalised = normalizePatternSlot (slot);
    patternSlotEnabled[static_cast<size_t> (normalised)].store (true);
    activePatternSlot.store (normalised);
}

void TolvaneAudioProcessor::addArrangementBar()
{
    arrangementBarCount.store (juce::jmin (numSongBars, arrangementBarCount.load() + 1));
}

// A bar outside the song and a disabled slot both read as slot 0. The stored choice stays as it
// was, so enabling the slot again brings it back.
int TolvaneAudioProcessor::getArrangementPatternSlot (int bar) const
{
    if (bar < 0 || bar >= numSongBars)
        return 0;

    const auto slot = normalizePatternSlot (arrangementBarSlots[static_cast<size_t> (bar)].load());
    return isPatternSlotEnabled (slot) ? slot : 0;
}

// The slot is normalised before the comparison, so a number that normalises to the active slot is
// also left alone and never copied onto itself.
void TolvaneAudioProcessor::copyActivePatternTo (int slot)
{
    const auto source = getActivePatternSlot();
    const auto destination = normalizePatternSlot (slot);
    if (destination != source)
        copyPatternSlot (source, destination);
}

// Moves the bar to the next enabled slot after the one it plays now, wrapping at the end: with 0,
// 2 and 5 enabled, 2 goes to 5 and 5 goes to 0. If the current slot is not among them, the first
// enabled one is taken.
void TolvaneAudioProcessor::cycleArrangementPatternSlot (int bar)
{
    if (bar < 0 || bar >= numSongBars)
        return;

    const auto current = getPlaybackPatternSlotForBar (bar);
    std::array<int, numPatternSlots> enabled {};
    size_t count = 0;
    for (int slot = 0; slot < numPatternSlots; ++slot)
        if (isPatternSlotEnabled (slot))
            enabled[count++] = slot;

    // With nothing enabled, slot 0 is the only candidate.
    if (count == 0)
        enabled[count++] = 0;

    auto next = enabled[0];
    for (size_t i = 0; i < count; ++i)
        if (enabled[i] == current)
            next = enabled[(i + 1) % count];

    arrangementBarSlots[static_cast<size_t> (bar)].store (next);
}

// Only builds the path; the folder is not created here.
juce::File TolvaneAudioProcessor::getDefaultExportFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (! base.isDirectory())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return base.getChildFile ("Tolvane Meridune Exports");
}

juce::File TolvaneAudioProcessor::getExportFolder() const
{
    const juce::ScopedLock lock (exportFolderLock);

    // A chosen path is returned even when the folder is missing from disk. The default applies
    // only while no path is set.
    if (exportFolder.isDirectory() || exportFolder.getFullPathName().isNotEmpty())
        return exportFolder;

    return getDefaultExportFolder();
}

void TolvaneAudioProcessor::setExportFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    {
        // The inner block frees the lock before the folder is created and the state saved, so
        // readers do not wait on the disk.
        const juce::ScopedLock lock (exportFolderLock);
        exportFolder = folder;
    }

    getExportFolder().createDirectory();
    savePersistentLibraryState();
}

TolvaneAudioProcessor::MidiOutputMap TolvaneAudioProcessor::getMidiOutputMap() const
{
    // Read on the audio thread for every MIDI note: no choice list is built here.
    return static_cast<MidiOutputMap> (juce::jlimit (0, static_cast<int> (MidiOutputMap::Custom), midiOutputMap.load()));
}

int TolvaneAudioProcessor::getMidiOutputChannel() const
{
    return juce::jlimit (1, 16, midiOutputChannel.load());
}

void TolvaneAudioProcessor::setMidiOutputEnabled (bool enabled)
{
    midiOutputEnabled.store (enabled);
    savePersistentLibraryState();
}

void TolvaneAudioProcessor::setMidiOutputMap (MidiOutputMap map)
{
    midiOutputMap.store (juce::jlimit (0, 3, static_cast<int> (map)));
    savePersistentLibraryState();
}

void TolvaneAudioProcessor::setMidiOutputChannel (int channel)
{
    midiOutputChannel.store (juce::jlimit (1, 16, channel));
    savePersistentLibraryState();
}

void TolvaneAudioProcessor::setCustomMidiOutputNote (int lane, int note, bool bass)
{
    const auto index = static_cast<size_t> (customMidiOutputTargetIndex (lane, bass));
    const auto clamped = juce::jlimit (0, 127, note);

    // Compared after clamping, so asking for 130 when 127 is stored changes nothing and skips the
    // save.
    if (customMidiOutputNotes[index].load() == clamped)
        return;

    customMidiOutputNotes[index].store (clamped);
    savePersistentLibraryState();
}

// The bass sits just past the lanes, at index 8. Lanes are clamped below it, so a lane of 9 gives
// 7 and cannot reach the bass note.
int TolvaneAudioProcessor::customMidiOutputTargetIndex (int lane, bool isBass) noexcept
{
    return isBass ? numLanes : juce::jlimit (0, numLanes - 1, lane);
}

int TolvaneAudioProcessor::getCustomMidiOutputNote (int lane, bool isBass) const
{
    return juce::jlimit (0, 127, customMidiOutputNotes[static_cast<size_t> (customMidiOutputTargetIndex (lane, isBass))].load());
}

juce::Identifier TolvaneAudioProcessor::customMidiOutputNotePropertyId (int index)
{
    return juce::Identifier ("customMidiNote" + juce::String (index));
}

std::array<int, 9> TolvaneAudioProcessor::makeDefaultCustomMidiOutputNotes()
{
    std::array<int, 9> notes {};
    for (size_t lane = 0; lane < numLanes; ++lane)
        notes[lane] = getLaneDescriptors()[lane].midiNote;
    // Index 8 is the bass entry, and 35 is the note the fixed maps give the bass too.
    notes[8] = 35;
    return notes;
}

int TolvaneAudioProcessor::midiNoteForLane (MidiOutputMap map, int lane, bool isBass) const
{
    static constexpr int tr808[] { 36, 35, 38, 39, 42, 46, 45, 49 };
    static constexpr int tr909[] { 36, 35, 38, 39, 42, 46, 47, 49 };

    // Custom comes first because it has a bass note of its own; the other maps share the fixed one
    // below.
    if (map == MidiOutputMap::Custom)
        return getCustomMidiOutputNote (lane, isBass);

    if (isBass)
        return 35;

    switch (map)
    {
        // The tables are indexed by lane and differ only at lane 6 (45 against 47). An invalid
        // lane gives 36 here, while the default map clamps it to the nearest lane.
        case MidiOutputMap::Tr808: return isValidLane (lane) ? tr808[lane] : 36;
        case MidiOutputMap::Tr909: return isValidLane (lane) ? tr909[lane] : 36;
        case MidiOutputMap::GmDrumRack:
        case MidiOutputMap::Custom:
        default: break;
    }

    return getLaneDescriptors()[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))].midiNote;
}
