/*
 * Installs the handlers and tooltips of the bass controls and turns their clicks and knob moves
 * into processor calls. The handlers look up the current lock mode, slot and step when they fire,
 * not when they are installed, so one configuring call serves whichever step is visible later.
 * Lock changes, sample browsing and note moves go through asUndoTransaction, while the timing knob
 * writes straight to the processor. The lock pill is dereferenced without a null test, so it has
 * to exist before configureRumbleHandlers runs.
 */
#include "editor/PluginEditor.h"
#include "views/LaneLockBits.h"

// The RUMBLE group's handlers: audition, the PAT / SND lock, sample browsing, the selected bass step's timing
// and note, and the construction tooltips of the group. A locked bass pattern or no visible bass step makes
// the step edits silent no-ops.

void TolvaneAudioProcessorEditor::configureRumbleHandlers()
{
    rumblePadButton.setTooltip ("Audition the dedicated RUMBLE layer.");
    // The first argument is the note offset from the root, so the pad plays the root itself at a
    // fixed strength of 0.92.
    rumblePadButton.onClick = [this] { audioProcessor.auditionBass (0, 0.92f); };

    rumbleLockPill->setTooltip ("Pattern lock keeps the RUMBLE rhythm. Sound lock keeps the assigned bass sample. Both keeps both.");
    rumbleLockPill->onLockHalfClicked = [this] (bool patternHalf)
    {
        // Both bits are read afresh at the click, so the half that was not clicked keeps its
        // present setting.
        const auto mode = audioProcessor.getBassLockMode();
        // The conditional below yields one of these two variables itself, so the assignment flips
        // only the clicked half. With pattern on and sound off, a click on the sound half gives on
        // and on, and laneLockModeFromBits turns the pair back into one mode.
        bool pattern = tolvane::lanePatternEnabled (mode), sound = tolvane::laneSoundEnabled (mode);
        (patternHalf ? pattern : sound) = ! (patternHalf ? pattern : sound);

        asUndoTransaction ([&] { audioProcessor.setBassLockMode (tolvane::laneLockModeFromBits (pattern, sound)); });
        repaint();
    };

    // Each row holds a button, its tooltip and the step it runs; the steps return whether a new
    // sample was assigned, which decides if the click handler refreshes anything.
    const std::tuple<juce::TextButton*, const char*, std::function<bool()>> browse[] {
        { &rumblePreviousSampleButton, "Browse toward the previous low-end RUMBLE sample.",
          [this] { return audioProcessor.stepBassSampleSimilarity (-1); } },
        { &rumbleAssignSampleButton, "Pick a low-end sample from the library for RUMBLE.",
          [this] { return audioProcessor.stepBassLibrarySample (1); } },
        { &rumbleNextSampleButton, "Browse toward the next low-end RUMBLE sample.",
          [this] { return audioProcessor.stepBassSampleSimilarity (1); } },
    };
    for (const auto& [button, tooltip, step] : browse)
    {
        button->setTooltip (tooltip);
        // The table is local to this method, so the handler takes its own copy of the step; a
        // reference would dangle once configuring ends.
        button->onClick = [this, step = step]
        {
            // When the step reports false, the selection and the visible samples stay as they are.
            if (! asUndoTransaction (step))
                return;
            // The selection moves to the sample the bass layer now holds before the refresh, so
            // the refresh already runs with the new selection.
            selectedSampleId = audioProcessor.getAssignedBassSampleId();
            refreshVisibleSamples (true);
        };
    }

    // A double-click, or a click with Alt held, returns the shift to 0, which is no offset.
    bassStepShiftKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    bassStepShiftKnob.setTooltip ("Move the selected RUMBLE step earlier or later in the groove. This is timing shift, not sample start.");
    bassStepShiftKnob.onValueChange = [this]
    {
        // While this flag is up, a value put on the knob is not taken as a user edit and nothing
        // reaches the pattern.
        if (syncingBassStepHud)
            return;
        const int slot = getVisibleEditBassPatternSlot(), step = getVisibleEditBassStep();
        // The visible slot or step can be out of range, for example -1 with no step selected, and
        // must be caught before it is used as a pattern index. A locked pattern is left alone here
        // too.
        if (slot < 0 || slot >= tolvane::numPatternSlots || step < 0 || step >= tolvane::numSteps
            || audioProcessor.isBassPatternLocked())
            return;
        // Runs for each value the knob passes through during a drag, without opening an undo
        // transaction.
        audioProcessor.setBassStepTimingOffset (slot, step, (float) bassStepShiftKnob.getValue());
        if (coreCircularSequencer != nullptr)
            coreCircularSequencer->repaint();
        repaint();
    };

    rumbleModeBox.setTooltip ("Choose whether bass samples repitch, stretch their sustain body, or loop intentionally.");
    rumbleRetriggerToggle.setTooltip ("When enabled, a new RUMBLE note stops the old voice immediately and restarts cleanly from START. "
                                      "Disable it for mono legato slides.");
    bassStepShiftLabel.setTooltip ("Timing shift for the selected RUMBLE step.");
    rumbleModeLabel.setTooltip ("Repitch keeps the one-shot feel. Stretch extends the sample body. Loop repeats the sample body intentionally.");
    rumbleRetriggerLabel.setTooltip ("Hard-restart the RUMBLE voice on each new note instead of keeping it in legato.");

    const std::tuple<juce::TextButton*, int, const char*> noteButtons[] {
        { &bassStepPreviousButton, -1, "Move the selected RUMBLE step down by one semitone." },
        { &bassStepNextButton, 1, "Move the selected RUMBLE step up by one semitone." },
        { &bassOctaveDownButton, -12, "Move the selected RUMBLE step down by one octave." },
        { &bassOctaveUpButton, 12, "Move the selected RUMBLE step up by one octave." },
    };
    for (const auto& [button, semitones, tooltip] : noteButtons)
    {
        button->setTooltip (tooltip);
        // The semitone count is copied into the handler; slot, step and lock are checked in
        // shiftVisibleBassStepNote at each click.
        button->onClick = [this, semitones = semitones] { shiftVisibleBassStepNote (semitones); };
    }

    kickDuckToggle.setTooltip ("Duck the RUMBLE layer when THUMP or KNOCK hits.");
    duckAutoButton.setTooltip ("Auto derives duck attack/release from the synced BPM.");
    duckAmountSlider.setTooltip ("How much the kicks pull the RUMBLE layer down.");
    duckAttackSlider.setTooltip ("Manual duck attack time.");
    duckReleaseSlider.setTooltip ("Manual duck release time.");
    duckAmountLabel.setTooltip ("How hard the kick ducks the RUMBLE layer.");
    duckAttackLabel.setTooltip ("How quickly ducking starts.");
    duckReleaseLabel.setTooltip ("How quickly ducking recovers.");
}

