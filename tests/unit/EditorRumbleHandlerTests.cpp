// The RUMBLE group's handlers over a real processor: the lock pill, the step note and timing edits, the
// duck knob pair and sample browsing under a sound lock.
#include "EditorHandlerTestSupport.h"

namespace
{
using Lock = TolvaneAudioProcessor::LaneLockMode;
// Every test edits and checks this one cell: SetUp selects it in the core rings, so the cell the
// handlers act on is the cell the assertions read.
constexpr int step = 5;

class RumbleHandlers : public HandlerEditorFixture
{
protected:
    void SetUp() override
    {
        HandlerEditorFixture::SetUp();
        showPage (TolvaneAudioProcessorEditor::ORBIT);
        // The step is selected before the tick, so the first refresh already sees it; the step
        // buttons and SHIFT act on the shown step.
        Access::coreRings (*editor).setSelectedBassStep (step);
        tick();
        playbacktest::prepare (*processor, 44100.0, 512);
        renderPeak();
    }

    // Renders one silent-input, MIDI-free block and returns the largest absolute sample over both
    // channels, so a value above zero is sound the processor made itself. Each call also moves the
    // processor on by 512 samples.
    float renderPeak()
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        return block.getMagnitude (0, 512);
    }

    int slot() { return processor->getActivePatternSlot(); }
};
} // namespace

TEST_F (RumbleHandlers, LockPillFlipsTheClickedHalfInOneStep)
{
    // The rows walk a cycle, Sound to Both to Pattern to Off and back to Sound, so each half is
    // switched on once and off once while the other half must stay as it was.
    struct Row { Lock before; bool patternHalf; Lock after; };
    for (const auto& row : { Row { Lock::Sound, true, Lock::Both }, Row { Lock::Both, false, Lock::Pattern },
                              Row { Lock::Pattern, true, Lock::Off }, Row { Lock::Off, false, Lock::Sound } })
    {
        processor->setBassLockMode (row.before);
        // Counted after the starting mode is set, so only the click can account for the one extra
        // undo step.
        const int stepsBefore = countUndoSteps (*processor);
        Access::rumbleLock (*editor).onLockHalfClicked (row.patternHalf);
        EXPECT_EQ (processor->getBassLockMode(), row.after) << (int) row.before << " " << row.patternHalf;
        EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    }
}

TEST_F (RumbleHandlers, OctaveButtonsStayWithinTheStoreAndAudition)
{
    // Fatal on failure, because the 48 expected below is this root of 36 plus an offset of 12.
    ASSERT_EQ (processor->getBassStepDisplayMidiNote (slot(), step), 36) << "no bass sample: root 36";

    processor->setBassStepVelocity (slot(), step, 0.9f);
    // 12 is already the upper limit, so the octave-up click would ask for 24 and must leave 12
    // stored.
    processor->setBassStepNoteOffset (slot(), step, 12);
    Access::noteButton (*editor, 3).onClick(); // +8va
    EXPECT_EQ (processor->getBassStepNoteOffset (slot(), step), 12);
    EXPECT_EQ (processor->getBassStepDisplayMidiNote (slot(), step), 48);
    EXPECT_GT (renderPeak(), 0.0f) << "auditioned at the limit";

    // From -6 an octave down would be -18; the store stops at -12.
    processor->setBassStepNoteOffset (slot(), step, -6);
    Access::noteButton (*editor, 2).onClick(); // -8va
    EXPECT_EQ (processor->getBassStepNoteOffset (slot(), step), -12);
    EXPECT_FLOAT_EQ (processor->getBassStepVelocity (slot(), step), 0.9f) << "a step above 0.72 keeps its velocity";
}

