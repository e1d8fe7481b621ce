/*
 * Turns the editor's current state into input structs, lets the editorlayout functions compute
 * plain rectangles, and copies these onto the components. The ORBIT and LAB functions also run for
 * other pages: they then apply a default layout whose rectangles are empty, which takes that
 * page's controls off the screen. The one control both pages share, clearGrooveButton, is written
 * by exactly one of the two functions for a given page, so their order does not matter. The footer
 * is computed for whichever page is current. Stacking is separate from bounds and reorders
 * children only when their order is broken.
 */
#include "editor/PluginEditor.h"
#include "editor/InWindowChoosers.h"

#include "editor/LabelFit.h"
#include "editor/PageLayout.h"
#include "views/EditorViews.h"

// The ORBIT and LAB page bodies and the footer applied to the controls, and the stacking of the overlays.

namespace
{
// Compared with the effect boxes' getSelectedId, so this is an item ID and not a list index; it
// must match the ID that the filter has in those boxes.
constexpr int spectralFilterEffectId = 18;

// For controls held by pointer that may not have been created; a null one is skipped.
void setBoundsIfPresent (juce::Component* component, juce::Rectangle<int> bounds)
{
    if (component != nullptr)
        component->setBounds (bounds);
}
} // namespace

void TolvaneAudioProcessorEditor::layoutOrbitPage (juce::Rectangle<int> pageContentArea)
{
    const bool orbit = currentPage == ORBIT;
    editorlayout::OrbitInput in;
    in.pageContentArea = pageContentArea;
    in.gridView = orbitViewMode == 1;
    in.shadowShown = shadowLayerShown;
    // Hiding the Shadow layer brings the HUD back to Core even while orbitEditBank still says
    // Shadow.
    in.shadowHud = shadowLayerShown && orbitEditBank == DrumBank::Shadow;
    // The bass HUD gives way to the Shadow HUD, so the two flags are never set together.
    in.bassHud = ! in.shadowHud && isVisibleEditBassHud();
    in.visibleSlotCount = getVisiblePatternSlotCount();
    // A negative result means there is no further slot to enable, and the add button is then not
    // asked for.
    in.showAddSlot = getNextPatternSlotToEnable() >= 0;
    in.showCopy = shouldShowPatternCopyButton();
    in.barCount = audioProcessor.getArrangementBarCount();
    // Off ORBIT the default layout holds empty rectangles, so the code below needs no page checks
    // except for the shared button and the selected lane.
    const auto o = orbit ? editorlayout::computeOrbitLayout (in) : editorlayout::OrbitLayout {};

    sceneStoreButton.setBounds (o.sceneStore);
    sceneClearButton.setBounds (o.sceneClear);
    // This loop and those like it run over the control arrays and index the layout arrays
    // unchecked, so the controls must not outnumber the rectangles: 4 scenes, 9 slots, 16 song
    // bars, 5 lane knobs and 10 rumble knobs.
    for (size_t i = 0; i < sceneButtons.size(); ++i)
        sceneButtons[i].setBounds (o.scenes[i]);
    shadowAssistButton.setBounds (o.shadowAssist);
    // On LAB the button belongs to layoutLabPage; writing here as well would empty its bounds
    // whenever this function ran second. On the remaining pages this line empties it.
    if (currentPage != LAB)
        clearGrooveButton.setBounds (o.grooveClear);
    ringsViewButton.setBounds (o.rings);
    gridViewButton.setBounds (o.grid);
    gridLengthBox.setBounds (o.gridSize);
    for (size_t i = 0; i < patternSlotButtons.size(); ++i)
        patternSlotButtons[i].setBounds (o.slots[i]);
    addPatternSlotButton.setBounds (o.addSlot);
    copyPatternSlotButton.setBounds (o.copy);
    shadowToggleButton.setBounds (o.shadowButton);

    setBoundsIfPresent (coreCircularSequencer.get(), o.coreRings);
    setBoundsIfPresent (shadowCircularSequencer.get(), o.shadowRings);
    setBoundsIfPresent (coreStepGridSequencer.get(), o.coreGrid);
    setBoundsIfPresent (shadowStepGridSequencer.get(), o.shadowGrid);
    shadowBlendLabel.setBounds (o.blendLabel);
    shadowBlendSlider.setBounds (o.blendKnob);

    for (size_t i = 0; i < songBarButtons.size(); ++i)
        songBarButtons[i].setBounds (o.songBars[i]);
    addSongBarButton.setBounds (o.addBar);

    tuneAllOctaveBox.setBounds (o.tuneAllOctave);
    tuneAllTargetBox.setBounds (o.tuneAllNote);
    tuneAllButton.setBounds (o.tuneAll);
    bassOctaveUpButton.setBounds (o.stepUpOctave);
    bassOctaveDownButton.setBounds (o.stepDownOctave);
    bassStepNextButton.setBounds (o.stepNext);
    bassStepNoteLabel.setBounds (o.stepNote);
    bassStepPreviousButton.setBounds (o.stepPrevious);
    bassStepReadoutLabel.setBounds (o.rumbleReadout);

    for (size_t i = 0; i < laneKnobCaptions.size(); ++i)
        laneKnobCaptions[i].setBounds (o.laneKnobCaptions[i]);
    laneGrooveCaption.setBounds (o.grooveCaption);
    laneShiftCaption.setBounds (o.shiftCaption);
    laneChanceCaption.setBounds (o.chanceCaption);
    laneWhenCaption.setBounds (o.whenCaption);
    laneCutCaption.setBounds (o.cutCaption);

    // Only the selected lane of the HUD's bank has bounds.
    const auto hudBank = in.shadowHud ? DrumBank::Shadow : DrumBank::Core;
    // -1 matches no lane, so off ORBIT or with the bass HUD the loop below empties the strips of
    // both banks.
    const auto hudLane = orbit && ! in.bassHud ? audioProcessor.getSelectedLane (hudBank) : -1;
    // Both banks and all lanes are visited, not just the selected one, because the lane shown
    // before still has bounds that must be cleared. The lanes share one set of rectangles, so two
    // with bounds would lie on top of each other.
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
    {
        auto& strips = laneControls (bank);
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            const auto l = (size_t) lane;
            // With lane 3 selected in the Core HUD, Core lane 3 gets the rectangles, while Shadow
            // lane 3 and the other Core lanes get empty ones.
            const bool shown = bank == hudBank && lane == hudLane;
            for (size_t k = 0; k < strips.soundKnobs[l].size(); ++k)
                strips.soundKnobs[l][k].setBounds (shown ? o.laneKnobs[k] : juce::Rectangle<int>());
            strips.grooveBoxes[l].setBounds (shown ? o.grooveCombo : juce::Rectangle<int>());
            strips.shiftKnobs[l].setBounds (shown ? o.shiftKnob : juce::Rectangle<int>());
            strips.chanceKnobs[l].setBounds (shown ? o.chanceKnob : juce::Rectangle<int>());
            strips.whenBoxes[l].setBounds (shown ? o.whenCombo : juce::Rectangle<int>());
            strips.cutBoxes[l].setBounds (shown ? o.cutCombo : juce::Rectangle<int>());
        }
    }

    for (size_t i = 0; i < rumbleKnobs.size(); ++i)
    {
        rumbleKnobLabels[i].setBounds (o.rumbleCaptions[i]);
        rumbleKnobs[i].setBounds (o.rumbleKnobs[i]);
    }
    bassStepShiftLabel.setBounds (o.stepShiftCaption);
    bassStepShiftKnob.setBounds (o.stepShiftKnob);
    rumbleModeLabel.setBounds (o.modeCaption);
    rumbleModeBox.setBounds (o.modeCombo);
    rumbleRetriggerLabel.setBounds (o.retrigCaption);
    rumbleRetriggerToggle.setBounds (o.cleanToggle);
}

