#include "editor/PluginEditor.h"

#include "views/EditorViews.h"

using namespace tolvane::palette;

// The 60 Hz refresh that follows the processor by polling, the generation edit lock, the knob value
// read-outs and the groove-slot rows.

namespace
{
    void hashCombine (uint64_t& seed, int value)
    {
        const auto h = (uint64_t) (int64_t) value;
        seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    }

    void hashFlag (uint64_t& seed, bool value) { hashCombine (seed, value ? 1 : 0); }
    void hashLevel (uint64_t& seed, double value) { hashCombine (seed, juce::roundToInt ((float) value * 1000.0f)); }

    // Eases value toward target by the given share of the distance and snaps when close.
    float easeToward (float value, float target, float risingRate, float fallingRate, float snap)
    {
        value += (target - value) * (value < target ? risingRate : fallingRate);
        return std::abs (target - value) < snap ? target : value;
    }

    constexpr float revealRise = 0.42f, revealFall = 0.26f, revealSnap = 0.02f;

    // The rings show a lane grooved "Lazy" at half rate and one grooved "Ahead" at double rate.
    std::array<CircularSequencerComponent::LaneRate, tolvane::numLanes> ringLaneRates (TolvaneAudioProcessor& processor,
                                                                                       TolvaneAudioProcessor::DrumBank bank)
    {
        constexpr int lazyGroove = 13, aheadGroove = 14;
        std::array<CircularSequencerComponent::LaneRate, tolvane::numLanes> rates {};
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            const auto* groove = processor.getValueTreeState().getRawParameterValue (tolvane::makeLaneParameterId (bank, lane, "groove"));
            const int choice = groove != nullptr ? juce::roundToInt (groove->load()) : 0;
            rates[(size_t) lane] = choice == lazyGroove ? CircularSequencerComponent::LaneRate::Half
                                 : choice == aheadGroove ? CircularSequencerComponent::LaneRate::Double
                                                         : CircularSequencerComponent::LaneRate::Normal;
        }
        return rates;
    }
}

void TolvaneAudioProcessorEditor::relayout()
{
    ++refreshRelayoutCount;
    resized();
}

// A change made behind the editor's back (undo, host automation, a state restore) to what decides the page
// layout rebuilds the page state and lays out once, so no control sits on a section it no longer has.
void TolvaneAudioProcessorEditor::applyChangedProcessorViewState()
{
    const bool shadow = audioProcessor.isShadowEnabled();
    const bool labOn = audioProcessor.isLabEnabled();
    const int panMode = (int) audioProcessor.getPanMode();
    std::array<int, tolvane::numLabSlots> slotEffects {};
    for (size_t slot = 0; slot < slotEffects.size(); ++slot)
        slotEffects[slot] = labSlotEffectBoxes[slot].getSelectedId();

    if (shadow == lastAppliedShadowEnabled && labOn == lastAppliedLabEnabled && panMode == lastAppliedPanMode
        && slotEffects == lastAppliedLabSlotEffects)
        return;

    lastAppliedShadowEnabled = shadow;
    lastAppliedLabEnabled = labOn;
    lastAppliedPanMode = panMode;
    lastAppliedLabSlotEffects = slotEffects;

    updatePageState();
    relayout();
    repaint();
}

