/*
 * Switches the editor between its four pages and decides what each one shows, enables and fades
 * in. selectPage stores the new page and restarts the entry animation, then refreshes tabs, page
 * state, layout and reveal in turn. updatePageState is the central pass: it reads processor and
 * editor state, sets visibility, and ends in applyPageEntryState, which turns pageEntryProgress
 * into an alpha and a vertical offset for each control. The current page, dock flag, edit bank and
 * Orbit view mode are shared inputs, so a change to one reaches the controls only when the pass
 * runs again.
 */
#include "editor/PluginEditor.h"

#include "views/ControlImageCache.h"
#include "views/EditorViews.h"

using namespace tolvane::palette;

// The page model (selection, entry animation, tab highlight, Galaxy dock) and the page state: which
// controls each page shows and enables for the current editor and processor state.

namespace
{
    // Moves a control by transform and leaves its bounds alone, so the layout stays valid while it
    // slides. An offset within 0.01 px becomes the identity, which leaves no tiny translation
    // behind once the reveal ends.
    void applyReveal (juce::Component& component, float alpha, float offset)
    {
        const ScopedControlPlacementChange placementOnly;
        component.setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
        component.setTransform (std::abs (offset) <= 0.01f ? juce::AffineTransform()
                                                            : juce::AffineTransform::translation (0.0f, offset));
    }

    // Uses the alpha already on the component as a factor, for buttons that carry their own
    // dimming. Calls therefore compound: base 0.5 at reveal 0.5 gives 0.25, and the base alpha has
    // to be set again before the next call.
    void applyRevealOverBaseAlpha (juce::Component& component, float reveal, float offset)
    {
        applyReveal (component, component.getAlpha() * reveal, offset);
    }

    // Null entries are skipped, so panels and buttons held by pointer can share a list with plain
    // members.
    void setVisibleAll (std::initializer_list<juce::Component*> components, bool visible)
    {
        for (auto* component : components)
            if (component != nullptr)
                component->setVisible (visible);
    }

    // Compared with the selected id of a LAB effect box, so it must match the id that effect has
    // in the box.
    constexpr int spectralFilterEffectId = 18;
    // One-based, unlike tutorialStepIndex: index 19 is step 20.
    constexpr int shadowAssistTutorialStepId = 20;
}

float staggeredPageEntryReveal (float reveal, int index, float delay, float duration)
{
    // Item i starts at i * delay and needs duration to finish. With delay 0.12 and duration 0.6,
    // index 2 runs from reveal 0.24 to 0.84. An item completes only if index * delay + duration is
    // at most 1. Negative indices count as 0, and the 0.001 floor prevents a division by zero.
    return smoothStep01 ((reveal - (float) juce::jmax (0, index) * delay) / juce::jmax (0.001f, duration));
}

//============================================================================== page model
void TolvaneAudioProcessorEditor::selectPage (Page page)
{
    // Choosing the current page again must not restart its entry animation. Callers that need a
    // refresh on the same page have to do it themselves, as triggerGalaxyDockAction does.
    if (page == currentPage)
        return;

    // The page is stored first because the calls below read currentPage. The animation is reset
    // before updatePageState, whose last step already applies the reveal; otherwise the new page
    // would flash at the old progress.
    currentPage = page;
    startPageEntryAnimation (page);
    updateTabStates();
    updatePageState();
    syncStepGridControls();
    resized();
    // Applied again after layout, so the reveal is written on top of whatever resized has done.
    applyPageEntryState();
    updateOnboardingState();
}

void TolvaneAudioProcessorEditor::startPageEntryAnimation (Page page)
{
    // The range test relies on GALAXY being the lowest and LAB the highest value of Page. A page
    // outside that range skips the animation and counts as fully revealed at once.
    pageEntryAnimating = page >= GALAXY && page <= LAB;
    pageEntryProgress = pageEntryAnimating ? 0.0f : 1.0f;
    pageEntryStartSeconds = readClock();
}

double TolvaneAudioProcessorEditor::getPageEntryDurationSeconds (Page page) const
{
    // The default shares LAB's duration, so a page without its own case still gets a value above
    // zero.
    switch (page)
    {
        case GALAXY: return 0.28;
        case BRIDGE: return 0.30;
        case ORBIT:  return 0.24;
        case LAB:
        default:     return 0.18;
    }
}

float TolvaneAudioProcessorEditor::getPageEntryReveal (Page page) const
{
    // Pages other than the current one report 1, which brings their controls to rest instead of
    // leaving them half faded when the user switches away mid-animation.
    return page == currentPage ? pageEntryProgress : 1.0f;
}