void TolvaneAudioProcessorEditor::layoutLabPage (juce::Rectangle<int> pageContentArea)
{
    const bool lab = currentPage == LAB;
    editorlayout::LabInput in;
    in.pageContentArea = pageContentArea;
    in.labEnabled = audioProcessor.isLabEnabled();
    // The flags come from the boxes' present selection, so after an effect change the layout must
    // run again for the shape source box to follow.
    for (size_t i = 0; i < in.spectral.size(); ++i)
        in.spectral[i] = labSlotEffectBoxes[i].getSelectedId() == spectralFilterEffectId;
    const auto l = lab ? editorlayout::computeLabLayout (in) : editorlayout::LabLayout {};

    // Off LAB the button is left alone, since layoutOrbitPage sets it for those pages.
    if (lab)
        clearGrooveButton.setBounds (l.grooveClear);
    enableLabButton.setBounds (l.enableLab);
    diceChainButton.setBounds (l.diceChain);
    clearLabButton.setBounds (l.clearLab);
    // The layout holds three slots and three cards, so numLabSlots must not exceed three. While
    // the Lab is off the slot rectangles are empty and the slot controls disappear.
    for (size_t s = 0; s < (size_t) tolvane::numLabSlots; ++s)
    {
        const auto& slot = l.slots[s];
        // This is a stored rectangle, not a component's bounds; it is emptied along with the
        // controls when another page is shown.
        labSlotCardBounds[s] = l.cards[s];
        labSlotTitleLabels[s].setBounds (slot.title);
        setBoundsIfPresent (labSlotLockButtons[s].get(), slot.lock);
        labSlotEnableButtons[s].setBounds (slot.on);
        labSlotEffectBoxes[s].setBounds (slot.effect);
        labSlotTargetBoxes[s].setBounds (slot.target);
        labSlotRoutingBoxes[s].setBounds (slot.routing);
        labSlotShapeSourceBoxes[s].setBounds (slot.shapeSource);
        // Captions and knobs share one index order, amount, motion, mix, so a reordering in the
        // layout must be followed in both groups.
        labSlotAmountLabels[s].setBounds (slot.captions[0]);
        labSlotMotionLabels[s].setBounds (slot.captions[1]);
        labSlotMixLabels[s].setBounds (slot.captions[2]);
        labSlotAmountKnobs[s].setBounds (slot.knobs[0]);
        labSlotMotionKnobs[s].setBounds (slot.knobs[1]);
        labSlotMixKnobs[s].setBounds (slot.knobs[2]);
    }
}