void TolvaneAudioProcessorEditor::timerCallback()
{
    // 1-4: transport button, tab highlight, the tick's clock, page entry.
    updateStandaloneTransportButton();

    if (tabSelectorReady)
    {
        const float x0 = tabSelectorX, w0 = tabSelectorWidth;
        tabSelectorX += (tabSelectorTargetX - tabSelectorX) * 0.26f;
        tabSelectorWidth += (tabSelectorTargetWidth - tabSelectorWidth) * 0.26f;
        if (std::abs (tabSelectorX - tabSelectorTargetX) < 0.35f)
            tabSelectorX = tabSelectorTargetX;
        if (std::abs (tabSelectorWidth - tabSelectorTargetWidth) < 0.35f)
            tabSelectorWidth = tabSelectorTargetWidth;
        if (std::abs (tabSelectorX - x0) > 0.02f || std::abs (tabSelectorWidth - w0) > 0.02f)
            repaint (tabSelectorTrack.expanded (28.0f, 16.0f).getSmallestIntegerContainer());
    }

    const double tickNowSeconds = readClock();

    if (pageEntryAnimating)
    {
        const double duration = juce::jmax (0.001, getPageEntryDurationSeconds (currentPage));
        pageEntryProgress = smoothStep01 ((float) ((tickNowSeconds - pageEntryStartSeconds) / duration));
    }
    if (pageEntryProgress >= 0.999f)
    {
        pageEntryProgress = 1.0f;
        pageEntryAnimating = false;
    }

    // 5-6: samples and slot rows; the Shadow switch and whatever else decides the page layout.
    refreshVisibleSamples (false);
    updatePatternControls();
    shadowLayerShown = audioProcessor.isShadowEnabled();
    applyChangedProcessorViewState();
    updateCommandBridgeState();

    // 7: generation pending.
    const bool generationPending = audioProcessor.isGrooveGenerationPending();

    // 9: ORBIT lane focus; a changed focus lays the lane strip out again.
    const int coreLane = audioProcessor.getSelectedLane (DrumBank::Core);
    const int shadowLane = audioProcessor.getSelectedLane (DrumBank::Shadow);
    const bool bassHud = currentPage == ORBIT && isVisibleEditBassHud();
    const int bassStep = bassHud ? getVisibleEditBassStep() : -1;
    if (currentPage == ORBIT)
    {
        const int focusedLane = audioProcessor.getSelectedLane (shadowLayerShown ? orbitEditBank : DrumBank::Core);
        if (focusedLane != layoutSelectedLane || bassStep != layoutBassStep || bassHud != layoutBassHudShown)
        {
            const bool firstLook = layoutSelectedLane < 0 && ! layoutBassHudShown && layoutBassStep < 0;
            layoutSelectedLane = focusedLane;
            layoutBassStep = bassStep;
            layoutBassHudShown = bassHud;
            if (! firstLook || bassHud)
            {
                updatePageState();
                relayout();
            }
        }
    }

    // 10-13: preset name, the edit lock, generation controls, undo and redo.
    presetDisplay.setText (audioProcessor.getCurrentPresetName().toUpperCase(), juce::dontSendNotification);
    updateGenerationEditLock (generationPending);
    if (spaceCanvas != nullptr)
        spaceCanvas->setScanState (audioProcessor.isSampleLibraryScanning(), audioProcessor.getSampleScanProgress());
    updateTutorialTick();
    for (auto* rings : { coreCircularSequencer.get(), shadowCircularSequencer.get() })
        if (rings != nullptr)
            rings->setLaneRates (ringLaneRates (audioProcessor, rings->getBank()));

    const auto mode = audioProcessor.getGenerationMode();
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
        const int id = combinedGenerationMenuId (style, substyle);
        if (box->getSelectedId() != id)
            box->setSelectedId (id, juce::dontSendNotification);
    }

    const bool fullArrangementWanted = generateGrooveButton.isMouseOver (true) || fullArrangementToggle.isMouseOver (true)
                                       || fullArrangementToggle.getToggleState();
    fullArrangementReveal += ((fullArrangementWanted ? 1.0f : 0.0f) - fullArrangementReveal) * 0.36f;
    if (std::abs ((fullArrangementWanted ? 1.0f : 0.0f) - fullArrangementReveal) < 0.02f)
        fullArrangementReveal = fullArrangementWanted ? 1.0f : 0.0f;

    const bool random = mode == TolvaneAudioProcessor::GenerationMode::Random;
    const bool morph = mode == TolvaneAudioProcessor::GenerationMode::Morph;
    generationModeBox.setEnabled (! generationPending);
    generationFeelBox.setEnabled (! generationPending);
    generationRhythmModeBox.setEnabled (! generationPending);
    generationStyleBox.setEnabled (! generationPending && ! random);
    generationMorphStyleBox.setEnabled (! generationPending && morph);
    morphBlendSlider.setEnabled (! generationPending && morph);
    generationSubstyleBox.setEnabled (false);
    fullArrangementToggle.setEnabled (! generationPending);
    fullArrangementToggle.setAlpha (fullArrangementReveal);
    fullArrangementToggle.setVisible (fullArrangementReveal > 0.02f);
    generateGrooveButton.setEnabled (! generationPending);
    mutateButton.setEnabled (! generationPending);
    generateGrooveButton.setButtonText (generationPending ? "GENERATING..." : "GENERATE GROOVE");
    mutateButton.setButtonText (generationPending ? "QUEUED" : "MUTATE");

    undoButton.setEnabled (audioProcessor.canUndoStateChange());
    redoButton.setEnabled (audioProcessor.canRedoStateChange());

    // 15: global knob read-outs and meters.
    for (size_t i = 0; i < globalKnobs.size(); ++i)
    {
        globalKnobValueLabels[i].setText (formatGlobalKnobValue (i, globalKnobs[i].getValue()), juce::dontSendNotification);
        globalKnobValueReveal[i] = easeToward (globalKnobValueReveal[i], globalKnobs[i].getThumbBeingDragged() >= 0 ? 1.0f : 0.0f,
                                               revealRise, revealFall, revealSnap);
        globalKnobValueLabels[i].setAlpha (globalKnobValueReveal[i]);
        globalKnobTitleLabels[i].setAlpha (1.0f - globalKnobValueReveal[i]);
    }

    const auto output = audioProcessor.getOutputMeterState();
    const auto input = audioProcessor.getInputMeterState();
    duckMeterLevel += (audioProcessor.getBassDuckMeter() - duckMeterLevel) * 0.28f;
    outputPeakLevel += (output.peak - outputPeakLevel) * 0.24f;
    outputRmsLevel += (output.rms - outputRmsLevel) * 0.22f;
    outputClipHold += (output.clip - outputClipHold) * 0.20f;
    inputPeakLevel = input.peak;
    inputRmsLevel = input.rms;

    // Kick duck: the manual times only count while AUTO is off. These set the base alphas the page
    // entry multiplies into, as do TUNE ALL and the scene buttons.
    const bool duckOn = kickDuckToggle.getToggleState(), duckManual = duckOn && ! duckAutoButton.getToggleState();
    duckAutoButton.setEnabled (duckOn);
    duckAutoButton.setButtonText (duckAutoButton.getToggleState() ? "AUTO" : "MANUAL");
    duckAmountSlider.setEnabled (duckOn);
    for (auto* slider : { &duckAttackSlider, &duckReleaseSlider })
    {
        slider->setEnabled (duckManual);
        slider->setAlpha (duckManual ? 1.0f : 0.42f);
    }
    duckAmountLabel.setAlpha (duckOn ? 1.0f : 0.45f);
    duckAttackLabel.setAlpha (duckManual ? 1.0f : 0.35f);
    duckReleaseLabel.setAlpha (duckManual ? 1.0f : 0.35f);
    tuneAllButton.setAlpha (tuneAllButton.isEnabled() ? 1.0f : 0.48f);
    for (auto& scene : sceneButtons)
        scene.setAlpha (1.0f);

    // 16: library scan.
    const bool libraryScanning = audioProcessor.isSampleLibraryScanning();
    scanProgressValue = libraryScanning ? (double) audioProcessor.getSampleScanProgress() : 0.0;

    // 23-24: entry state and value read-outs.
    applyPageEntryState();
    updateSliderValueOverlays();

    // 25: the visual-state hash decides the window repaint.
    uint64_t hash = 0;
    hashCombine (hash, (int) currentPage);
    hashFlag (hash, shadowLayerShown);
    hashFlag (hash, tutorialActive);
    hashCombine (hash, tutorialStepIndex);
    hashFlag (hash, tutorialDemoActive);
    hashCombine (hash, coreLane);
    hashCombine (hash, shadowLane);
    hashCombine (hash, bassStep);
    for (auto level : { duckMeterLevel, outputPeakLevel, outputRmsLevel, outputClipHold, inputPeakLevel, inputRmsLevel,
                        beatboxTrayReveal })
        hashLevel (hash, level);
    hashCombine (hash, countInBeatsShown);
    hashLevel (hash, metronomeFlash);
    hashFlag (hash, false);
    hashFlag (hash, libraryScanning);
    hashLevel (hash, scanProgressValue);
    hashLevel (hash, pageEntryProgress);
    hashCombine (hash, (int) std::floor (tickNowSeconds * 15.0));

    if (currentPage == LAB)
    {
        hashFlag (hash, audioProcessor.isLabEnabled());
        hashCombine (hash, -1);
        for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
        {
            const auto s = (size_t) slot;
            hashCombine (hash, labSlotEffectBoxes[s].getSelectedId());
            hashFlag (hash, labSlotEnableButtons[s].getToggleState());
            hashLevel (hash, labSlotAmountKnobs[s].getValue());
            hashLevel (hash, labSlotMotionKnobs[s].getValue());
            hashLevel (hash, labSlotMixKnobs[s].getValue());
            const auto visual = audioProcessor.getLabVisualState (slot);
            for (auto value : { visual.peak, visual.energy, visual.activity, visual.movement })
                hashLevel (hash, value);
        }
    }

    if (hash != lastVisualStateHash)
    {
        lastVisualStateHash = hash;
        ++windowRepaintCount;
        repaint();
    }
}

