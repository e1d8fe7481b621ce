/*
 * Keeps an undo and a redo history of whole snapshots of the plugin's editable state and moves the
 * plugin between them. A single edit is recorded by capturing the state before the change; a
 * longer gesture is wrapped in a begin and end pair, which adds at most one entry and none when
 * nothing changed. Undo and redo share one step routine that takes the newest entry from one
 * history, puts the present state on the other and applies what it took. Both histories and their
 * flags are guarded by historyLock, which is not held while a snapshot is captured or applied.
 */
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tolvane;

namespace
{
    constexpr size_t maxHistoryEntries = 48;
    // Differences up to this size count as no change: 0.5 and 0.5000005 compare equal, 0.5 and
    // 0.501 do not.
    constexpr float tolerance = 1.0e-6f;

    size_t at (int value) noexcept { return static_cast<size_t> (value); }

    // False when either value is NaN, so a snapshot holding a NaN differs even from an exact copy
    // of itself.
    bool near (float a, float b) noexcept { return std::abs (a - b) <= tolerance; }

    // The length is taken from a alone, so b must be at least as long; the callers pass the same
    // member of two snapshots.
    template <typename Array>
    bool allNear (const Array& a, const Array& b) noexcept
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (! near (a[i], b[i]))
                return false;
        return true;
    }

    bool macrosNear (const GrooveMacroState& a, const GrooveMacroState& b) noexcept
    {
        return near (a.density.load(), b.density.load()) && near (a.humanize.load(), b.humanize.load())
               && near (a.accent.load(), b.accent.load());
    }

    using HistoryLaneAssignment = TolvaneAudioProcessor::HistoryLaneAssignment;

    // Copies the description of a sample but not its audio. A snapshot therefore stays small and
    // does not keep a sample in memory; the price is that applying it has to load the audio again
    // from the path.
    HistoryLaneAssignment toHistory (const LaneSampleAssignment& a)
    {
        return { a.sampleId, a.path, a.name, a.category, a.similaritySourceId, a.similarityIndex,
                 a.detectedPitchMidi, a.detectedPitchConfidence };
    }

    // Only the pitch confidence gets the tolerance; the other fields must match exactly.
    bool assignmentsEqual (const HistoryLaneAssignment& a, const HistoryLaneAssignment& b)
    {
        return a.sampleId == b.sampleId && a.path == b.path && a.name == b.name && a.category == b.category
               && a.similaritySourceId == b.similaritySourceId && a.similarityIndex == b.similarityIndex
               && a.detectedPitchMidi == b.detectedPitchMidi && near (a.detectedPitchConfidence, b.detectedPitchConfidence);
    }

    // Keeps the newest entries after an append.
    void trim (std::deque<TolvaneAudioProcessor::HistorySnapshot>& history)
    {
        // The front is the oldest entry. With 48 entries in place, a 49th appended at the back
        // pushes the first one out.
        while (history.size() > maxHistoryEntries)
            history.pop_front();
    }
}

//============================================================================== snapshots
TolvaneAudioProcessor::HistorySnapshot TolvaneAudioProcessor::captureHistorySnapshot() const
{
    HistorySnapshot s;

    // Values are stored in the order of the parameter list, without identifiers, so restoring
    // pairs them up again by position alone.
    const auto& params = getParameters();
    s.parameterValues.reserve (static_cast<size_t> (params.size()));
    for (const auto* parameter : params)
        s.parameterValues.push_back (parameter->getValue());

    s.selectedCoreLane = selectedLanes[0].load();
    s.selectedShadowLane = selectedLanes[1].load();
    s.editSlot = activePatternSlot.load();
    s.barCount = arrangementBarCount.load();
    for (size_t slot = 0; slot < numPatternSlots; ++slot)
        s.slotEnabled[slot] = patternSlotEnabled[slot].load();
    for (size_t bar = 0; bar < numSongBars; ++bar)
        s.barSlots[bar] = arrangementBarSlots[bar].load();

    for (size_t slot = 0; slot < numPatternSlots; ++slot)
    {
        s.coreMacros[slot] = grooveMacroStates[0][slot];
        s.shadowMacros[slot] = grooveMacroStates[1][slot];
        s.grids[0][slot] = patternStepGrids[0][slot].load();
        s.grids[1][slot] = patternStepGrids[1][slot].load();

        for (size_t lane = 0; lane < numLanes; ++lane)
            for (size_t step = 0; step < numSteps; ++step)
            {
                // Lane and step are flattened into one index, lane by lane: lane 2, step 3 lands
                // at 2 * numSteps + 3. applyHistorySnapshot uses the same formula, and the two
                // must change together.
                const auto i = (lane * numSteps) + step;
                s.coreVelocities[slot][i] = patternCells[0][slot][lane][step].velocity.load();
                s.coreOffsets[slot][i] = patternCells[0][slot][lane][step].timingOffset.load();
                // Only entry 0 of a step's retrigger cells is recorded and put back.
                s.retriggerVelocities[slot][i] = beatboxRetriggerCells[slot][lane][step][0].velocity.load();
                s.retriggerOffsets[slot][i] = beatboxRetriggerCells[slot][lane][step][0].timingOffset.load();
                s.shadowVelocities[slot][i] = patternCells[1][slot][lane][step].velocity.load();
                s.shadowOffsets[slot][i] = patternCells[1][slot][lane][step].timingOffset.load();
            }

        for (size_t step = 0; step < numSteps; ++step)
        {
            s.bassVelocities[slot][step] = bassPatternCells[slot][step].velocity.load();
            s.bassOffsets[slot][step] = bassPatternCells[slot][step].timingOffset.load();
            s.bassNotes[slot][step] = bassPatternCells[slot][step].noteOffset.load();
        }
    }

    // The assignments hold strings, which cannot be read atomically like the values above, so they
    // are copied under their lock. It is taken this late to be held only for these copies.
    const juce::ScopedLock lock (sampleAssignmentLock);
    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        s.coreLanes[lane] = toHistory (laneSampleAssignments[0][lane]);
        s.shadowLanes[lane] = toHistory (laneSampleAssignments[1][lane]);
    }
    s.bass = toHistory (bassSampleAssignment);
    return s;
}