// The room each ORBIT global knob needs: its caption and widest read-out whole at their minimum scale, and
// the 42 px knob (72 px for TEMPO, whose "1/2" button sits beside it).
std::array<int, 6> TolvaneAudioProcessorEditor::globalKnobCellNeeds()
{
    std::array<int, 6> needs {};
    for (size_t k = 0; k < needs.size(); ++k)
    {
        const auto& knob = globalKnobs[k];
        // Index 1 is TEMPO. A title needing 50 px gives TEMPO 72 and another knob 50; a title
        // needing 30 px gives the other knob 42.
        auto need = juce::jmax (k == 1 ? 72 : 42, labelWidthNeededFor (globalKnobTitleLabels[k], globalKnobTitleLabels[k].getText()));
        // The current value is measured too, because a value between the ends can format to a
        // longer text than either end. The need can therefore change as the knob is turned.
        for (const auto value : { knob.getMinimum(), knob.getMaximum(), knob.getValue() })
            need = juce::jmax (need, labelWidthNeededFor (globalKnobValueLabels[k], formatGlobalKnobValue (k, value)));
        needs[k] = need;
    }
    return needs;
}

void TolvaneAudioProcessorEditor::layoutFooter (juce::Rectangle<int> footerArea)
{
    // Footer captions use their whole width: no side borders.
    for (size_t k = 0; k < globalKnobs.size(); ++k)
        for (auto* label : { &globalKnobTitleLabels[k], &globalKnobValueLabels[k] })
            label->setBorderSize ({ 1, 0, 1, 0 });
    // The borders are set before globalKnobCellNeeds runs, because it hands the knob labels
    // themselves to the width measurement; this way they are measured as they will be shown.
    for (auto* label : { &globalGrooveLabel, &panModeLabel, &hrtfProfileLabel, &duckAmountLabel, &duckAttackLabel,
                         &duckReleaseLabel })
        label->setBorderSize ({ 1, 0, 1, 0 });

    editorlayout::FooterInput in;
    in.footerArea = footerArea;
    // The layout takes the page as a number, so the enum must keep GALAXY 0, BRIDGE 1, ORBIT 2 and
    // LAB 3.
    in.page = (int) currentPage;
    // On other pages the needs stay zero, which asks for no extra width and saves the text
    // measuring.
    if (currentPage == ORBIT)
        in.knobNeeds = globalKnobCellNeeds();
    const auto f = editorlayout::computeFooterLayout (in);

    outputMeterBounds = f.outputMeter;
    for (size_t k = 0; k < globalKnobs.size(); ++k)
    {
        globalKnobs[k].setBounds (f.knobs[k]);
        // Title and read-out receive the same rectangle, so their texts share one row.
        globalKnobTitleLabels[k].setBounds (f.knobCaptions[k]);
        globalKnobValueLabels[k].setBounds (f.knobCaptions[k]);
    }
    halfTempoButton.setBounds (f.halfTempo);

    kickDuckToggle.setBounds (f.kickDuck);
    duckAutoButton.setBounds (f.duckAuto);
    duckAmountLabel.setBounds (f.duckLabel);
    duckAmountSlider.setBounds (f.duckAmount);
    duckAttackLabel.setBounds (f.attackLabel);
    duckAttackSlider.setBounds (f.duckAttack);
    duckReleaseLabel.setBounds (f.releaseLabel);
    duckReleaseSlider.setBounds (f.duckRelease);
    globalGrooveLabel.setBounds (f.grooveLabel);
    globalGrooveBox.setBounds (f.grooveCombo);

    panModeLabel.setBounds (f.panLabel);
    hrtfProfileLabel.setBounds (f.hrtfLabel);
    panModeBox.setBounds (f.panCombo);
    hrtfProfileBox.setBounds (f.hrtfCombo);
    diceMovementButton.setBounds (f.diceMovement);
}