//============================================================================== generation edit lock
void TolvaneAudioProcessorEditor::updateGenerationEditLock (bool generating)
{
    generationEditLocked = generating;
    const bool enable = ! generating;

    for (auto* view : { coreCircularSequencer.get(), shadowCircularSequencer.get() })
        if (view != nullptr)
            view->setEditingEnabled (enable);
    for (auto* view : { coreStepGridSequencer.get(), shadowStepGridSequencer.get() })
        if (view != nullptr)
            view->setEditingEnabled (enable);

    for (juce::Component* control : { (juce::Component*) &clearGrooveButton, (juce::Component*) &addFolderButton,
                                      (juce::Component*) &rescanButton, (juce::Component*) &copyPatternSlotButton,
                                      (juce::Component*) &sceneStoreButton, (juce::Component*) &sceneClearButton,
                                      (juce::Component*) &shadowAssistButton, (juce::Component*) rumbleLockPill.get(),
                                      (juce::Component*) &rumblePreviousSampleButton, (juce::Component*) &rumbleAssignSampleButton,
                                      (juce::Component*) &rumbleNextSampleButton, (juce::Component*) &rumbleMuteToggle,
                                      (juce::Component*) &rumbleSoloToggle, (juce::Component*) &bassStepShiftKnob })
        if (control != nullptr)
            control->setEnabled (enable);

    for (auto& strips : laneStrips)
    {
        strips.kitPreviousButton.setEnabled (enable);
        strips.kitNextButton.setEnabled (enable);
        for (size_t l = 0; l < (size_t) tolvane::numLanes; ++l)
        {
            for (juce::Component* control : { (juce::Component*) &strips.previousSampleButtons[l],
                                              (juce::Component*) &strips.assignSampleButtons[l],
                                              (juce::Component*) &strips.nextSampleButtons[l], (juce::Component*) &strips.rerollButtons[l],
                                              (juce::Component*) strips.lockPills[l].get(), (juce::Component*) &strips.grooveBoxes[l],
                                              (juce::Component*) &strips.chanceKnobs[l], (juce::Component*) &strips.whenBoxes[l],
                                              (juce::Component*) &strips.cutBoxes[l], (juce::Component*) &strips.shiftKnobs[l] })
                if (control != nullptr)
                    control->setEnabled (enable);
            for (auto& knob : strips.soundKnobs[l])
                knob.setEnabled (enable);
        }
    }

    for (auto& slot : patternSlotButtons)
        slot.setEnabled (enable);
    for (auto& scene : sceneButtons)
        scene.setEnabled (enable);
    for (auto& routing : labSlotRoutingBoxes)
        routing.setEnabled (enable);

    // Controls with a condition of their own besides the lock.
    const bool sampleSelected = selectedSampleId != -1;
    loadToLaneButton.setEnabled (enable && sampleSelected);
    sampleContentOverrideBox.setEnabled (enable && sampleSelected);
    for (auto& bar : songBarButtons)
        bar.setEnabled (enable && bar.getAlpha() > 0.0f);
    addSongBarButton.setEnabled (enable && audioProcessor.getArrangementBarCount() < tolvane::numSongBars);
}

