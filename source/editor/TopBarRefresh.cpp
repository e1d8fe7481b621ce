/*
 * Polls the processor once per tick and brings the matching controls into line with it. The steps
 * share a RefreshTick: refreshOrbitFocus fills in the lane and tuning values that
 * refreshGenerationControls and refreshTuneAllAndMeters read, so it has to run before them in a
 * tick. Combo boxes are set without notification, so showing a state does not set off their change
 * handlers. Meters and fades keep their value in editor members and move by one share of the
 * distance per call, so their speed follows the tick rate.
 */
#include "editor/PluginEditor.h"

#include "views/EditorViews.h"

// The refresh steps of the top bar and footer: ORBIT lane focus, generation controls, Tune All, meters,
// kick duck, the global knob read-outs, the library scan line and the end of the tutorial's demo.

namespace
{
    constexpr const char* pitchClassNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Only a positive offset needs its sign added: 2 gives "+2 oct", 0 gives "0 oct" and -1 gives
    // "-1 oct".
    juce::String octaveOffsetText (int offset)
    {
        return (offset > 0 ? "+" : "") + juce::String (offset) + " oct";
    }

    constexpr double tutorialDemoSeconds = 0.92;
    // Has to equal the number of rows in the tutorial's step table, because refreshTutorialDemo
    // ends the tutorial when the index reaches it.
    constexpr int tutorialStepCount = 26;
}

// The lane strip follows the focused lane and the RUMBLE step HUD: each change lays ORBIT out once.
void TolvaneAudioProcessorEditor::refreshOrbitFocus (RefreshTick& t)
{
    // With the Shadow layer hidden, the focus falls back to Core whatever bank was last edited.
    const auto bank = shadowLayerShown ? orbitEditBank : DrumBank::Core;
    t.coreLane = audioProcessor.getSelectedLane (DrumBank::Core);
    t.shadowLane = audioProcessor.getSelectedLane (DrumBank::Shadow);
    const int focusLane = bank == DrumBank::Shadow ? t.shadowLane : t.coreLane;
    t.bassHud = bank == DrumBank::Core && isVisibleEditBassHud();
    // -1 stands for no bass step, so opening or closing the bass HUD also counts as a change in
    // the comparison below.
    t.bassStep = t.bassHud ? getVisibleEditBassStep() : -1;

    if (currentPage == ORBIT)
    {
        // The layout members remember what ORBIT was last laid out for. They are updated before
        // the relayout, so an unchanged next tick does no layout work.
        if (focusLane != layoutSelectedLane || t.bassStep != layoutBassStep || t.bassHud != layoutBassHudShown)
        {
            layoutSelectedLane = focusLane;
            layoutBassStep = t.bassStep;
            layoutBassHudShown = t.bassHud;
            relayout();
            updatePageState();
        }
    }
    else
    {
        // Away from ORBIT the memory is cleared. No lane has index -1, so the first tick back on
        // the page finds a difference and lays it out again.
        layoutSelectedLane = -1;
        layoutBassStep = -1;
        layoutBassHudShown = false;
    }

    // Tune All always follows the Core bank's selected lane.
    t.tuneKeyId = tuneAllTargetBox.getSelectedId();
    // Item ids start at 1 and id 4 is the middle: id 4 gives 0, id 5 gives +1 and id 1 gives -3
    // octaves.
    t.tuneOctaveOffset = tuneAllOctaveBox.getSelectedId() - 4;
    // Id 1 is the entry that follows the selected lane; the ids from 2 up name a fixed key.
    t.tuneKeyChosen = t.tuneKeyId > 1;
    int note = 0;
    t.tuneLaneHasNote = audioProcessor.getLaneDominantMidiNote (DrumBank::Core, t.coreLane, note);
    t.corePitchSummary = audioProcessor.getLanePitchSummary (DrumBank::Core, t.coreLane);
}

