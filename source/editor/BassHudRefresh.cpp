/*
 * Copies processor state into the RUMBLE step controls and the scene buttons, one direction only:
 * state flows from the processor and the editor's own flags into the widgets. The step refresh
 * takes its selection from the RefreshTick it is handed, while the scene refresh works from the
 * editor's armed flags and asks the processor slot by slot which scenes are saved. Text, knob and
 * toggle writes are made without notification, so repeating a refresh does not set off the
 * controls' own handlers. Both halves respect generationEditLocked, which disables a control
 * without changing the value it shows.
 */
#include "editor/PluginEditor.h"

using namespace tolvane::palette;

// The RUMBLE step HUD (note, note buttons, SHIFT, START and END) and the scene controls follow the processor.

namespace
{
    // Positions of START and END in rumbleKnobs, and of their captions in rumbleKnobLabels; both
    // arrays have to keep the same order.
    constexpr size_t rumbleStartKnob = 6, rumbleEndKnob = 7;
}

// Two conditions drive this method. stepShown needs the HUD, a slot in range and a selected step,
// and decides what is displayed; noteEdit needs a selected step and an unlocked pattern, and
// decides what can be operated.
void TolvaneAudioProcessorEditor::refreshBassStepHud (const RefreshTick& t)
{
    // With the HUD off the slot becomes -1, which makes stepShown false and keeps the per-step
    // queries below from running with a meaningless slot.
    const int slot = t.bassHud ? getVisibleEditBassPatternSlot() : -1;
    const bool stepShown = slot >= 0 && slot < tolvane::numPatternSlots && t.bassStep >= 0;
    const auto bassSampleName = audioProcessor.getAssignedBassSampleName();
    const bool bassHasSample = audioProcessor.getAssignedBassSampleId() != 0;

    // An empty sample name means the synth is sounding, so the readout names that instead of
    // leaving a gap before the pitch summary.
    bassStepReadoutLabel.setText (joinUiFragments ({ bassSampleName.isNotEmpty() ? bassSampleName : juce::String ("Synth rumble"),
                                                     audioProcessor.getAssignedBassPitchSummary() },
                                                   "  /  "),
                                  juce::dontSendNotification);
    bassStepNoteLabel.setText (stepShown ? midiNoteWithOctaveLabel (audioProcessor.getBassStepDisplayMidiNote (slot, t.bassStep))
                                         : juce::String(),
                               juce::dontSendNotification);

    const bool patternLocked = audioProcessor.isBassPatternLocked();
    // A locked pattern blocks note edits even with a step selected, though the note and the shift
    // stay visible.
    const bool noteEdit = t.bassStep >= 0 && ! patternLocked;
    for (auto* button : { &bassStepPreviousButton, &bassStepNextButton, &bassOctaveDownButton, &bassOctaveUpButton })
        button->setEnabled (noteEdit);

    {
        // The knob's change handler ignores this write, so the refresh never edits the pattern.
        const juce::ScopedValueSetter<bool> guard (syncingBassStepHud, true);
        // Without a shown step the knob rests at 0, so it does not keep the offset of the step
        // that was selected before.
        bassStepShiftKnob.setValue (stepShown ? audioProcessor.getBassStepTimingOffset (slot, t.bassStep) : 0.0f,
                                    juce::dontSendNotification);
    }
    bassStepShiftKnob.setEnabled (noteEdit && ! generationEditLocked);
    // The lock is tested first because it blocks the edit whether or not a step is selected; the
    // hint to select a step would not help then.
    const juce::String shiftTooltip (patternLocked      ? "Pattern or Both lock is active. Release PAT to shift this RUMBLE step."
                                     : t.bassStep >= 0 ? "Move the selected RUMBLE step earlier or later in the groove."
                                                       : "Select a RUMBLE step to adjust its timing shift.");
    bassStepShiftKnob.setTooltip (shiftTooltip);
    bassStepShiftLabel.setTooltip (shiftTooltip);

    const juce::String noteLock ("Pattern or Both lock is active. Release PAT to edit RUMBLE notes.");
    bassStepPreviousButton.setTooltip (patternLocked ? noteLock : "Move the selected RUMBLE step down by one semitone.");
    bassStepNextButton.setTooltip (patternLocked ? noteLock : "Move the selected RUMBLE step up by one semitone.");
    bassOctaveDownButton.setTooltip (patternLocked ? noteLock : "Move the selected RUMBLE step down by one octave.");
    bassOctaveUpButton.setTooltip (patternLocked ? noteLock : "Move the selected RUMBLE step up by one octave.");

    const juce::String startTooltip (bassHasSample ? "Move the playback start deeper into the assigned bass sample. This is sample start, not timing shift."
                                                   : "START only affects assigned bass samples. The current RUMBLE sound is using the synth fallback.");
    const juce::String endTooltip (bassHasSample ? "Trim where the assigned bass sample window ends. Useful with long 808s, Stretch, and Loop."
                                                 : "END only affects assigned bass samples. The current RUMBLE sound is using the synth fallback.");
    // START and END go through the same steps, so each tooltip is paired with its knob index; knob
    // and caption get the same text.
    for (auto [index, tooltip] : { std::pair { rumbleStartKnob, startTooltip }, std::pair { rumbleEndKnob, endTooltip } })
    {
        rumbleKnobs[index].setEnabled (bassHasSample && ! generationEditLocked);
        rumbleKnobs[index].setTooltip (tooltip);
        rumbleKnobLabels[index].setTooltip (tooltip);
    }
}