void TolvaneAudioProcessorEditor::updateStandaloneTransportButton()
{
    const bool running = audioProcessor.isStandaloneTransportRunning();
    standaloneTransportButton.setButtonText (running ? "STOP" : "START");
    standaloneTransportButton.setToggleState (! running, juce::dontSendNotification);
    standaloneTransportButton.setColour (juce::TextButton::buttonColourId, coolGhostButtonColour);
    standaloneTransportButton.setColour (juce::TextButton::buttonOnColourId, coolGhostButtonColour);
    standaloneTransportButton.setColour (juce::TextButton::textColourOffId, dimTextColour.withAlpha (0.92f));
    standaloneTransportButton.setColour (juce::TextButton::textColourOnId, textColour);
    standaloneTransportButton.setTooltip (running ? "Stop standalone playback." : "Start standalone playback.");
}

//============================================================================== value read-outs
void TolvaneAudioProcessorEditor::updateSliderValueOverlays()
{
    for (auto& binding : sliderValueOverlays)
    {
        if (binding.anchorLabel == nullptr || binding.overlayLabel == nullptr)
            continue;

        auto& anchor = *binding.anchorLabel;
        auto& overlay = *binding.overlayLabel;
        auto* slider = binding.getSlider != nullptr ? binding.getSlider() : nullptr;

        overlay.setBounds (anchor.getBounds());
        overlay.setVisible (anchor.isVisible());
        overlay.setJustificationType (anchor.getJustificationType());
        overlay.setFont (anchor.getFont());
        const auto anchorColour = anchor.findColour (juce::Label::textColourId);
        overlay.setColour (juce::Label::textColourId,
                           anchorColour.interpolatedWith (textColour, 0.35f).withAlpha (anchorColour.getFloatAlpha()));
        overlay.setText (slider != nullptr && binding.formatValue != nullptr ? binding.formatValue (slider->getValue())
                                                                             : juce::String(),
                         juce::dontSendNotification);

        const bool dragging = slider != nullptr && slider->isVisible() && slider->getThumbBeingDragged() >= 0;
        binding.reveal = easeToward (binding.reveal, dragging ? 1.0f : 0.0f, revealRise, revealFall, revealSnap);

        const float alpha = slider != nullptr ? slider->getAlpha() : 1.0f;
        overlay.setAlpha (alpha * binding.reveal);
        anchor.setAlpha (alpha * (1.0f - binding.reveal));
    }
}