// Decides whether an entry would be a duplicate and whether a transaction changed anything. A
// field added to the snapshot has to be compared here too, or an edit that touches only that field
// counts as no change and its entry is dropped.
bool TolvaneAudioProcessor::historySnapshotsEqual (const HistorySnapshot& a, const HistorySnapshot& b)
{
    if (a.selectedCoreLane != b.selectedCoreLane || a.selectedShadowLane != b.selectedShadowLane
        || a.editSlot != b.editSlot || a.barCount != b.barCount)
        return false;

    // Parameter values are compared exactly, unlike the cells and macros below.
    if (a.parameterValues != b.parameterValues)
        return false;

    for (size_t slot = 0; slot < numPatternSlots; ++slot)
    {
        if (a.slotEnabled[slot] != b.slotEnabled[slot] || a.grids[0][slot] != b.grids[0][slot] || a.grids[1][slot] != b.grids[1][slot]
            || ! macrosNear (a.coreMacros[slot], b.coreMacros[slot]) || ! macrosNear (a.shadowMacros[slot], b.shadowMacros[slot])
            || ! allNear (a.coreVelocities[slot], b.coreVelocities[slot]) || ! allNear (a.coreOffsets[slot], b.coreOffsets[slot])
            || ! allNear (a.shadowVelocities[slot], b.shadowVelocities[slot]) || ! allNear (a.shadowOffsets[slot], b.shadowOffsets[slot])
            || ! allNear (a.retriggerVelocities[slot], b.retriggerVelocities[slot])
            || ! allNear (a.retriggerOffsets[slot], b.retriggerOffsets[slot])
            || ! allNear (a.bassVelocities[slot], b.bassVelocities[slot]) || ! allNear (a.bassOffsets[slot], b.bassOffsets[slot])
            || a.bassNotes[slot] != b.bassNotes[slot])
            return false;
    }

    if (a.barSlots != b.barSlots)
        return false;

    for (size_t lane = 0; lane < numLanes; ++lane)
        if (! assignmentsEqual (a.coreLanes[lane], b.coreLanes[lane]) || ! assignmentsEqual (a.shadowLanes[lane], b.shadowLanes[lane]))
            return false;

    return assignmentsEqual (a.bass, b.bass);
}