void TolvaneAudioProcessorEditor::refreshGenerationControls (const RefreshTick& t)
{
    const bool pending = t.generationPending;
    const auto mode = audioProcessor.getGenerationMode();
    // A combo box uses id 0 for no selection, so mode 0 is shown as id 1. Comparing first keeps
    // the relayout to ticks in which the mode really changed.
    if (generationModeBox.getSelectedId() != (int) mode + 1)
    {
        generationModeBox.setSelectedId ((int) mode + 1, juce::dontSendNotification);
        relayout();
        updatePageState();
    }
    for (auto [box, style, substyle] : { std::tuple { &generationStyleBox, audioProcessor.getGenerationStyle(), audioProcessor.getGenerationSubstyle() },
                                         std::tuple { &generationMorphStyleBox, audioProcessor.getGenerationMorphStyle(),
                                                      audioProcessor.getGenerationMorphSubstyle() } })
    {
        // Style and substyle share one menu, so the pair is folded into a single item id before it
        // is compared.
        const int id = combinedGenerationMenuId (style, substyle);
        if (box->getSelectedId() != id)
            box->setSelectedId (id, juce::dontSendNotification);
    }

    // The toggle appears while the mouse is over it or the generate button, and stays while it is
    // switched on, so an active setting cannot vanish from view.
    const float revealTarget = generateGrooveButton.isMouseOver (true) || fullArrangementToggle.isMouseOver (true)
                                       || fullArrangementToggle.getToggleState()
                                   ? 1.0f
                                   : 0.0f;
    // Each tick covers 36 percent of the remaining distance: from 0 to 1 it goes 0.36, 0.59, 0.74
    // and snaps to 1 on the ninth tick, when less than 0.02 is left.
    fullArrangementReveal = easeToward (fullArrangementReveal, revealTarget, 0.36f, 0.36f, 0.02f);

    const bool random = mode == TolvaneAudioProcessor::GenerationMode::Random;
    const bool morph = mode == TolvaneAudioProcessor::GenerationMode::Morph;
    generationModeBox.setEnabled (! pending);
    generationFeelBox.setEnabled (! pending);
    generationRhythmModeBox.setEnabled (! pending);
    // Random mode takes no chosen style, and only Morph uses the second style and the blend. All
    // inputs are held while a generation is pending.
    generationStyleBox.setEnabled (! pending && ! random);
    generationMorphStyleBox.setEnabled (! pending && morph);
    morphBlendSlider.setEnabled (! pending && morph);
    // Stays disabled because the style menu already carries the substyle in its combined id.
    generationSubstyleBox.setEnabled (false);
    fullArrangementToggle.setEnabled (! pending);

    // Part of the tray's enablement group: undo, redo and TUNE ALL, then GENERATE GROOVE and MUTATE.
    undoButton.setEnabled (audioProcessor.canUndoStateChange());
    redoButton.setEnabled (audioProcessor.canRedoStateChange());
    // Retuning needs a target, either a chosen key or a note found in the Core lane.
    const bool tuneAllReady = t.tuneKeyChosen || t.tuneLaneHasNote;
    tuneAllButton.setEnabled (tuneAllReady);
    tuneAllButton.setAlpha (tuneAllReady ? 1.0f : 0.48f);
    generateGrooveButton.setEnabled (! pending);
    mutateButton.setEnabled (! pending);

    fullArrangementToggle.setAlpha (fullArrangementReveal);
    // The limit equals the snap distance of the easing, so the toggle leaves the layout's view as
    // soon as it has faded out and takes no clicks while transparent.
    fullArrangementToggle.setVisible (fullArrangementReveal > 0.02f);
    generateGrooveButton.setButtonText (pending ? "GENERATING..." : "GENERATE GROOVE");
    mutateButton.setButtonText (pending ? "QUEUED" : "MUTATE");
}