// sceneStoreArmed and sceneClearArmed are the state behind the two-click save and erase: the
// caption changes to CHOOSE while the next click on a scene slot is awaited.
void TolvaneAudioProcessorEditor::refreshScenes()
{
    sceneStoreButton.setButtonText (sceneStoreArmed ? "CHOOSE" : "SAVE");
    sceneClearButton.setButtonText (sceneClearArmed ? "CHOOSE" : "ERASE");
    sceneStoreButton.setToggleState (sceneStoreArmed, juce::dontSendNotification);
    sceneClearButton.setToggleState (sceneClearArmed, juce::dontSendNotification);
    sceneStoreButton.setTooltip (sceneStoreArmed ? "Choose a scene slot to save the current state." : "Save the current state to a scene slot.");
    sceneClearButton.setTooltip (sceneClearArmed ? "Choose a saved scene slot to erase." : "Erase a saved scene slot.");

    bool anySceneSaved = false;
    // The search stops at the first saved scene, as one is enough to give ERASE something to act
    // on.
    for (int i = 0; i < (int) sceneButtons.size() && ! anySceneSaved; ++i)
        anySceneSaved = audioProcessor.hasSceneSnapshot (i);
    // An armed ERASE stays enabled even when no scene is saved, so the button can still be clicked
    // while it is waiting for a choice.
    sceneClearButton.setEnabled ((sceneClearArmed || anySceneSaved) && ! generationEditLocked);
    shadowAssistButton.setEnabled (! generationEditLocked);

    for (size_t i = 0; i < sceneButtons.size(); ++i)
    {
        auto& scene = sceneButtons[i];
        const bool saved = audioProcessor.hasSceneSnapshot ((int) i);
        // Slots count from 0 inside the processor and from 1 in the tooltips. Being a
        // juce::String, n also makes the + below join text rather than offset a character pointer.
        const juce::String n ((int) i + 1);
        // Empty slots are dimmed but not disabled, because an empty slot must still take the click
        // that saves into it.
        scene.setAlpha (saved ? 1.0f : 0.58f);
        scene.setColour (juce::TextButton::buttonColourId, saved ? juce::Colour (0xff1d4ed8u).withAlpha (0.24f) : coolButtonColour);
        scene.setColour (juce::TextButton::buttonOnColourId, juce::Colour (saved ? 0xffe9f1ffu : 0xfff1ece4u));
        scene.setColour (juce::TextButton::textColourOffId, saved ? textColour : dimTextColour);
        scene.setTooltip (saved ? "Scene " + n + " is saved. Click to load it, or arm Save or Erase first."
                                : "Scene " + n + " is empty. Arm Save to capture the current state here.");
    }
}