// Puts a recorded state back: parameters, patterns, song, lane samples and selected lanes. Scenes, the
// preset name, half tempo, the library and the export settings keep their values.
void TolvaneAudioProcessor::applyHistorySnapshot (const HistorySnapshot& s)
{
    // Audio first, before anything changes; a file that has gone yields no audio.
    const auto load = [this] (const HistoryLaneAssignment& a) { return a.path.isNotEmpty() ? loadSampleFromPath (a.path) : nullptr; };
    // Indexed by bank, then lane, with bank 0 for core and 1 for shadow. Loading here keeps the
    // file access out of the assignment edit further down.
    std::array<std::array<std::shared_ptr<LoadedSample>, numLanes>, numBanks> laneAudio;
    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        laneAudio[0][lane] = load (s.coreLanes[lane]);
        laneAudio[1][lane] = load (s.shadowLanes[lane]);
    }
    const auto bassAudio = load (s.bass);

    const auto& params = getParameters();
    // The smaller of the two counts bounds the loop, so neither list is read past its end. Only
    // values that differ are set, which spares the host a notification for each untouched
    // parameter.
    for (int i = 0; i < juce::jmin (params.size(), static_cast<int> (s.parameterValues.size())); ++i)
        if (params[i]->getValue() != s.parameterValues[at (i)])
            params[i]->setValueNotifyingHost (s.parameterValues[at (i)]);

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        const auto sl = at (slot);
        setGrooveMacroState (DrumBank::Core, slot, s.coreMacros[sl]);
        setGrooveMacroState (DrumBank::Shadow, slot, s.shadowMacros[sl]);
        // A grid value is either 0 or 1; anything outside is pulled to the nearer one.
        for (size_t bank = 0; bank < numBanks; ++bank)
            patternStepGrids[bank][sl].store (juce::jlimit (0, 1, s.grids[bank][sl]));

        for (size_t lane = 0; lane < numLanes; ++lane)
            for (size_t step = 0; step < numSteps; ++step)
            {
                const auto i = (lane * numSteps) + step;
                patternCells[0][sl][lane][step].velocity.store (s.coreVelocities[sl][i]);
                patternCells[0][sl][lane][step].timingOffset.store (clampStoredPatternTimingOffset (s.coreOffsets[sl][i]));
                beatboxRetriggerCells[sl][lane][step][0].velocity.store (s.retriggerVelocities[sl][i]);
                beatboxRetriggerCells[sl][lane][step][0].timingOffset.store (clampStoredPatternTimingOffset (s.retriggerOffsets[sl][i]));
                patternCells[1][sl][lane][step].velocity.store (s.shadowVelocities[sl][i]);
                patternCells[1][sl][lane][step].timingOffset.store (clampStoredPatternTimingOffset (s.shadowOffsets[sl][i]));
            }

        for (size_t step = 0; step < numSteps; ++step)
        {
            bassPatternCells[sl][step].velocity.store (s.bassVelocities[sl][step]);
            bassPatternCells[sl][step].timingOffset.store (s.bassOffsets[sl][step]);
            bassPatternCells[sl][step].noteOffset.store (s.bassNotes[sl][step]);
        }

        // Slot 0 is switched on whatever the snapshot says, so at least one slot is enabled after
        // a restore.
        patternSlotEnabled[sl].store (slot == 0 || s.slotEnabled[sl]);
    }

    for (size_t bar = 0; bar < numSongBars; ++bar)
        arrangementBarSlots[bar].store (normalizePatternSlot (s.barSlots[bar]));
    // The song keeps at least one bar, so a recorded count of 0 becomes 1.
    arrangementBarCount.store (juce::jlimit (1, numSongBars, s.barCount));
    activePatternSlot.store (normalizePatternSlot (s.editSlot));
    // The playing position is not part of a snapshot, so it returns to the first bar. The playback
    // slot is looked up after the slot switches, bar slots and bar count have been stored, so that
    // it is worked out from the restored song.
    currentArrangementBar.store (0);
    currentPlaybackSlot.store (getPlaybackPatternSlotForBar (0));

    {
        // One edit object covers the lanes of both banks and the bass, and ends with this block,
        // before the selected lanes are set.
        SampleAssignmentEdit edit (*this);
        const auto restore = [] (LaneSampleAssignment& target, const HistoryLaneAssignment& from, std::shared_ptr<LoadedSample> audio)
        {
            // Clearing first means that an entry without a path leaves the lane empty, with
            // nothing of the previous sample remaining.
            target = {};
            if (from.path.isEmpty())
                return;

            target.sampleId = from.sampleId;
            target.path = from.path;
            target.name = from.name;
            target.category = from.category;
            target.similaritySourceId = from.similaritySourceId;
            target.similarityIndex = from.similarityIndex;
            target.detectedPitchMidi = from.detectedPitchMidi;
            target.detectedPitchConfidence = from.detectedPitchConfidence;
            // The audio is null when the file could not be loaded. The lane then still has its
            // path and name, so a later snapshot records the same assignment.
            target.sample = std::move (audio);
        };

        for (int lane = 0; lane < numLanes; ++lane)
        {
            restore (edit.lane (DrumBank::Core, lane), s.coreLanes[at (lane)], laneAudio[0][at (lane)]);
            restore (edit.lane (DrumBank::Shadow, lane), s.shadowLanes[at (lane)], laneAudio[1][at (lane)]);
        }
        restore (edit.bass(), s.bass, bassAudio);
    }

    // Clamped because the selection is used as a lane index.
    selectedLanes[0].store (juce::jlimit (0, numLanes - 1, s.selectedCoreLane));
    selectedLanes[1].store (juce::jlimit (0, numLanes - 1, s.selectedShadowLane));
}