float TolvaneAudioProcessorEditor::getLabSlotPageEntryReveal (int slot) const
{
    // Slot 0 runs over reveal 0 to 0.6, and index 3 over 0.36 to 0.96, so up to that index a card
    // finishes before the page does.
    return staggeredPageEntryReveal (getPageEntryReveal (LAB), slot, 0.12f, 0.6f);
}

void TolvaneAudioProcessorEditor::updateTabStates()
{
    const std::pair<juce::TextButton*, Page> tabs[] { { &galaxyTabButton, GALAXY }, { &bridgeTabButton, BRIDGE },
                                                      { &orbitTabButton, ORBIT }, { &labTabButton, LAB } };
    // The toggles are set without notification, so updating them does not call back into the tab
    // buttons' listeners.
    for (auto [button, page] : tabs)
        button->setToggleState (page == currentPage, juce::dontSendNotification);

    // No snap here: only the target moves, and the highlight keeps its present position to travel
    // from.
    updatePageTabSelectorTargets (false);
}

void TolvaneAudioProcessorEditor::updatePageTabSelectorTargets (bool snap)
{
    const auto& selectedTab = currentPage == GALAXY ? galaxyTabButton
                            : currentPage == BRIDGE ? bridgeTabButton
                            : currentPage == ORBIT  ? orbitTabButton
                                                    : labTabButton;
    const auto first = galaxyTabButton.getBounds().toFloat();
    const auto last = labTabButton.getBounds().toFloat();
    const auto selected = selectedTab.getBounds().toFloat();

    // Before the first layout the tabs have empty bounds. Returning here leaves tabSelectorReady
    // false, so the first call with real bounds places the highlight directly.
    if (first.isEmpty() || last.isEmpty())
        return;

    // The track spans all tabs, 2 px in at both ends: tabs from x 100 to 500 give x 102 and width
    // 396.
    tabSelectorTrack = { first.getX() + 2.0f, selected.getBottom() - 1.5f, last.getRight() - first.getX() - 4.0f, 2.0f };
    // The highlight sits 8 px inside the selected tab, so a tab 80 px wide gives 64. Tabs under 34
    // px get the 18 px minimum.
    tabSelectorTargetX = selected.getX() + 8.0f;
    tabSelectorTargetWidth = juce::jmax (18.0f, selected.getWidth() - 16.0f);

    // Without a valid earlier position there is nothing to move from, so current and target values
    // start equal.
    if (snap || ! tabSelectorReady)
    {
        tabSelectorX = tabSelectorTargetX;
        tabSelectorWidth = tabSelectorTargetWidth;
        tabSelectorReady = true;
    }
}

void TolvaneAudioProcessorEditor::triggerGalaxyDockAction()
{
    // On Galaxy the action toggles the dock. selectPage would return at once for the same page, so
    // page state, layout and repaint are triggered here.
    if (currentPage == GALAXY)
    {
        galaxyDockOpen = ! galaxyDockOpen;
        updateSpaceDockButton();
        updatePageState();
        resized();
        repaint();
        return;
    }

    // From another page the action opens the dock and never closes it. The flag is set before
    // selectPage so that its page state and layout already include the dock.
    galaxyDockOpen = true;
    selectPage (GALAXY);
}