TEST_F (RumbleHandlers, AStepButtonOnAnEmptyStepMakesItActiveInOneStep)
{
    ASSERT_EQ (processor->getBassStepVelocity (slot(), step), 0.0f);
    renderPeak();
    const int stepsBefore = countUndoSteps (*processor);

    // The click fills the empty step with velocity 0.72 and moves the offset from 0 to 1, and both
    // writes must share a single undo step.
    Access::noteButton (*editor, 1).onClick(); // one semitone up
    EXPECT_FLOAT_EQ (processor->getBassStepVelocity (slot(), step), 0.72f);
    EXPECT_EQ (processor->getBassStepNoteOffset (slot(), step), 1);
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    EXPECT_GT (renderPeak(), 0.0f);

    // The synchronous notification runs the knob's handler before setValue returns, so the stored
    // timing can be read on the next line.
    Access::shift (*editor).setValue (0.1, juce::sendNotificationSync);
    EXPECT_NEAR (processor->getBassStepTimingOffset (slot(), step), 0.1f, 1e-4);

    editor->setSize (1120, 740);
    tick (40);
    // Root 36 plus the offset of 1 is note 37, which the label writes as C#1.
    EXPECT_EQ (EditorTestAccess::bassNoteLabel (*editor).getText(), "C#1");
    saveSnapshot (*editor, "rumble-step-hud");
}

// A locked bass pattern, or no bass step shown, leaves SHIFT and the four step buttons without effect.
TEST_F (RumbleHandlers, LockedPatternOrNoVisibleStepChangesNothing)
{
    processor->setBassStepVelocity (slot(), step, 0.6f);
    auto tryEdits = [this]
    {
        // A JUCE slider sends no notification when its value does not change, so the target flips
        // between 0.2 and -0.2 to make each attempt a real edit.
        Access::shift (*editor).setValue (Access::shift (*editor).getValue() == 0.2 ? -0.2 : 0.2, juce::sendNotificationSync);
        for (int button = 0; button < 4; ++button)
            Access::noteButton (*editor, button).onClick();
    };
    auto cells = [this] { return std::tuple { processor->getBassStepVelocity (slot(), step), processor->getBassStepNoteOffset (slot(), step),
                                              processor->getBassStepTimingOffset (slot(), step) }; };
    const auto before = cells();

    processor->setBassLockMode (Lock::Pattern);
    tick();
    tryEdits();
    EXPECT_EQ (cells(), before);

    // The lock is lifted first, so the missing selection is the only thing left that can block the
    // edits.
    processor->setBassLockMode (Lock::Off);
    Access::coreRings (*editor).setSelectedBassStep (-1);
    tick();
    tryEdits();
    EXPECT_EQ (cells(), before);

    // The step is selected again, but editing the Shadow bank keeps it from being shown.
    Access::coreRings (*editor).setSelectedBassStep (step);
    Access::setOrbitEditBank (*editor, Bank::Shadow);
    tick();
    tryEdits();
    EXPECT_EQ (cells(), before);
}

TEST_F (RumbleHandlers, RowDuckKnobAndDuckSliderMoveTogether)
{
    // Driven from both ends: 0.3 on the knob must reach the slider, then 0.8 on the slider must
    // reach the knob and the parameter.
    Access::rumbleKnob (*editor, 9).setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (Access::duckAmount (*editor).getValue(), 0.3, 1e-6);
    Access::duckAmount (*editor).setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (Access::rumbleKnob (*editor, 9).getValue(), 0.8, 1e-6);
    EXPECT_NEAR (parameterValue ("bass_duck_amount"), 0.8f, 1e-6);
}

TEST_F (RumbleHandlers, SoundLockedBrowsingLeavesNoStep)
{
    processor->setBassLockMode (Lock::Sound);
    Access::selectSample (*editor, -1);
    // Taken after the lock is set, so the comparison covers the three browse clicks alone.
    const int stepsBefore = countUndoSteps (*processor);
    for (int which = 0; which < 3; ++which)
        Access::rumbleBrowse (*editor, which).onClick();
    EXPECT_EQ (processor->getAssignedBassSampleId(), 0);
    EXPECT_EQ (Access::selectedSample (*editor), -1);
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore);
}