//============================================================================== recording
void TolvaneAudioProcessor::captureUndoSnapshot()
{
    {
        const juce::ScopedLock lock (historyLock);
        if (applyingHistory || historyTransactionOpen)
            return;
    }

    // Capturing takes sampleAssignmentLock, so it happens with historyLock released; the two locks
    // are not held together here.
    auto capture = captureHistorySnapshot();

    const juce::ScopedLock lock (historyLock);
    // A repeat of the newest entry would make one undo step do nothing. Returning here also leaves
    // the redo history as it is.
    if (! undoStack.empty() && historySnapshotsEqual (undoStack.back(), capture))
        return;

    undoStack.push_back (std::move (capture));
    trim (undoStack);
    // A new edit starts from this state, so the states undone earlier no longer follow from it.
    redoStack.clear();
}

// Opens a gesture such as a run of small edits that should undo in one step. Transactions do not
// nest: a second begin is ignored, and the first end closes the gesture.
void TolvaneAudioProcessor::beginUndoTransaction()
{
    {
        const juce::ScopedLock lock (historyLock);
        if (applyingHistory || historyTransactionOpen)
            return;
    }

    auto capture = captureHistorySnapshot();

    const juce::ScopedLock lock (historyLock);
    // Checked again because another thread may have opened a transaction while the lock was
    // released for the capture.
    if (historyTransactionOpen)
        return;

    historyTransactionOpen = true;
    // Remembers whether the entry is this transaction's own. If the newest entry already holds the
    // same state it serves as the starting point instead, and must not be removed at the end. The
    // redo history is left alone until the end shows a real change.
    historyTransactionPushed = undoStack.empty() || ! historySnapshotsEqual (undoStack.back(), capture);

    if (historyTransactionPushed)
    {
        undoStack.push_back (std::move (capture));
        trim (undoStack);
    }
}

void TolvaneAudioProcessor::endUndoTransaction()
{
    {
        const juce::ScopedLock lock (historyLock);
        if (applyingHistory || ! historyTransactionOpen)
            return;
    }

    const auto capture = captureHistorySnapshot();

    const juce::ScopedLock lock (historyLock);
    if (! historyTransactionOpen)
        return;

    // The newest entry is the state at the start of the gesture, so comparing it with the present
    // tells whether the gesture did anything.
    const auto changed = undoStack.empty() || ! historySnapshotsEqual (undoStack.back(), capture);

    // With a history of A and a gesture opened at B, the stack is A, B. If the state is now C, B
    // stays as the undo target and redo is emptied. If it is still B, the entry is taken off again
    // and redo survives.
    if (changed)
        redoStack.clear();
    else if (historyTransactionPushed)
        undoStack.pop_back();

    historyTransactionOpen = false;
    historyTransactionPushed = false;
}

// Moves one entry from one history to the other, recording the present state on the way, and applies it.
void TolvaneAudioProcessor::stepHistory (std::deque<HistorySnapshot>& from, std::deque<HistorySnapshot>& to)
{
    // No step is made while a groove is still being generated; both histories stay as they are.
    if (isGrooveGenerationPending())
        return;

    // Captured before anything is taken from the histories, as this is the state the opposite step
    // has to return to.
    auto current = captureHistorySnapshot();
    HistorySnapshot target;

    {
        const juce::ScopedLock lock (historyLock);
        if (from.empty() || applyingHistory)
            return;

        // With undo A, B and the present state C, an undo takes B, leaves A and puts C on redo. A
        // redo then takes C and puts B back on undo.
        target = std::move (from.back());
        from.pop_back();

        if (to.empty() || ! historySnapshotsEqual (to.back(), current))
        {
            to.push_back (std::move (current));
            trim (to);
        }

        // A step ends any open transaction, so a late endUndoTransaction finds nothing open and
        // cannot remove an entry that is not its own.
        historyTransactionOpen = false;
        historyTransactionPushed = false;
        applyingHistory = true;
    }

    // Runs without historyLock, since it loads files and notifies the host. Meanwhile
    // applyingHistory turns away other steps and makes the recording calls return early, so the
    // restore does not record itself as an edit.
    applyHistorySnapshot (target);

    const juce::ScopedLock lock (historyLock);
    applyingHistory = false;
}

void TolvaneAudioProcessor::undoStateChange() { stepHistory (undoStack, redoStack); }
void TolvaneAudioProcessor::redoStateChange() { stepHistory (redoStack, undoStack); }

// Uses the same pending check as stepHistory, so undo is not offered while a step would be refused
// for that reason.
bool TolvaneAudioProcessor::canUndoStateChange() const
{
    if (isGrooveGenerationPending())
        return false;

    const juce::ScopedLock lock (historyLock);
    return ! undoStack.empty();
}

bool TolvaneAudioProcessor::canRedoStateChange() const
{
    if (isGrooveGenerationPending())
        return false;

    const juce::ScopedLock lock (historyLock);
    return ! redoStack.empty();
}
