/*
 * Gives state tests a way to set and read what the processor saves, and to send it through saving
 * and loading. StateTestAccess reaches the members directly, under the processor's own locks for
 * lists, records and folders, and through atomic loads and stores for single values. A round trip
 * fills one processor with fillEverything, takes its chunk with chunkOf, hands that to restore and
 * compares through the getters. applyXml instead starts from a state written by hand.
 */
#pragma once

#include "SampleTestSupport.h"
#include "TestParameters.h"
#include "library/SampleScanThread.h"

#include <gtest/gtest.h>

// Direct access to the library members and lane records that the state carries.
struct StateTestAccess
{
    using Processor = TolvaneAudioProcessor;

    static void setLibrary (Processor& p, const juce::StringArray& folders, const std::set<juce::String>& favourites,
                            const std::deque<juce::String>& history,
                            const std::map<juce::String, tolvane::SampleContentType>& overrides)
    {
        // One write lock covers all four members, so a reader holding the same lock never sees old
        // and new lists mixed. The old contents are replaced, not merged.
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleFolders = folders;
        p.favouriteSamplePaths = favourites;
        p.sampleHistory = history;
        p.sampleContentOverrides = overrides;
    }

    // This getter and the three after it return copies made while the lock is held, so a test can
    // compare them freely afterwards.
    static juce::StringArray folders (Processor& p) { const juce::ScopedReadLock l (p.libraryLock); return p.sampleFolders; }
    static std::set<juce::String> favourites (Processor& p) { const juce::ScopedReadLock l (p.libraryLock); return p.favouriteSamplePaths; }
    static std::deque<juce::String> history (Processor& p) { const juce::ScopedReadLock l (p.libraryLock); return p.sampleHistory; }
    static std::map<juce::String, tolvane::SampleContentType> overrides (Processor& p)
    {
        const juce::ScopedReadLock l (p.libraryLock);
        return p.sampleContentOverrides;
    }

    // bank -1: the bass.
    static void setAssignment (Processor& p, int bank, int lane, const tolvane::LaneSampleAssignment& assignment)
    {
        // A negative bank ignores lane. Otherwise bank and lane index the arrays unchecked, so
        // both must be in range.
        const juce::ScopedLock lock (p.sampleAssignmentLock);
        (bank < 0 ? p.bassSampleAssignment : p.laneSampleAssignments[static_cast<size_t> (bank)][static_cast<size_t> (lane)]) = assignment;
    }

    static tolvane::LaneSampleAssignment assignment (Processor& p, int bank, int lane)
    {
        const juce::ScopedLock lock (p.sampleAssignmentLock);
        return bank < 0 ? p.bassSampleAssignment : p.laneSampleAssignments[static_cast<size_t> (bank)][static_cast<size_t> (lane)];
    }

    // The setters from here on store the value as given, without clamping it; the index must be
    // valid.
    static void setSelectedLane (Processor& p, int bank, int lane) { p.selectedLanes[static_cast<size_t> (bank)].store (lane); }
    static int selectedLane (Processor& p, int bank) { return p.selectedLanes[static_cast<size_t> (bank)].load(); }
    static void setBarSlot (Processor& p, int bar, int slot) { p.arrangementBarSlots[static_cast<size_t> (bar)].store (slot); }
    static void setBarCount (Processor& p, int count) { p.arrangementBarCount.store (count); }
    static void setEditSlot (Processor& p, int slot) { p.activePatternSlot.store (slot); }
    static void setSlotEnabled (Processor& p, int slot, bool on) { p.patternSlotEnabled[static_cast<size_t> (slot)].store (on); }
    static void setMidiOutput (Processor& p, bool enabled, int map, int channel)
    {
        p.midiOutputEnabled.store (enabled);
        p.midiOutputMap.store (map);
        p.midiOutputChannel.store (channel);
    }
    static void setCustomNote (Processor& p, int index, int note) { p.customMidiOutputNotes[static_cast<size_t> (index)].store (note); }
    static void setExportFolder (Processor& p, const juce::File& folder) { const juce::ScopedLock l (p.exportFolderLock); p.exportFolder = folder; }
    static bool isScanRequested (Processor& p) { return p.sampleScanRequested.load(); }
    // Destroys the thread object, so no scan runs beside the test. Nothing here starts it again.
    static void stopScanThread (Processor& p) { p.sampleScanThread.reset(); }
    // Call this before the step under test, so that isScanRequested afterwards tells whether that
    // step asked for a scan.
    static void clearScanRequest (Processor& p) { p.sampleScanRequested.store (false); }
    static void setGenerationPending (Processor& p, bool pending) { p.generationPending.store (pending); }
    static size_t undoDepth (Processor& p) { const juce::ScopedLock l (p.historyLock); return p.undoStack.size(); }
};