void TolvaneAudioProcessorEditor::applyPageEntryState()
{
    // Reveals are written for controls of every page, visible or not. Only the current page can be
    // below 1, so the others land at full reveal with no offset.
    const float bridgeReveal = getPageEntryReveal (BRIDGE), orbitReveal = getPageEntryReveal (ORBIT);

    if (spaceCanvas != nullptr)
        spaceCanvas->setPageEntryProgress (getPageEntryReveal (GALAXY));
    if (commandBridgeCanvas != nullptr)
        commandBridgeCanvas->setPageEntryProgress (bridgeReveal);

    {
        // The Bridge controls wait until reveal 0.18 and are done at 0.90. At s = 0.5 they are
        // half transparent and 10 px low.
        const float s = smoothStep01 ((bridgeReveal - 0.18f) / 0.72f), offset = (1.0f - s) * 20.0f;
        for (juce::Component* control : { (juce::Component*) &rearToggle, (juce::Component*) &elevationLabel,
                                          (juce::Component*) &elevationSlider, (juce::Component*) &movementToggle })
            applyReveal (*control, s, offset);
        for (size_t i = 0; i < movementSliders.size(); ++i)
            applyReveal (movementSliders[i], s, offset);
        for (size_t i = 0; i < movementLabels.size(); ++i)
            applyReveal (movementLabels[i], s, offset);
    }

    // Three overlapping tiers for Orbit: a runs over reveal 0.02 to 0.56, b over 0.08 to 0.78 and
    // c over 0.18 to 0.86. Later tiers also start from a slightly larger offset.
    const float a = smoothStep01 ((orbitReveal - 0.02f) / 0.54f), tierA = (1.0f - a) * 16.0f;
    const float b = smoothStep01 ((orbitReveal - 0.08f) / 0.70f), tierB = (1.0f - b) * 18.0f;
    const float c = smoothStep01 ((orbitReveal - 0.18f) / 0.68f), tierC = (1.0f - c) * 20.0f;

    for (juce::Component* control : { (juce::Component*) &ringsViewButton, (juce::Component*) &gridViewButton,
                                      (juce::Component*) &gridLengthBox, (juce::Component*) &shadowToggleButton,
                                      (juce::Component*) &sceneStoreButton, (juce::Component*) &sceneClearButton,
                                      (juce::Component*) &shadowAssistButton })
        applyReveal (*control, a, tierA);

    for (int i = 0; i < (int) sceneButtons.size(); ++i)
    {
        // The stagger runs on the already eased a, not on the raw reveal. The offset shrinks with
        // both values: a = 0.5 makes tierA 8 px, and r = 0.5 then leaves 4 px.
        const float r = staggeredPageEntryReveal (a, i, 0.05f, 0.62f);
        applyRevealOverBaseAlpha (sceneButtons[(size_t) i], r, (1.0f - r) * tierA);
    }
    for (int i = 0; i < (int) patternSlotButtons.size(); ++i)
    {
        const float r = staggeredPageEntryReveal (a, i, 0.035f, 0.58f);
        applyRevealOverBaseAlpha (patternSlotButtons[(size_t) i], r, (1.0f - r) * tierA);
    }
    applyRevealOverBaseAlpha (addPatternSlotButton, a, tierA);
    applyRevealOverBaseAlpha (copyPatternSlotButton, a, tierA);
    for (int i = 0; i < (int) songBarButtons.size(); ++i)
    {
        // With b at 1, index 30 only just completes (30 * 0.018 + 0.46 = 1). A longer row of bars
        // would need a smaller delay, or its last buttons would stay faded.
        const float r = staggeredPageEntryReveal (b, i, 0.018f, 0.46f);
        applyRevealOverBaseAlpha (songBarButtons[(size_t) i], r, (1.0f - r) * 14.0f);
    }

    applyReveal (addSongBarButton, b, tierB);
    // The sequencer views are held by pointer and may be null, unlike the member controls in the
    // other lists.
    for (juce::Component* view : { (juce::Component*) coreCircularSequencer.get(), (juce::Component*) shadowCircularSequencer.get(),
                                   (juce::Component*) coreStepGridSequencer.get(), (juce::Component*) shadowStepGridSequencer.get() })
        if (view != nullptr)
            applyReveal (*view, b, tierB);

    applyReveal (tuneAllTargetBox, c, tierC);
    applyReveal (tuneAllOctaveBox, c, tierC);
    // The button keeps its own alpha as a factor, while the two boxes before it have theirs
    // overwritten.
    applyRevealOverBaseAlpha (tuneAllButton, c, tierC);

    for (juce::Component* control : { (juce::Component*) &bassStepPreviousButton, (juce::Component*) &bassStepNextButton,
                                      (juce::Component*) &bassOctaveDownButton, (juce::Component*) &bassOctaveUpButton,
                                      (juce::Component*) &bassStepNoteLabel, (juce::Component*) &bassStepReadoutLabel,
                                      (juce::Component*) &rumbleModeBox, (juce::Component*) &rumbleModeLabel,
                                      (juce::Component*) &rumbleRetriggerToggle, (juce::Component*) &rumbleRetriggerLabel })
        applyReveal (*control, c, tierC);

    for (int i = 0; i < (int) rumbleKnobs.size(); ++i)
    {
        // The knobs follow one another inside tier c, so none of them starts before page reveal
        // 0.18.
        const float r = staggeredPageEntryReveal (c, i, 0.038f, 0.56f);
        applyReveal (rumbleKnobs[(size_t) i], r, (1.0f - r) * tierC);
    }

    // These take c as their alpha outright, so dimming set on them elsewhere is lost here. The
    // attack and release controls and the labels in the next loop keep theirs.
    for (juce::Component* control : { (juce::Component*) &bassStepShiftKnob, (juce::Component*) &kickDuckToggle,
                                      (juce::Component*) &duckAutoButton, (juce::Component*) &duckAmountSlider })
        applyReveal (*control, c, tierC);
    for (juce::Component* control : { (juce::Component*) &duckAttackSlider, (juce::Component*) &duckReleaseSlider,
                                      (juce::Component*) &duckAmountLabel, (juce::Component*) &duckAttackLabel,
                                      (juce::Component*) &duckReleaseLabel })
        applyRevealOverBaseAlpha (*control, c, tierC);

    for (juce::Component* control : { (juce::Component*) &globalGrooveBox, (juce::Component*) &globalGrooveLabel,
                                      (juce::Component*) &halfTempoButton, (juce::Component*) &shadowBlendSlider,
                                      (juce::Component*) &laneGrooveCaption, (juce::Component*) &laneShiftCaption,
                                      (juce::Component*) &laneChanceCaption, (juce::Component*) &laneWhenCaption,
                                      (juce::Component*) &laneCutCaption })
        applyReveal (*control, c, tierC);

    for (int i = 0; i < (int) globalKnobs.size(); ++i)
    {
        const float r = staggeredPageEntryReveal (c, i, 0.045f, 0.6f);
        applyReveal (globalKnobs[(size_t) i], r, (1.0f - r) * tierC);
    }

    // Every lane of each bank is written, not just the selected one, so a strip that appears after
    // a lane change already has the right alpha and offset.
    for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
    {
        for (auto& strips : laneStrips)
        {
            for (juce::Component* control : { (juce::Component*) &strips.grooveBoxes[lane], (juce::Component*) &strips.shiftKnobs[lane],
                                              (juce::Component*) &strips.chanceKnobs[lane], (juce::Component*) &strips.whenBoxes[lane],
                                              (juce::Component*) &strips.cutBoxes[lane] })
                applyReveal (*control, c, tierC);
        }
        for (auto& strips : laneStrips)
            for (auto& knob : strips.soundKnobs[lane])
                applyReveal (knob, c, tierC);
    }

    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        // One reveal and one offset serve the whole slot, so the controls of a card move together.
        const float r = getLabSlotPageEntryReveal (slot), offset = labCardSlideOffset (r, lastPaintPixelScale);
        // Knobs and their labels in an inactive slot stop at alpha 0.56, and at r = 0.5 they have
        // 0.28. The title, lock, enable button and boxes are not dimmed. The alpha is set, not
        // multiplied, so repeated calls do not darken it further.
        const float dim = isLabSlotActive (slot) ? 1.0f : 0.56f;

        for (juce::Component* control : { (juce::Component*) &labSlotTitleLabels[s], (juce::Component*) labSlotLockButtons[s].get(),
                                          (juce::Component*) &labSlotEnableButtons[s], (juce::Component*) &labSlotEffectBoxes[s],
                                          (juce::Component*) &labSlotTargetBoxes[s], (juce::Component*) &labSlotRoutingBoxes[s],
                                          (juce::Component*) &labSlotShapeSourceBoxes[s] })
            applyReveal (*control, r, offset);
        for (juce::Component* control : { (juce::Component*) &labSlotAmountKnobs[s], (juce::Component*) &labSlotMotionKnobs[s],
                                          (juce::Component*) &labSlotMixKnobs[s], (juce::Component*) &labSlotAmountLabels[s],
                                          (juce::Component*) &labSlotMotionLabels[s], (juce::Component*) &labSlotMixLabels[s] })
            applyReveal (*control, dim * r, offset);
    }
}