//============================================================================== groove slots and song bars
int TolvaneAudioProcessorEditor::getEnabledPatternSlotCount() const
{
    int count = 0;
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        count += audioProcessor.isPatternSlotEnabled (slot) ? 1 : 0;
    return count;
}

bool TolvaneAudioProcessorEditor::shouldShowPatternCopyButton() const
{
    return getEnabledPatternSlotCount() > 1;
}

int TolvaneAudioProcessorEditor::getNextPatternSlotToEnable() const
{
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        if (! audioProcessor.isPatternSlotEnabled (slot))
            return slot;
    return -1;
}

int TolvaneAudioProcessorEditor::getVisiblePatternSlotCount() const
{
    int highest = audioProcessor.getActivePatternSlot();
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        if (audioProcessor.isPatternSlotEnabled (slot))
            highest = juce::jmax (highest, slot);
    for (int bar = 0; bar < audioProcessor.getArrangementBarCount(); ++bar)
        highest = juce::jmax (highest, audioProcessor.getArrangementPatternSlot (bar));
    return juce::jlimit (1, tolvane::numPatternSlots, highest + 1);
}

void TolvaneAudioProcessorEditor::updatePatternControls()
{
    const int active = audioProcessor.getActivePatternSlot();
    const bool copyMode = patternCopySourceSlot >= 0;
    const int highlighted = copyMode ? patternCopySourceSlot : active;

    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
    {
        auto& button = patternSlotButtons[(size_t) slot];
        const bool enabled = audioProcessor.isPatternSlotEnabled (slot);
        const auto label = patternLabelForSlot (slot);
        button.setButtonText (label);
        button.setToggleState (slot == highlighted, juce::dontSendNotification);
        button.setAlpha (enabled || (copyMode && slot != patternCopySourceSlot) ? 1.0f : 0.42f);
        const auto colour = patternColourForSlot (slot);
        button.setColour (juce::TextButton::buttonColourId,
                          slot == highlighted ? colour.withAlpha (0.88f)
                          : copyMode          ? colour.withAlpha (0.30f)
                          : enabled           ? colour.withAlpha (0.22f)
                                              : coolButtonColour);
        button.setTooltip (copyMode && slot == patternCopySourceSlot ? "Copy source groove " + label + ". Click it again to cancel copy mode."
                           : copyMode ? "Copy groove " + patternLabelForSlot (patternCopySourceSlot) + " to groove " + label + "."
                           : enabled  ? "Edit groove " + label + "."
                                      : "Start groove " + label + " and edit it.");
    }

    const int next = getNextPatternSlotToEnable();
    addPatternSlotButton.setTooltip (next >= 0 ? "Append empty groove " + patternLabelForSlot (next) + "."
                                               : juce::String ("All groove slots are already enabled."));
    addPatternSlotButton.setEnabled (next >= 0 && ! generationEditLocked);
    addPatternSlotButton.setAlpha (next >= 0 ? 1.0f : 0.42f);

    const bool severalEnabled = shouldShowPatternCopyButton();
    copyPatternSlotButton.setButtonText (copyMode ? "CANCEL" : "COPY");
    copyPatternSlotButton.setToggleState (copyMode, juce::dontSendNotification);
    copyPatternSlotButton.setEnabled (severalEnabled && ! generationEditLocked);
    copyPatternSlotButton.setAlpha (severalEnabled ? 1.0f : 0.42f);

    const int barCount = audioProcessor.getArrangementBarCount();
    const int playingBar = audioProcessor.getCurrentArrangementBar();
    for (int bar = 0; bar < tolvane::numSongBars; ++bar)
    {
        auto& button = songBarButtons[(size_t) bar];
        if (bar < barCount)
        {
            const int slot = audioProcessor.getArrangementPatternSlot (bar);
            button.setButtonText (patternLabelForSlot (slot));
            button.setEnabled (! generationEditLocked);
            button.setToggleState (bar == playingBar, juce::dontSendNotification);
            button.setAlpha (audioProcessor.isPatternSlotEnabled (slot) ? 1.0f : 0.55f);
            button.setColour (juce::TextButton::buttonColourId, patternColourForSlot (slot).withAlpha (bar == playingBar ? 0.84f : 0.22f));
            button.setTooltip ("Bar " + juce::String (bar + 1) + " uses groove " + patternLabelForSlot (slot) + ".");
        }
        else
        {
            button.setButtonText ({});
            button.setEnabled (false);
            button.setToggleState (false, juce::dontSendNotification);
            button.setAlpha (0.0f);
            button.setColour (juce::TextButton::buttonColourId, coolButtonAltColour);
            button.setTooltip ({});
        }
    }
    addSongBarButton.setEnabled (barCount < tolvane::numSongBars && ! generationEditLocked);

    updatePatternSlotVisibility();
}