void TolvaneAudioProcessorEditor::refreshTuneAllAndMeters (const RefreshTick& t)
{
    const auto octave = octaveOffsetText (t.tuneOctaveOffset);
    // Key ids begin at 2, so id 2 reads index 0, "C", and id 13 reads index 11, "B". The clamp
    // keeps an unexpected id inside the name table.
    const auto keyName = t.tuneKeyChosen ? juce::String (pitchClassNames[juce::jlimit (0, 11, t.tuneKeyId - 2)]) : juce::String();
    const auto& laneName = TolvaneAudioProcessor::getLaneDescriptors()[(size_t) juce::jlimit (0, tolvane::numLanes - 1, t.coreLane)].name;
    // A chosen key wins over the lane's note; with neither, the text explains why the button is
    // disabled.
    tuneAllButton.setTooltip (t.tuneKeyChosen     ? "Retune every confidently pitched lane to " + keyName + " at " + octave + "."
                              : t.tuneLaneHasNote ? "Retune every confidently pitched lane to " + juce::String (laneName) + "'s note at "
                                                        + octave + ". " + t.corePitchSummary
                                                  : juce::String ("No reliable root note is available for this lane."));
    tuneAllTargetBox.setTooltip (t.tuneKeyChosen ? "Tune All will retune pitched lanes to " + keyName + "."
                                                 : juce::String ("Tune All follows the selected lane's detected note."));
    tuneAllOctaveBox.setTooltip ("Tune All octave target: " + octave + ".");

    const auto output = audioProcessor.getOutputMeterState();
    // Each meter moves by a fixed share of the gap per tick. From 0 toward a steady 1 the duck
    // meter shows 0.28 and then about 0.48.
    duckMeterLevel += (audioProcessor.getBassDuckMeter() - duckMeterLevel) * 0.28f;
    outputPeakLevel += (output.peak - outputPeakLevel) * 0.24f;
    outputRmsLevel += (output.rms - outputRmsLevel) * 0.22f;
    // Smoothed with the smallest share, so a clip stays visible for a while: once the clip value
    // drops to 0, a hold of 1 falls to 0.8 and then 0.64.
    outputClipHold += (output.clip - outputClipHold) * 0.20f;

    // Kick duck: the manual times only count while AUTO is off.
    const bool duckOn = kickDuckToggle.getToggleState(), duckManual = duckOn && ! duckAutoButton.getToggleState();
    duckAutoButton.setEnabled (duckOn);
    duckAutoButton.setButtonText (duckAutoButton.getToggleState() ? "AUTO" : "MANUAL");
    duckAmountSlider.setEnabled (duckOn);
    // Attack and release are dimmed as well as disabled, both with ducking off and in AUTO, where
    // the times come from the tempo.
    for (auto* slider : { &duckAttackSlider, &duckReleaseSlider })
    {
        slider->setEnabled (duckManual);
        slider->setAlpha (duckManual ? 1.0f : 0.42f);
    }
    duckAmountLabel.setAlpha (duckOn ? 1.0f : 0.45f);
    duckAttackLabel.setAlpha (duckManual ? 1.0f : 0.35f);
    duckReleaseLabel.setAlpha (duckManual ? 1.0f : 0.35f);

    // The knobs, value labels, title labels and reveal amounts are parallel arrays that share one
    // index.
    for (size_t i = 0; i < globalKnobs.size(); ++i)
    {
        globalKnobValueLabels[i].setText (formatGlobalKnobValue (i, globalKnobs[i].getValue()), juce::dontSendNotification);
        // The slider reports -1 when no thumb is held, so any index from 0 up means a drag. The
        // read-out rises faster than it falls.
        globalKnobValueReveal[i] = easeToward (globalKnobValueReveal[i], globalKnobs[i].getThumbBeingDragged() >= 0 ? 1.0f : 0.0f,
                                               readoutRevealRise, readoutRevealFall, readoutRevealSnap);
        globalKnobValueLabels[i].setAlpha (globalKnobValueReveal[i]);
        // The two alphas add up to 1, so the title fades out exactly as the value fades in.
        globalKnobTitleLabels[i].setAlpha (1.0f - globalKnobValueReveal[i]);
    }
}

void TolvaneAudioProcessorEditor::refreshLibraryScan (RefreshTick& t)
{
    t.libraryScanning = audioProcessor.isSampleLibraryScanning();
    scanProgressValue = audioProcessor.getSampleScanProgress();
    if (spaceCanvas != nullptr)
        spaceCanvas->setScanState (t.libraryScanning, (float) scanProgressValue);
    // The bar needs the GALAXY page, an open dock and a running scan, all three.
    scanProgressBar.setVisible (currentPage == GALAXY && galaxyDockOpen && t.libraryScanning);
    // A running scan comes first, so the current name shows even while the folder list is still
    // empty.
    folderScanStatusLabel.setText (t.libraryScanning               ? "Loading: " + audioProcessor.getSampleScanCurrentFile()
                                   : lastFolderListText.isEmpty() ? juce::String ("No folders added.")
                                                                  : juce::String ("Scan ready."),
                                   juce::dontSendNotification);
}

// The tutorial's Shadow Assist demo runs 0.92 s, then the tutorial moves one step on; past the last step
// it ends as completed.
void TolvaneAudioProcessorEditor::refreshTutorialDemo (const RefreshTick& t)
{
    // The clamp counts a clock reading before the start time as no time elapsed.
    if (tutorialActive && tutorialDemoActive && juce::jmax (0.0, t.nowSeconds - tutorialDemoStartTime) >= tutorialDemoSeconds)
    {
        tutorialDemoActive = false;
        // The demo belongs to step 20, index 19, so this normally moves to index 20. The index is
        // raised before the test, so index 25 becomes 26 and ends the run.
        if (++tutorialStepIndex >= tutorialStepCount)
            dismissTutorial (true);
    }

    // Runs on every tick, demo or not, and after the index has moved, so a new step's page and
    // state are in place within the same tick.
    updateOnboardingState();
    updateTutorialDemoAudition();
}