namespace statetest
{
using Processor = TolvaneAudioProcessor;

inline juce::MemoryBlock chunkOf (Processor& p)
{
    // Uses the same call as a plugin host that saves a session.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Applies a state given as XML text (the root element and whatever it holds).
inline void applyXml (Processor& p, const juce::String& xml, bool includeScenes = true)
{
    auto element = juce::parseXML (xml);
    // Malformed text gives null. The assertion then leaves this function but not the calling test,
    // which goes on with the state unchanged.
    ASSERT_NE (element, nullptr) << xml;
    // Goes straight to the tree reader, past the binary block that setStateInformation expects.
    p.applyStateTree (juce::ValueTree::fromXml (*element), includeScenes);
}

using TempFolder = sampletest::TempFolder;

// Gives every part of the state a value other than its default; seed varies the pattern data.
inline void fillEverything (Processor& p, int seed, const juce::File& exportFolder)
{
    using namespace tolvane;
    // Gives a repeatable value from 0 to 16/17. With seed 0, f (1, 2, 3) is (31 + 14 + 9) % 17 =
    // 3, so 3/17. Seeds must not be negative, as % would keep the sign, and two seeds 17 apart
    // give the same values.
    const auto f = [seed] (int a, int b, int c) { return static_cast<float> ((a * 31 + b * 7 + c * 3 + seed) % 17) / 17.0f; };

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int step = 0; step < numSteps; ++step)
                {
                    p.setStepVelocity (bank, slot, lane, step, f (slot, lane, step));
                    // The arguments are in another order than for the velocity, so the two
                    // patterns differ. The offset runs from -0.5 to about 0.44.
                    p.storeStepTimingOffsetRaw (bank, slot, lane, step, f (lane, step, slot) - 0.5f);
                }

            // Neighbouring slots alternate between the two grids, and an odd change of seed swaps
            // them.
            p.setPatternStepGrid (bank, slot, (slot + seed) % 2 == 0 ? PatternStepGrid::Triplet : PatternStepGrid::Straight);
            p.setGrooveMacroState (bank, slot, { f (slot, 1, 2), f (slot, 3, 4), f (slot, 5, 6) });
        }

        // Retrigger events and bass steps take no bank, so they are written once per slot, outside
        // the bank loop.
        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
                p.setBeatboxRetriggerEvent (slot, lane, step, 0, f (step, lane, slot), 0.8f - f (lane, slot, step));

        for (int step = 0; step < numSteps; ++step)
        {
            p.setBassStepVelocity (slot, step, f (slot, step, 9));
            // Runs from 0.2 down to about -0.18.
            p.setBassStepTimingOffset (slot, step, 0.2f - f (step, slot, 1) * 0.4f);
            // Stays within -12 to 12: step 3, slot 2 and seed 1 give 6 % 25 - 12 = -6.
            p.setBassStepNoteOffset (slot, step, (step + slot + seed) % 25 - 12);
        }

        // Turns off one slot in three; with seed 0 these are slots 1, 4 and so on.
        StateTestAccess::setSlotEnabled (p, slot, (slot + seed) % 3 != 1);
    }

    StateTestAccess::setBarCount (p, 7);
    // Runs over numSongBars and not over the count of 7 set above. The remainder keeps each slot
    // number valid.
    for (int bar = 0; bar < numSongBars; ++bar)
        StateTestAccess::setBarSlot (p, bar, (bar * 5 + seed) % numPatternSlots);
    StateTestAccess::setEditSlot (p, 5);
    StateTestAccess::setSelectedLane (p, 0, 3);
    StateTestAccess::setSelectedLane (p, 1, 6);

    testparams::setParameter (p, "master_gain", 0.5f);
    testparams::setParameter (p, "tempo", 97.0f + static_cast<float> (seed));
    testparams::setParameter (p, "pan_mode", 1.0f);
    testparams::setParameter (p, "lane3_tune", -4.5f);
    testparams::setParameter (p, "shadow_lane6_level", 0.31f);
    testparams::setParameter (p, "lab_slot_2_mix", 0.66f);
    testparams::setParameter (p, "bass_glide", 0.4f);
    p.setTempoHalved (true);
    // The seed is part of the name and the tempo, so two fills with different seeds can be told
    // apart.
    p.setCurrentPresetNameInternal ("Night Drive " + juce::String (seed));

    // The paths are used as text. The history is deliberately not in alphabetical order: the
    // favourites are a set, which sorts itself, but the history must come back in the order given.
    StateTestAccess::setLibrary (p, { "/tmp/meridune-kits/a", "/tmp/meridune-kits/b" },
                                 { "/tmp/meridune-kits/a/kick.wav", "/tmp/meridune-kits/b/hat.wav" },
                                 { "/tmp/meridune-kits/b/hat.wav", "/tmp/meridune-kits/a/kick.wav" },
                                 { { "/tmp/meridune-kits/a/kick.wav", SampleContentType::Bass808 } });

    LaneSampleAssignment lane;
    lane.path = "/tmp/meridune-kits/a/kick.wav";
    // The id is derived from the path, so it has to be worked out again whenever the path changes,
    // as for the bass below.
    lane.sampleId = sampleIdFromPath (lane.path);
    lane.name = "kick";
    lane.category = SampleCategory::Kick;
    lane.detectedPitchMidi = 40;
    lane.detectedPitchConfidence = 0.75f;
    StateTestAccess::setAssignment (p, 0, 0, lane);
    // Just the name changes, so two lanes in different banks share one path and id under different
    // names.
    lane.name = "kick shadow";
    StateTestAccess::setAssignment (p, 1, 4, lane);
    lane.path = "/tmp/meridune-kits/b/sub.wav";
    lane.sampleId = sampleIdFromPath (lane.path);
    lane.name = "sub";
    lane.category = SampleCategory::Bass;
    // Bank -1 selects the bass, and the lane number is ignored. The pitch values are still those
    // set for the kick.
    StateTestAccess::setAssignment (p, -1, 0, lane);

    StateTestAccess::setExportFolder (p, exportFolder);
    StateTestAccess::setMidiOutput (p, true, 2, 5);
    // Sets two entries of the custom note map; the others keep what they had.
    StateTestAccess::setCustomNote (p, 3, 60);
    StateTestAccess::setCustomNote (p, 8, 28);
}
}