//============================================================================== RUMBLE step queries
bool TolvaneAudioProcessorEditor::isVisibleEditBassHud() const
{
    // Only the Core bank has a bass line to edit, so the three queries here answer false or -1 for
    // Shadow.
    if (orbitEditBank != DrumBank::Core)
        return false;
    // The rings need a selected bass step before the bass controls appear. In the grid the
    // selected bass row is enough, even with no step chosen.
    if (orbitViewMode == 0)
        return coreCircularSequencer != nullptr && coreCircularSequencer->getSelectedBassStep() >= 0;
    return coreStepGridSequencer != nullptr && coreStepGridSequencer->isBassRowSelected();
}

int TolvaneAudioProcessorEditor::getVisibleEditBassStep() const
{
    // -1 means that no bass step is being edited, and callers must test for it before using the
    // result as an index.
    if (orbitEditBank != DrumBank::Core)
        return -1;
    if (orbitViewMode == 0)
        return coreCircularSequencer != nullptr ? coreCircularSequencer->getSelectedBassStep() : -1;
    if (orbitViewMode == 1 && coreStepGridSequencer != nullptr && coreStepGridSequencer->isBassRowSelected())
        return coreStepGridSequencer->getSelectedBassStep();
    return -1;
}

int TolvaneAudioProcessorEditor::getVisibleEditBassPatternSlot() const
{
    if (orbitEditBank != DrumBank::Core)
        return -1;
    // A step picked in the grid brings its own pattern slot, which can differ from the active one.
    // The rings have no such choice, so they fall back to the processor's active slot.
    if (orbitViewMode == 1 && coreStepGridSequencer != nullptr && coreStepGridSequencer->isBassRowSelected())
        return coreStepGridSequencer->getSelectedBassPatternSlot();
    return isVisibleEditBassHud() ? audioProcessor.getActivePatternSlot() : -1;
}