// From the top: "X", "-", SETTINGS, RENDER, MIDI, GALAXY DOCK, STOP, the drag handle, the settings panel when
// shown, an in-window file chooser, the tutorial overlay, then every other child.
void TolvaneAudioProcessorEditor::restoreOverlayStacking()
{
    const bool panelShown = standaloneSettingsPanel != nullptr && standaloneSettingsPanel->isVisible();
    // Listed from the bottom up, because toFront puts a component above its siblings: calling it
    // in this order leaves the last entry, the close button, on top.
    juce::Array<juce::Component*> bottomToTop;
    if (onboardingOverlay != nullptr)
        bottomToTop.add (onboardingOverlay.get());
    bottomToTop.addArray (editorchoosers::inWindowChoosers (*this));
    if (panelShown)
        bottomToTop.add (standaloneSettingsPanel.get());
    if (standaloneDragHandle != nullptr)
        bottomToTop.add (standaloneDragHandle.get());
    for (auto* button : { &standaloneTransportButton, &galaxyDockButton, &stripMidiButton, &stripRenderButton,
                          &stripSettingsButton, &standaloneMinimiseButton, &standaloneCloseButton })
        bottomToTop.add (button);
    // A component with another parent has index -1 here. It would fail the check below at every
    // tick and set off a reorder each time.
    bottomToTop.removeIf ([this] (juce::Component* c) { return c->getParentComponent() != this; });

    // Called at every refresh tick. Each reorder repaints the child, moves the pointer's target and tells every
    // listener of the window's children, so the children move only when the order no longer holds: these in
    // this order, and above the lowest of them only these and always-on-top children (which stay above the rest).
    const auto& children = getChildren();
    bool holds = true;
    int previous = -1;
    // The indices must rise strictly: 4, 7, 9 holds, while 4, 9, 7 does not.
    for (auto* c : bottomToTop)
    {
        const auto index = children.indexOf (c);
        holds = holds && index > previous;
        previous = index;
    }
    // Rising indices alone would miss an ordinary child added between or above the overlays, so
    // what lies above the lowest overlay is checked as well.
    if (holds && ! bottomToTop.isEmpty())
        for (int i = children.indexOf (bottomToTop.getFirst()) + 1; holds && i < children.size(); ++i)
            holds = bottomToTop.contains (children.getUnchecked (i)) || children.getUnchecked (i)->isAlwaysOnTop();
    // The false argument raises the components without moving the keyboard focus.
    if (! holds)
        for (auto* c : bottomToTop)
            c->toFront (false);

    // The panel keeps the keyboard without asking the window system each time.
    if (panelShown && ! standaloneSettingsPanel->hasKeyboardFocus (true) && standaloneSettingsPanel->isShowing())
        standaloneSettingsPanel->grabKeyboardFocus();
}