void TolvaneAudioProcessorEditor::updatePatternSlotVisibility()
{
    const bool orbit = currentPage == ORBIT;
    const int visibleSlots = getVisiblePatternSlotCount();
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        patternSlotButtons[(size_t) slot].setVisible (orbit && slot < visibleSlots);
    addPatternSlotButton.setVisible (orbit && getNextPatternSlotToEnable() >= 0);
    copyPatternSlotButton.setVisible (orbit && shouldShowPatternCopyButton());
}

//============================================================================== library
void TolvaneAudioProcessorEditor::refreshVisibleSamples (bool force)
{
    const auto revision = audioProcessor.getSampleLibraryRevision();
    const auto search = sampleSearchEditor.getText();
    if (! force && visibleSamplesShownOnce && revision == lastShownLibraryRevision && search == lastSearchText)
        return;

    visibleSamplesShownOnce = true;
    lastShownLibraryRevision = revision;
    lastSearchText = search;
    visibleSamples = audioProcessor.getSamplePoints (search, spaceViewFilter);

    const bool listed = std::any_of (visibleSamples.begin(), visibleSamples.end(),
                                     [this] (const SamplePoint& point) { return point.id == selectedSampleId; });
    if (! listed)
        selectedSampleId = -1;

    if (spaceCanvas != nullptr)
        spaceCanvas->setSamples (visibleSamples, selectedSampleId, audioProcessor.getSampleFolders().size(),
                                 audioProcessor.isSampleLibraryScanning(), revision);

    const bool sampleSelected = selectedSampleId != -1;
    loadToLaneButton.setEnabled (sampleSelected && ! audioProcessor.isGrooveGenerationPending());
    favoriteSelectedButton.setEnabled (sampleSelected);
    const bool favourite = listed && std::any_of (visibleSamples.begin(), visibleSamples.end(),
                                                  [this] (const SamplePoint& point) { return point.id == selectedSampleId && point.favourite; });
    favoriteSelectedButton.setButtonText (favourite ? "UNFAVORITE" : "FAVORITE SELECTED");
    updateSampleContentOverrideControl();
}