//============================================================================== page state
void TolvaneAudioProcessorEditor::updatePageState()
{
    if (commandBridgeCanvas != nullptr)
        commandBridgeCanvas->setPanMode (audioProcessor.getPanMode());
    updateBridgeSpatialControls();

    const bool galaxy = currentPage == GALAXY, bridge = currentPage == BRIDGE, orbit = currentPage == ORBIT,
               lab = currentPage == LAB;
    const bool spacePage = galaxy || bridge;
    const bool standalone = isStandaloneShellVisible();
    const bool labOn = audioProcessor.isLabEnabled();
    const bool labShown = lab && labOn;

    // Leaving Orbit drops the chosen copy source, so a half-finished pattern copy does not wait
    // for the next visit.
    if (! orbit)
        patternCopySourceSlot = -1;

    // The processor's flag is copied once, and the rest of the pass uses that copy, so the button
    // text and the visible Shadow controls agree.
    shadowLayerShown = audioProcessor.isShadowEnabled();
    shadowToggleButton.setButtonText (shadowLayerShown ? "SHADOW ON" : "SHADOW OFF");
    const bool shadow = shadowLayerShown;
    const bool shadowAssistStep = tutorialActive && tutorialStepIndex + 1 == shadowAssistTutorialStepId;

    // Without Shadow both bank selections return to Core. This has to come before bassHud and the
    // strip choice below: with Shadow still selected, the loop over the banks would show no lane
    // strip at all.
    if (! shadow)
    {
        spaceTargetBank = DrumBank::Core;
        orbitEditBank = DrumBank::Core;
    }

    const int coreLane = audioProcessor.getSelectedLane (DrumBank::Core);
    const int shadowLane = audioProcessor.getSelectedLane (DrumBank::Shadow);
    // On Orbit exactly one of bassHud and laneStrip is true, so the bass controls and the lane
    // strip never show together. Elsewhere both are false.
    const bool bassHud = orbit && orbitEditBank == DrumBank::Core && isVisibleEditBassHud();
    const bool laneStrip = orbit && ! bassHud;
    const bool ringsShown = orbit && orbitViewMode == 0, gridShown = orbit && orbitViewMode == 1;
    const bool dockShown = galaxy && galaxyDockOpen;
    const auto mode = audioProcessor.getGenerationMode();
    const bool panBinaural = audioProcessor.getPanMode() == TolvaneAudioProcessor::PanMode::Binaural;

    clearGrooveButton.getProperties().set ("tolvaneSpaceMiniButton", true);
    clearGrooveButton.getProperties().set ("tolvaneTextActionButton", false);
    clearGrooveButton.setButtonText ("CLEAR");
    clearGrooveButton.setVisible (orbit || lab);

    updateSpaceDockButton();
    // Must follow updateSpaceDockButton, which has just given this button its near-transparent
    // colours. Outside Galaxy and Bridge it is configured with the normal button colour instead.
    if (! spacePage)
        configureButton (clearGrooveButton, coolButtonColour);

    topBarRenderButton.getProperties().set ("tolvaneActionFamilyTier", spacePage ? 1 : 0);
    galaxyExpandButton.getProperties().set ("tolvaneActionFamilyTier", 0);

    if (spaceCanvas != nullptr)
        spaceCanvas->setVisible (galaxy);
    if (commandBridgeCanvas != nullptr)
        commandBridgeCanvas->setVisible (bridge);
    if (sampleListPanel != nullptr)
        sampleListPanel->setVisible (false);

    // The browser controls need both the Galaxy page and an open dock. An open flag alone shows
    // nothing on other pages.
    setVisibleAll ({ folderListPanel.get(), &sampleSearchEditor, &addFolderButton, &rescanButton, &loadToLaneButton,
                     &favoriteSelectedButton, &sampleContentOverrideBox, &spaceFilterAllButton, &spaceFilterFavoritesButton,
                     &spaceFilterHistoryButton, &midiRecordToggle },
                   dockShown);
    generationModeBox.setVisible (true);
    // Random generation has no style to pick. Morph needs a second style and the blend between the
    // two, so those appear in that mode only.
    generationStyleBox.setVisible (mode != TolvaneAudioProcessor::GenerationMode::Random);
    generationMorphStyleBox.setVisible (mode == TolvaneAudioProcessor::GenerationMode::Morph);
    generationSubstyleBox.setVisible (false);
    morphBlendSlider.setVisible (mode == TolvaneAudioProcessor::GenerationMode::Morph);
    setVisibleAll ({ &generationFeelBox, &generationRhythmModeBox }, true);
    beatboxDetailLabel.setVisible (false);
    folderScanStatusLabel.setVisible (dockShown);
    scanProgressBar.setVisible (dockShown && audioProcessor.isSampleLibraryScanning());
    // These top-bar controls stay hidden on every page, while the strip versions in the next line
    // are always shown.
    setVisibleAll ({ &tempoDisplay, &topBarRenderButton, &topBarSettingsButton }, false);
    setVisibleAll ({ &stripMidiButton, &stripRenderButton, &stripSettingsButton }, true);
    galaxyExpandButton.setVisible (false);
    standaloneTransportButton.setVisible (standalone);
    galaxyDockButton.setVisible (true);

    setVisibleAll ({ &ringsViewButton, &gridViewButton }, orbit);
    gridLengthBox.setVisible (gridShown);
    shadowToggleButton.setVisible (orbit);
    updatePatternSlotVisibility();
    for (auto& bar : songBarButtons)
        bar.setVisible (orbit);
    addSongBarButton.setVisible (orbit);
    setVisibleAll ({ &tuneAllTargetBox, &tuneAllOctaveBox, &tuneAllButton }, laneStrip);
    setVisibleAll ({ &globalGrooveBox, &globalGrooveLabel }, orbit);
    panModeBox.setVisible (bridge);
    // The profile matters only for binaural panning, so the box and its label depend on the pan
    // mode as well as the page.
    hrtfProfileBox.setVisible (bridge && panBinaural);
    // Stays visible after being switched off until its reveal has fallen to 0.02, so it can fade
    // out instead of vanishing.
    fullArrangementToggle.setVisible (fullArrangementToggle.getToggleState() || fullArrangementReveal > 0.02f);
    panModeLabel.setVisible (bridge);
    hrtfProfileLabel.setVisible (bridge && panBinaural);
    diceMovementButton.setVisible (bridge);
    setVisibleAll ({ &kickDuckToggle, &duckAutoButton, &duckAmountSlider, &duckAttackSlider, &duckReleaseSlider,
                     &duckAmountLabel, &duckAttackLabel, &duckReleaseLabel },
                   orbit);
    setVisibleAll ({ &shadowBlendSlider, &shadowBlendLabel }, orbit && shadow);
    setVisibleAll ({ &laneGrooveCaption, &laneShiftCaption, &laneChanceCaption, &laneWhenCaption, &laneCutCaption }, laneStrip);
    setVisibleAll ({ &sceneStoreButton, &sceneClearButton }, orbit);
    // During its tutorial step the button appears even with Shadow off, so that the step has
    // something to point at.
    shadowAssistButton.setVisible (orbit && (shadow || shadowAssistStep));
    for (auto& scene : sceneButtons)
        scene.setVisible (orbit);

    auto& coreStrips = laneControls (DrumBank::Core);
    auto& shadowStrips = laneControls (DrumBank::Shadow);
    // Pad rows and kit buttons are shared by Galaxy and Bridge. The Shadow kit buttons below also
    // need Shadow to be on.
    setVisibleAll ({ &rumblePadButton, rumbleLockPill.get(), &rumblePreviousSampleButton, &rumbleAssignSampleButton,
                     &rumbleNextSampleButton, &rumbleMuteToggle, &rumbleSoloToggle, &coreStrips.kitPreviousButton,
                     &coreStrips.kitNextButton },
                   spacePage);
    setVisibleAll ({ &shadowStrips.kitPreviousButton, &shadowStrips.kitNextButton }, spacePage && shadow);

    setVisibleAll ({ &bassStepPreviousButton, &bassStepNextButton, &bassOctaveDownButton, &bassOctaveUpButton,
                     &bassStepNoteLabel, &bassStepReadoutLabel, &bassStepShiftKnob, &bassStepShiftLabel, &rumbleModeBox,
                     &rumbleModeLabel, &rumbleRetriggerToggle, &rumbleRetriggerLabel },
                   bassHud);
    for (size_t i = 0; i < rumbleKnobs.size(); ++i)
    {
        rumbleKnobs[i].setVisible (bassHud);
        rumbleKnobLabels[i].setVisible (bassHud);
    }

    if (coreCircularSequencer != nullptr)
        coreCircularSequencer->setVisible (ringsShown);
    if (shadowCircularSequencer != nullptr)
        shadowCircularSequencer->setVisible (ringsShown && shadow);
    if (coreStepGridSequencer != nullptr)
        coreStepGridSequencer->setVisible (gridShown);
    if (shadowStepGridSequencer != nullptr)
        shadowStepGridSequencer->setVisible (gridShown && shadow);
    syncStepGridControls();

    for (int bankIndex = 0; bankIndex < tolvane::numBanks; ++bankIndex)
    {
        const auto bank = static_cast<DrumBank> (bankIndex);
        auto& strips = laneControls (bank);
        const bool rowsShown = spacePage && (bank == DrumBank::Core || shadow);
        const int selectedLane = bank == DrumBank::Core ? coreLane : shadowLane;
        // At most one lane strip is visible across the banks: the selected lane of the bank being
        // edited, and only while the bass controls are hidden.
        const bool stripBank = laneStrip && orbitEditBank == bank && (bank == DrumBank::Core || shadow);

        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            const auto l = (size_t) lane;
            setVisibleAll ({ &strips.pads[l], strips.lockPills[l].get(), &strips.previousSampleButtons[l],
                             &strips.assignSampleButtons[l], &strips.nextSampleButtons[l], &strips.rerollButtons[l],
                             &strips.muteToggles[l], &strips.soloToggles[l] },
                           rowsShown);

            const bool stripShown = stripBank && lane == selectedLane;
            for (auto& knob : strips.soundKnobs[l])
                knob.setVisible (stripShown);
            setVisibleAll ({ &strips.grooveBoxes[l], &strips.chanceKnobs[l], &strips.whenBoxes[l], &strips.cutBoxes[l],
                             &strips.shiftKnobs[l] },
                           stripShown);
        }
    }

    // The captions are shown on LAB as well as on Orbit, and give way when the bass controls take
    // the lane strip's place.
    for (auto& caption : laneKnobCaptions)
        caption.setVisible (! spacePage && ! bassHud);

    setVisibleAll ({ &enableLabButton, &diceChainButton, &clearLabButton }, lab);

    stripSettingsButton.setTooltip (standalone ? "Open standalone audio settings."
                                               : "Open plugin settings, tutorial, and website links.");

    // With LAB off the page still shows its three buttons but no slots, and this one then offers
    // to add the first lane.
    enableLabButton.setButtonText (labOn ? "LAB ON" : "ADD EFFECT LANE");
    enableLabButton.setTooltip (labOn ? "LAB is active. Use Clear LAB to remove the chain."
                                      : "Enable LAB and add the first effect lane.");
    diceChainButton.setEnabled (lab);
    // Clearing needs an enabled LAB, whereas the dice button works on the page either way.
    clearLabButton.setEnabled (lab && labOn);

    for (size_t s = 0; s < (size_t) tolvane::numLabSlots; ++s)
    {
        setVisibleAll ({ &labSlotTitleLabels[s], labSlotLockButtons[s].get(), &labSlotEnableButtons[s], &labSlotEffectBoxes[s],
                         &labSlotTargetBoxes[s], &labSlotRoutingBoxes[s], &labSlotAmountKnobs[s], &labSlotMotionKnobs[s],
                         &labSlotMixKnobs[s], &labSlotAmountLabels[s], &labSlotMotionLabels[s], &labSlotMixLabels[s] },
                       labShown);
        // Only the spectral filter uses a shape source. The box depends on the current effect
        // choice, so picking another effect has to lead back to this pass.
        labSlotShapeSourceBoxes[s].setVisible (labShown && labSlotEffectBoxes[s].getSelectedId() == spectralFilterEffectId);
    }

    updateSampleContentOverrideControl();

    // Galaxy has no lane strip or bass controls, so the remembered Orbit selection is cleared; -1
    // stands for no lane or step.
    if (galaxy)
    {
        layoutSelectedLane = -1;
        layoutBassStep = -1;
        layoutBassHudShown = false;
    }

    updateBridgeSpatialControls();
    updateBridgeMovementControls();
    // Comes last, so the controls this pass has just shown take the current entry progress rather
    // than a stale alpha or offset.
    applyPageEntryState();
}

