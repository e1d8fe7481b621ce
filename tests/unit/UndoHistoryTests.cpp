/*
 * Runs the processor's undo and redo history through single edits, gestures, its size limit, a
 * pending generation and a full song state. An entry holds the state before an edit, so
 * captureUndoSnapshot or beginUndoTransaction has to come first and the edit after it. Undo then
 * steps back through those states and redo steps forward again. Each test builds its own
 * Processor, so no history passes from one to another.
 */
#include "StateTestSupport.h"

using namespace tolvane;
using namespace statetest;
using Access = StateTestAccess;

namespace
{
    float velocity (Processor& p, int step) { return p.getStepVelocity (DrumBank::Core, 0, 1, step); }
    void setVelocity (Processor& p, int step, float v) { p.setStepVelocity (DrumBank::Core, 0, 1, step, v); }

    // The cap of 100 keeps a history that never empties from hanging the run, and it lies well
    // above the 48 entries a history can hold, so it does not distort a correct count.
    int undoAll (Processor& p)
    {
        int steps = 0;
        while (p.canUndoStateChange() && steps < 100)
        {
            p.undoStateChange();
            ++steps;
        }
        return steps;
    }
}

TEST (UndoHistory, DiscreteEditsUndoAndRedo)
{
    Processor p;
    EXPECT_FALSE (p.canUndoStateChange());
    const auto initialLevel = testparams::rawValue (p, "lane1_level");

    p.captureUndoSnapshot();
    p.captureUndoSnapshot(); // nothing changed in between: one entry
    setVelocity (p, 3, 0.8f);
    // No snapshot is taken between the velocity edit and this one, so both belong to one entry and
    // a single undo has to revert both.
    testparams::setParameter (p, "lane1_level", 0.3f);

    p.captureUndoSnapshot();
    setVelocity (p, 4, 0.6f);

    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 4), 0.0f);
    EXPECT_FLOAT_EQ (velocity (p, 3), 0.8f);
    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 3), 0.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lane1_level"), initialLevel);
    EXPECT_FALSE (p.canUndoStateChange());
    ASSERT_TRUE (p.canRedoStateChange());

    p.redoStateChange();
    p.redoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 4), 0.6f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lane1_level"), 0.3f);
    EXPECT_FALSE (p.canRedoStateChange());

    // An undo then a redo leaves the undo history as before; a new edit after an undo clears the redo side.
    EXPECT_EQ (undoAll (p), 2);
    // With both edits undone, one redo brings back the first, which leaves one entry to undo. The
    // capture and edit below add a second, hence the 2 at the end.
    p.redoStateChange();
    p.captureUndoSnapshot();
    setVelocity (p, 9, 1.0f);
    EXPECT_FALSE (p.canRedoStateChange());
    EXPECT_EQ (undoAll (p), 2);
}

TEST (UndoHistory, KeepsFortyEightEntriesEachWay)
{
    Processor p;
    // One edit more than the limit. Every edit writes a different value, from 1/64 to 49/64, so no
    // two snapshots in a row are equal and merge into one entry.
    for (int i = 0; i < 49; ++i)
    {
        p.captureUndoSnapshot();
        setVelocity (p, i % numSteps, static_cast<float> (i + 1) / 64.0f);
    }

    EXPECT_EQ (undoAll (p), 48);
    // The oldest entry (the empty pattern) was dropped: the first edit survives.
    EXPECT_FLOAT_EQ (velocity (p, 0), 1.0f / 64.0f);

    int redos = 0;
    while (p.canRedoStateChange() && redos < 100)
    {
        p.redoStateChange();
        ++redos;
    }
    EXPECT_EQ (redos, 48);
    // The last edit, i = 48, lands on step 0 again and writes 49/64. Finding it here shows that
    // redo gets back to the newest state, which no capture had stored before the first undo.
    EXPECT_FLOAT_EQ (velocity (p, 0), 49.0f / 64.0f);
}