void TolvaneAudioProcessorEditor::refreshFolderPanel()
{
    const auto folders = audioProcessor.getSampleFolders();
    const auto text = folders.joinIntoString ("\n");
    if (folderListPanel != nullptr && text != lastFolderListText)
    {
        lastFolderListText = text;
        folderListPanel->setFolders (folders);
    }
}

void TolvaneAudioProcessorEditor::updateSampleContentOverrideControl()
{
    const juce::ScopedValueSetter<bool> guard (contentOverrideSyncGuard, true);
    const SamplePoint* selected = nullptr;
    for (const auto& point : visibleSamples)
        if (point.id == selectedSampleId)
            selected = &point;

    const auto overrideType = selected != nullptr ? audioProcessor.getSampleContentOverride (selected->id)
                                                  : TolvaneAudioProcessor::SampleContentType::Unknown;
    sampleContentOverrideBox.setSelectedId (overrideType == TolvaneAudioProcessor::SampleContentType::Unknown ? 1 : (int) overrideType + 2,
                                            juce::dontSendNotification);
    sampleContentOverrideBox.setEnabled (selected != nullptr && ! generationEditLocked);
    sampleContentOverrideBox.setTooltip (selected != nullptr
                                             ? "Override the detected label for " + selected->name + ". AUTO DETECT returns to model-based tagging."
                                             : juce::String ("Select a sample to override its detected label."));
}

//============================================================================== bridge
void TolvaneAudioProcessorEditor::updateCommandBridgeState()
{
    if (commandBridgeCanvas == nullptr)
        return;

    commandBridgeCanvas->setPanMode (audioProcessor.getPanMode());
    std::vector<CommandBridgeCanvas::LaneState> lanes;
    const auto& descriptors = TolvaneAudioProcessor::getLaneDescriptors();
    const auto bridgeTarget = shadowLayerShown ? spaceTargetBank : DrumBank::Core;
    for (int bankIndex = 0; bankIndex < (shadowLayerShown ? 2 : 1); ++bankIndex)
    {
        const auto bank = static_cast<DrumBank> (bankIndex);
        const auto triggers = audioProcessor.getSpaceTriggerVisualStates (bank);
        const int selected = audioProcessor.getSelectedLane (bank);
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            CommandBridgeCanvas::LaneState state;
            const auto placement = audioProcessor.getLaneBridgePlacement (bank, lane);
            state.bank = bank;
            state.lane = lane;
            state.laneName = descriptors[(size_t) lane].name;
            state.sampleName = audioProcessor.getAssignedSampleName (bank, lane);
            state.accent = laneAccentColourForLane (lane);
            if (bank == DrumBank::Shadow)
                state.accent = state.accent.interpolatedWith (juce::Colour (0xffefe7ddu), 0.3f);
            state.selected = lane == selected && bank == bridgeTarget;
            state.level = audioProcessor.getLaneSnapshot (bank, lane).level;
            const auto sampleId = audioProcessor.getAssignedSampleId (bank, lane);
            SamplePoint point;
            state.hasSample = sampleId > 0;
            if (sampleId > 0 && audioProcessor.findSamplePointById (sampleId, point))
            {
                state.stereoBias = point.features.stereoBias;
                state.stereoWidth = point.features.stereoWidth;
            }
            state.pan = placement.pan;
            state.depth = placement.depth;
            state.elevationDegrees = placement.elevation;
            state.rearHemisphere = placement.rear;
            state.triggerVelocity = triggers[(size_t) lane].velocity;
            state.triggerSerial = triggers[(size_t) lane].triggerSerial;
            lanes.push_back (std::move (state));
        }
    }
    commandBridgeCanvas->setLanes (std::move (lanes), shadowLayerShown);
    updateBridgeSpatialControls();
    updateBridgeMovementControls();
}