void TolvaneAudioProcessorEditor::updateSpaceDockButton()
{
    const bool open = galaxyDockOpen;
    const bool galaxy = currentPage == GALAXY;

    galaxyDockButton.setButtonText ("GALAXY DOCK");
    // The dock flag can stay true on another page, so the button is lit only when Galaxy is also
    // the current page.
    galaxyDockButton.setToggleState (galaxy && open, juce::dontSendNotification);
    for (auto* button : { &galaxyDockButton, &stripMidiButton, &stripRenderButton })
    {
        // Off and on share one background colour, so the lit state shows in the text colour alone.
        button->setColour (juce::TextButton::buttonColourId, coolGhostButtonColour);
        button->setColour (juce::TextButton::buttonOnColourId, coolGhostButtonColour);
        button->setColour (juce::TextButton::textColourOffId, dimTextColour.withAlpha (0.92f));
        button->setColour (juce::TextButton::textColourOnId, textColour);
    }
    // The three texts follow triggerGalaxyDockAction: elsewhere it jumps to Galaxy and opens, on
    // Galaxy it toggles.
    galaxyDockButton.setTooltip (! galaxy ? "Jump to Galaxy and open the Galaxy Dock."
                                 : open   ? "Collapse the Galaxy Dock and return to the wide Galaxy view."
                                          : "Open the Galaxy Dock to browse folders, sounds, and filters.");

    galaxyExpandButton.setButtonText (open ? "CLOSE GALAXY DOCK" : "OPEN GALAXY DOCK");
    galaxyExpandButton.setToggleState (open, juce::dontSendNotification);
    galaxyExpandButton.setTooltip (open ? "Collapse the Galaxy browser and return to the wide canvas view."
                                        : "Open the Galaxy browser to search, add folders, load sounds, and filter the field.");

    updateStandaloneTransportButton();

    // The first hex byte is the alpha: 0x00 makes the background fully transparent, and 0x18 (24
    // of 255) leaves a faint tint of about 9 percent in the on state.
    clearGrooveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x0010192bu));
    clearGrooveButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x1810192bu));
    clearGrooveButton.setColour (juce::TextButton::textColourOffId,
                                 dimTextColour.interpolatedWith (textColour, open ? 0.14f : 0.08f));
    clearGrooveButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0b1220u));
}

