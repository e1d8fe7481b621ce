// Access to the BRIDGE, RUMBLE, LAB, beatbox tray and preset controls of the editor, for the handler tests.
#pragma once

#include "EditorTestSupport.h"
#include "PlaybackTestSupport.h"

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

// Each accessor that returns a reference gives the live member of the editor passed in, so a test
// presses the real control and no copy is made. Such a reference must not outlive the editor. The
// setters write a member directly and run none of the editor's own handlers.
struct EditorHandlerTestAccess
{
    using Editor = TolvaneAudioProcessorEditor;
    using Bank = TolvaneAudioProcessor::DrumBank;

    // BRIDGE
    static Editor::CommandBridgeCanvas& bridge (Editor& e) { return *e.commandBridgeCanvas; }
    static juce::ToggleButton& rear (Editor& e) { return e.rearToggle; }
    static juce::Slider& elevation (Editor& e) { return e.elevationSlider; }
    static juce::Label& elevationLabel (Editor& e) { return e.elevationLabel; }
    static juce::ToggleButton& movement (Editor& e) { return e.movementToggle; }
    static Editor::LabDiceButton& diceMovement (Editor& e) { return e.diceMovementButton; }
    static juce::Slider& movementSlider (Editor& e, size_t i) { return e.movementSliders[i]; }
    static juce::Label& movementLabel (Editor& e, size_t i) { return e.movementLabels[i]; }
    static void setSpaceTargetBank (Editor& e, Bank bank) { e.spaceTargetBank = bank; }
    static void setBridgeGuard (Editor& e, bool on) { e.bridgeControlSyncGuard = on; }
    static Editor::SearchableComboBox& panMode (Editor& e) { return e.panModeBox; }

    // RUMBLE
    static juce::TextButton& rumblePad (Editor& e) { return e.rumblePadButton; }
    static Editor::LaneLockPill& rumbleLock (Editor& e) { return *e.rumbleLockPill; }
    // Picks by position: 0 is previous, 1 is assign, 2 is next. The index is not range-checked, so
    // a caller must stay within 0 to 2.
    static juce::TextButton& rumbleBrowse (Editor& e, int which)
    {
        juce::TextButton* buttons[] { &e.rumblePreviousSampleButton, &e.rumbleAssignSampleButton, &e.rumbleNextSampleButton };
        return *buttons[which];
    }
    // Picks by position: 0 and 1 are step previous and next, 2 and 3 are octave down and up. Other
    // values read past the array.
    static juce::TextButton& noteButton (Editor& e, int which)
    {
        juce::TextButton* buttons[] { &e.bassStepPreviousButton, &e.bassStepNextButton, &e.bassOctaveDownButton, &e.bassOctaveUpButton };
        return *buttons[which];
    }
    static juce::Slider& shift (Editor& e) { return e.bassStepShiftKnob; }
    static juce::Slider& rumbleKnob (Editor& e, size_t i) { return e.rumbleKnobs[i]; }
    static juce::Slider& duckAmount (Editor& e) { return e.duckAmountSlider; }
    static CircularSequencerComponent& coreRings (Editor& e) { return *e.coreCircularSequencer; }
    static void setOrbitEditBank (Editor& e, Bank bank) { e.orbitEditBank = bank; }
    static juce::int64 selectedSample (Editor& e) { return e.selectedSampleId; }
    static void selectSample (Editor& e, juce::int64 id) { e.selectedSampleId = id; }

    // LAB
    static juce::TextButton& enableLab (Editor& e) { return e.enableLabButton; }
    static Editor::LabDiceButton& diceChain (Editor& e) { return e.diceChainButton; }
    static juce::TextButton& clearLab (Editor& e) { return e.clearLabButton; }
    static juce::ShapeButton& labLock (Editor& e, size_t slot) { return *e.labSlotLockButtons[slot]; }
    static juce::TextButton& labOn (Editor& e, size_t slot) { return e.labSlotEnableButtons[slot]; }

    // Beatbox tray
    static juce::DrawableButton& planet (Editor& e) { return e.beatboxRecordButton; }
    static juce::TextButton& record (Editor& e) { return e.beatboxCaptureButton; }
    static juce::TextButton& load (Editor& e) { return e.beatboxImportButton; }
    static juce::ComboBox& bars (Editor& e) { return e.beatboxBarsBox; }
    static bool trayOpen (Editor& e) { return e.beatboxTrayOpen; }
    static void setTrayOpen (Editor& e, bool open) { e.beatboxTrayOpen = open; }
    // The editor keeps ownership of the chooser; the result is null while it holds none.
    static juce::FileChooser* importChooser (Editor& e) { return e.beatboxImportChooser.get(); }
    // The port is taken by value and moved in, so a caller can hand over a temporary.
    static void setStandaloneInput (Editor& e, StandaloneInputPort port) { e.standaloneInput = std::move (port); }

    // Presets
    static juce::Label& presetDisplay (Editor& e) { return e.presetDisplay; }
    // Null when there is no dialog or it has been deleted, so test the result before using it.
    static juce::AlertWindow* presetDialog (Editor& e) { return e.presetDialog.getComponent(); }
};

// Runs the messages already posted (asynchronous releases, modal answers).
inline void pumpMessages (int rounds = 20)
{
    // Passing true makes the dispatch return at once on an empty queue instead of blocking. The
    // result is ignored and the rounds run on, so a message posted by one handler can still be run
    // in a later round.
    for (int i = 0; i < rounds; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);
}

// A click on a button as a user makes it (the button's listeners, then its onClick).
inline void click (juce::Button& button)
{
    // triggerClick only posts a message. Without the pumping below, the handler would not have run
    // when the test checks its effect.
    button.triggerClick();
    pumpMessages (4);
}

// The undo steps the processor holds, counted by undoing them all and redoing them again.
inline int countUndoSteps (TolvaneAudioProcessor& processor)
{
    // The walk stops at 60, so a deeper history also counts as 60 and a before-and-after
    // comparison would no longer see an added step.
    int steps = 0;
    while (processor.canUndoStateChange() && steps < 60)
    {
        processor.undoStateChange();
        ++steps;
    }
    // Redoing exactly as many steps as were undone brings the processor back to where it was, so
    // counting can sit in the middle of a test.
    for (int i = 0; i < steps; ++i)
        processor.redoStateChange();
    return steps;
}

// An editor whose refresh runs only on the test's ticks.
class HandlerEditorFixture : public EditorFixture
{
protected:
    using Access = EditorHandlerTestAccess;
    using Bank = TolvaneAudioProcessor::DrumBank;

    void SetUp() override
    {
        // The base set-up has to run before the next line, which dereferences the editor.
        EditorFixture::SetUp();
        // With the timer stopped, no refresh can slip in between a test's action and its check.
        EditorTestAccess::stopRefreshTimer (*editor);
    }

    void showPage (TolvaneAudioProcessorEditor::Page page)
    {
        // The tick after the page change runs the refresh that the stopped timer would otherwise
        // have done.
        editor->selectPage (page);
        tick();
    }
};