// The selected bass step moves by semitones, within MIDI 0..127 and the store's -12..+12 of the root; an empty
// step becomes an active one. One undo step, then the step is heard.
void TolvaneAudioProcessorEditor::shiftVisibleBassStepNote (int semitones)
{
    if (audioProcessor.isBassPatternLocked())
        return;

    const int slot = getVisibleEditBassPatternSlot(), step = getVisibleEditBassStep();
    if (slot < 0 || slot >= tolvane::numPatternSlots || step < 0 || step >= tolvane::numSteps)
        return;

    // The sum is clamped, not refused: note 125 moved up by 12 would be 137 and becomes 127.
    const int target = juce::jlimit (0, 127, audioProcessor.getBassStepDisplayMidiNote (slot, step) + semitones);

    asUndoTransaction ([&]
    {
        // A step quieter than 0.72 is raised to it, so an empty step at 0 becomes audible at 0.72,
        // while one at 0.9 keeps its strength.
        audioProcessor.setBassStepVelocity (slot, step, juce::jmax (0.72f, audioProcessor.getBassStepVelocity (slot, step)));
        audioProcessor.setBassStepTargetMidiNote (slot, step, target);
    });

    // The offset is read back after the edit, so the audition plays the note the processor stored,
    // not the one asked for. Its strength has a floor of 0.82: a fresh step at 0.72 is heard at
    // 0.82, but its stored strength does not change.
    audioProcessor.auditionBass (audioProcessor.getBassStepNoteOffset (slot, step),
                                 juce::jmax (0.82f, audioProcessor.getBassStepVelocity (slot, step)));
    resized();
    repaint();
}