void TolvaneAudioProcessorEditor::updateBridgeSpatialControls()
{
    const int lane = audioProcessor.getSelectedLane (spaceTargetBank);
    const bool shown = currentPage == BRIDGE && audioProcessor.getPanMode() == TolvaneAudioProcessor::PanMode::Binaural
                       && tolvane::isValidLane (lane);
    const juce::ScopedValueSetter<bool> guard (bridgeControlSyncGuard, true);

    rearToggle.setVisible (shown);
    elevationSlider.setVisible (shown);
    elevationLabel.setVisible (shown);
    if (! shown)
        return;

    const float degrees = audioProcessor.getLaneElevationDegrees (spaceTargetBank, lane);
    if (! rearToggle.isMouseButtonDown())
        rearToggle.setToggleState (audioProcessor.getLaneRearHemisphere (spaceTargetBank, lane), juce::dontSendNotification);
    if (! elevationSlider.isMouseButtonDown())
        elevationSlider.setValue (degrees, juce::dontSendNotification);
    elevationLabel.setText ("ELEV " + juce::String (degrees >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (degrees)) + " deg",
                            juce::dontSendNotification);
}

void TolvaneAudioProcessorEditor::updateBridgeMovementControls()
{
    const int lane = audioProcessor.getSelectedLane (spaceTargetBank);
    const bool bridge = currentPage == BRIDGE, validLane = tolvane::isValidLane (lane);
    const juce::ScopedValueSetter<bool> guard (bridgeControlSyncGuard, true);

    movementToggle.setVisible (bridge && validLane);
    diceMovementButton.setVisible (bridge);
    diceMovementButton.setEnabled (validLane);

    const auto movement = audioProcessor.getLaneBridgeMovementState (spaceTargetBank, lane);
    if (! movementToggle.isMouseButtonDown())
        movementToggle.setToggleState (movement.enabled, juce::dontSendNotification);

    const double values[] { (double) movement.timeIndex, (double) movement.signature, movement.amount,
                            movement.leftRight, movement.frontBack };
    const auto timeChoices = tolvane::getBridgeMovementTimeChoices();
    const auto signatureChoices = tolvane::getBridgeMovementSignatureChoices();
    for (size_t i = 0; i < movementSliders.size(); ++i)
    {
        const bool shown = bridge && validLane && movement.enabled;
        movementSliders[i].setVisible (shown);
        movementLabels[i].setVisible (shown);
        if (! movementSliders[i].isMouseButtonDown())
            movementSliders[i].setValue (values[i], juce::dontSendNotification);
        const auto& choices = i == 0 ? timeChoices : signatureChoices;
        movementLabels[i].setText (i < 2 ? choices[juce::jlimit (0, choices.size() - 1, juce::roundToInt (values[i]))].toUpperCase()
                                         : juce::String (juce::roundToInt (values[i] * 100.0)) + "%",
                                   juce::dontSendNotification);
    }
}