TEST (UndoHistory, GestureIsOneStepAndAnEmptyGestureLeavesNoTrace)
{
    Processor p;

    p.beginUndoTransaction();
    p.beginUndoTransaction(); // nested: ignored
    for (int step = 0; step < 8; ++step)
    {
        setVelocity (p, step, 0.5f);
        p.captureUndoSnapshot(); // inside a gesture: records nothing
    }
    p.endUndoTransaction();

    p.undoStateChange();
    for (int step = 0; step < 8; ++step)
        EXPECT_FLOAT_EQ (velocity (p, step), 0.0f);
    EXPECT_FALSE (p.canUndoStateChange());
    p.redoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 7), 0.5f);

    // A gesture that changes nothing: neither history moves, also when its begin added an entry.
    p.captureUndoSnapshot();
    setVelocity (p, 12, 0.9f);
    p.beginUndoTransaction();
    p.endUndoTransaction();
    // Had the empty gesture left its entry behind, this undo would land on the state with step 12
    // still at 0.9, and the next one would not reach the pattern from before the first gesture.
    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 12), 0.0f);
    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 7), 0.0f);
    EXPECT_FALSE (p.canUndoStateChange());
}

TEST (UndoHistory, RefusedWhileAGenerationIsPending)
{
    Processor p;
    p.captureUndoSnapshot();
    setVelocity (p, 2, 0.7f);

    Access::setGenerationPending (p, true);
    EXPECT_FALSE (p.canUndoStateChange());
    // Called although canUndoStateChange said no: the undo itself has to refuse, and it must not
    // use up the entry, which is needed once the flag is cleared.
    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 2), 0.7f);

    Access::setGenerationPending (p, false);
    ASSERT_TRUE (p.canUndoStateChange());
    p.undoStateChange();
    EXPECT_FLOAT_EQ (velocity (p, 2), 0.0f);
}

TEST (UndoHistory, SongSlotsLanesAndSamplesComeBack)
{
    TempFolder folder;
    Processor p;
    LaneSampleAssignment lane;
    // This file is not created, so there is no audio to load. The path, name and index still have
    // to survive an undo, with the sample pointer left null.
    lane.path = folder.root.getChildFile ("gone.wav").getFullPathName();
    lane.name = "gone";
    lane.sampleId = 77;
    lane.similarityIndex = 2;

    // Slot 0 is switched off before the capture, yet the undo is expected to leave it on.
    Access::setSlotEnabled (p, 0, false);
    Access::setBarCount (p, 3);
    Access::setBarSlot (p, 0, 4);
    Access::setSelectedLane (p, 1, 5);
    Access::setAssignment (p, 0, 2, lane);
    p.captureUndoSnapshot();

    // From here on the values differ from the entry, such as 12 bars against 3 and lane 1 against
    // 5, so a value the undo failed to restore shows up.
    Access::setBarCount (p, 12);
    Access::setBarSlot (p, 0, 6);
    p.setActivePatternSlot (4);
    Access::setSelectedLane (p, 1, 1);
    lane.path = "/tmp/other.wav";
    Access::setAssignment (p, 1, 6, lane);
    p.storeSceneSnapshot (1);
    p.setCurrentPresetNameInternal ("Kept");

    p.undoStateChange();
    EXPECT_TRUE (p.isPatternSlotEnabled (0));
    EXPECT_EQ (p.getArrangementBarCount(), 3);
    EXPECT_EQ (p.getArrangementPatternSlot (0), 4 * 0); // slot 4 is not enabled: bar 0 plays slot 0
    EXPECT_EQ (p.getCurrentArrangementBar(), 0);
    EXPECT_EQ (p.getActivePatternSlot(), 0);
    EXPECT_EQ (Access::selectedLane (p, 1), 5);
    EXPECT_EQ (Access::assignment (p, 0, 2).name, "gone");
    EXPECT_EQ (Access::assignment (p, 0, 2).similarityIndex, 2);
    EXPECT_EQ (Access::assignment (p, 0, 2).sample, nullptr);
    EXPECT_EQ (Access::assignment (p, 1, 6).path, ""); // empty in the entry: empty after apply

    // Scenes and the preset name are not part of the history.
    EXPECT_TRUE (p.hasSceneSnapshot (1));
    EXPECT_EQ (p.getCurrentPresetName(), "Kept");
}