void TolvaneAudioProcessorEditor::updateSpaceFilterButtons()
{
    // The three toggles are derived from one value, so no two can be lit together, and nothing is
    // notified while they are set.
    spaceFilterAllButton.setToggleState (spaceViewFilter == SpaceViewFilter::All, juce::dontSendNotification);
    spaceFilterFavoritesButton.setToggleState (spaceViewFilter == SpaceViewFilter::Favourites, juce::dontSendNotification);
    spaceFilterHistoryButton.setToggleState (spaceViewFilter == SpaceViewFilter::History, juce::dontSendNotification);
}

void TolvaneAudioProcessorEditor::syncStepGridControls()
{
    stepGridRate = StepGridSequencerComponent::StepRate::Sixteenth;
    if (coreStepGridSequencer != nullptr)
    {
        // The Core grid goes first and its step count is read back, since it may settle on a
        // different number than requested. Shadow then gets that number, which keeps the two grids
        // the same length.
        coreStepGridSequencer->setStepRate (stepGridRate);
        coreStepGridSequencer->setVisibleStepCount (stepGridVisibleStepCount);
        stepGridVisibleStepCount = coreStepGridSequencer->getVisibleStepCount();
    }
    if (shadowStepGridSequencer != nullptr)
    {
        shadowStepGridSequencer->setStepRate (stepGridRate);
        shadowStepGridSequencer->setVisibleStepCount (stepGridVisibleStepCount);
    }

    ringsViewButton.setToggleState (orbitViewMode == 0, juce::dontSendNotification);
    gridViewButton.setToggleState (orbitViewMode == 1, juce::dontSendNotification);

    // The list is rebuilt on each call, silently, so that clearing it is not taken for a choice by
    // the user.
    gridLengthBox.clear (juce::dontSendNotification);
    const int increment = StepGridSequencerComponent::getVisibleStepIncrementForRate (stepGridRate);
    // Each step count is also its item id, so the entry for 32 steps has id 32. Ids must not be 0
    // in a ComboBox, and the increment has to be positive for the loop to end.
    for (int count = StepGridSequencerComponent::getMinimumVisibleStepCountForRate (stepGridRate);
         count <= StepGridSequencerComponent::getMaxVisibleStepCountForRate (stepGridRate); count += increment)
        gridLengthBox.addItem (juce::String (count), count);
    // Set as text, so the current count is displayed even if no entry matches it; a matching entry
    // becomes the selected one.
    gridLengthBox.setText (juce::String (stepGridVisibleStepCount), juce::dontSendNotification);
    gridLengthBox.setEnabled (currentPage == ORBIT && orbitViewMode == 1);
}
