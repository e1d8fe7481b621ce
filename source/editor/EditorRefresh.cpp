#include "editor/PluginEditor.h"

#include "editor/PatternSlotStates.h"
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
    RefreshTick t;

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

    t.nowSeconds = readClock();

    if (pageEntryAnimating)
    {
        const double duration = juce::jmax (0.001, getPageEntryDurationSeconds (currentPage));
        pageEntryProgress = smoothStep01 ((float) ((t.nowSeconds - pageEntryStartSeconds) / duration));
    }
    if (pageEntryProgress >= 0.999f)
    {
        pageEntryProgress = 1.0f;
        pageEntryAnimating = false;
    }

    // 5-6: samples and slot rows; the Shadow switch and whatever else decides the page layout; the bridge.
    refreshVisibleSamples (false);
    updatePatternControls();
    shadowLayerShown = audioProcessor.isShadowEnabled();
    applyChangedProcessorViewState();
    updateCommandBridgeState();

    // 7-8: generation flag and a finished take; capture, tray, input and metronome.
    refreshBeatboxTranscription (t);
    refreshBeatboxCapture (t);

    // 9-12: ORBIT lane focus and Tune All inputs, preset name, edit lock, generation controls.
    refreshOrbitFocus (t);
    const auto presetName = audioProcessor.getCurrentPresetName();
    presetDisplay.setText (presetName.isEmpty() ? juce::String ("-- INIT --") : presetName.toUpperCase(), juce::dontSendNotification);
    updateGenerationEditLock (t.generationPending);
    refreshGenerationControls (t);

    // 13-17: the tray, Tune All, meters and read-outs, the library scan, the tutorial demo.
    refreshBeatboxTrayControls (t);
    refreshBeatboxTrayTexts (t);
    refreshTuneAllAndMeters (t);
    refreshLibraryScan (t);
    refreshTutorialDemo (t);

    // 18: the LAB slot controls follow their effects; a few letters of the cards' summaries are loaded.
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
        updateLabSlotControls (slot);
    labSummaryGlyphs.loadSome (4);

    // 19-22: lane rows, RUMBLE step HUD, ring rates, scenes.
    refreshLaneRows (t);
    refreshBassStepHud (t);
    for (auto* rings : { coreCircularSequencer.get(), shadowCircularSequencer.get() })
        if (rings != nullptr)
            rings->setLaneRates (ringLaneRates (audioProcessor, rings->getBank()));
    refreshScenes();

    // 23-25: entry state, value read-outs, the visual-state hash.
    applyPageEntryState();
    updateSliderValueOverlays();
    hashVisualState (t);

    // Once nothing the still picture shows moves, the picture the last paint drew directly is kept here,
    // between paints, with the LAB clouds' kept layers over it: the next paint only copies them.
    const bool resting = ! pageEntryAnimating && tabSelectorX == tabSelectorTargetX && tabSelectorWidth == tabSelectorTargetWidth
                         && (beatboxTrayReveal == 0.0f || beatboxTrayReveal == 1.0f);
    if (paintCache.prepare (resting) && currentPage == LAB)
        if (const auto* painted = paintCache.getLastState();
            painted != nullptr && painted->page == LAB && paintCache.getPaintedStill() != nullptr)
        {
            // The clouds' layers are made as a paint makes them, into a picture of which nothing is drawn.
            juce::Image none (juce::Image::RGB, 1, 1, false);
            juce::Graphics g (none);
            g.reduceClipRegion (juce::Rectangle<int>());
            paintLabLive (g, *painted);
        }

    // Last, as the tick's own pointer queries may have read input from the display: that input is handled
    // now, not when the pointer next moves.
    dispatchQueuedWindowInput();
}

// The framework finds a colour slot by a pooled name on every set; a slot that already holds the colour this
// refresh last wrote there is left alone.
void TolvaneAudioProcessorEditor::writeColour (juce::Component& component, int colourId, juce::Colour colour)
{
    const auto argb = colour.getARGB();
    const auto [slot, added] = writtenColours.try_emplace ({ &component, colourId }, argb);
    if (! added && slot->second == argb)
        return;
    slot->second = argb;
    component.setColour (colourId, colour);
}

// The window's own drawing is repainted only when something it shows changed in its hashed form.
void TolvaneAudioProcessorEditor::hashVisualState (const RefreshTick& t)
{
    uint64_t hash = 0;
    hashCombine (hash, (int) currentPage);
    hashFlag (hash, shadowLayerShown);
    hashFlag (hash, tutorialActive);
    hashCombine (hash, tutorialStepIndex);
    hashFlag (hash, tutorialDemoActive);
    hashCombine (hash, t.coreLane);
    hashCombine (hash, t.shadowLane);
    hashCombine (hash, t.bassStep);
    for (auto level : { duckMeterLevel, outputPeakLevel, outputRmsLevel, outputClipHold, inputPeakLevel, inputRmsLevel,
                        beatboxTrayReveal })
        hashLevel (hash, level);
    hashCombine (hash, countInBeatsShown);
    hashLevel (hash, metronomeFlash);
    hashFlag (hash, t.capturing);
    hashFlag (hash, t.libraryScanning);
    hashLevel (hash, scanProgressValue);
    hashLevel (hash, pageEntryProgress);
    hashCombine (hash, (int) std::floor (t.nowSeconds * 15.0));

    if (currentPage == LAB)
    {
        hashFlag (hash, audioProcessor.isLabEnabled());
        hashCombine (hash, getHoveredLabSlot());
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

    // After a slow paint the window stays unpainted for as long as that paint took, whatever changed, so the
    // message loop gets back to the window system's input; the change shows on the first frame due.
    if (hash != lastVisualStateHash && repaintPacer.readyForNextFrame (t.nowSeconds))
    {
        lastVisualStateHash = hash;
        ++windowRepaintCount;
        // Under the open settings card, filled at 95 % alpha or more, nothing the refresh follows can be seen:
        // only the rest of the window repaints, the card's rounded corners included.
        if (standaloneSettingsPanel != nullptr && standaloneSettingsPanel->isVisible())
        {
            constexpr int cardCorner = 24;
            const auto card = standaloneSettingsPanel->getCardBounds() + standaloneSettingsPanel->getPosition();
            juce::RectangleList<int> uncovered (getLocalBounds());
            uncovered.subtract (card.reduced (cardCorner, 0));
            uncovered.subtract (card.reduced (0, cardCorner));
            for (const auto& area : uncovered)
                repaint (area);
        }
        else
        {
            repaint();
        }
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
                                      (juce::Component*) &rescanButton,
                                      (juce::Component*) &sceneStoreButton,
                                      (juce::Component*) &shadowAssistButton, (juce::Component*) rumbleLockPill.get(),
                                      (juce::Component*) &rumbleMuteToggle, (juce::Component*) &rumbleSoloToggle })
        if (control != nullptr)
            control->setEnabled (enable);

    // Controls with a condition of their own besides the lock are only locked here: their own refresh enables
    // them (later in the same tick; the pattern controls at the next). Enabling them here too would flip them
    // off and on, a repaint each, at every tick.
    if (generating)
    {
        for (juce::Component* control : { (juce::Component*) &sceneClearButton, (juce::Component*) &copyPatternSlotButton,
                                          (juce::Component*) &rumblePreviousSampleButton, (juce::Component*) &rumbleAssignSampleButton,
                                          (juce::Component*) &rumbleNextSampleButton, (juce::Component*) &bassStepShiftKnob })
            control->setEnabled (false);
        for (auto& strips : laneStrips)
        {
            strips.kitPreviousButton.setEnabled (false);
            strips.kitNextButton.setEnabled (false);
            for (size_t l = 0; l < (size_t) tolvane::numLanes; ++l)
                for (juce::Component* control : { (juce::Component*) &strips.previousSampleButtons[l],
                                                  (juce::Component*) &strips.assignSampleButtons[l],
                                                  (juce::Component*) &strips.nextSampleButtons[l],
                                                  (juce::Component*) &strips.rerollButtons[l] })
                    control->setEnabled (false);
        }
    }

    for (auto& strips : laneStrips)
    {
        for (size_t l = 0; l < (size_t) tolvane::numLanes; ++l)
        {
            for (juce::Component* control : { (juce::Component*) strips.lockPills[l].get(), (juce::Component*) &strips.grooveBoxes[l],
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
    writeColour (standaloneTransportButton, juce::TextButton::buttonColourId, coolGhostButtonColour);
    writeColour (standaloneTransportButton, juce::TextButton::buttonOnColourId, coolGhostButtonColour);
    writeColour (standaloneTransportButton, juce::TextButton::textColourOffId, dimTextColour.withAlpha (0.92f));
    writeColour (standaloneTransportButton, juce::TextButton::textColourOnId, textColour);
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
        writeColour (overlay, juce::Label::textColourId,
                           anchorColour.interpolatedWith (textColour, 0.35f).withAlpha (anchorColour.getFloatAlpha()));
        overlay.setText (slider != nullptr && binding.formatValue != nullptr ? binding.formatValue (slider->getValue())
                                                                             : juce::String(),
                         juce::dontSendNotification);

        const bool dragging = slider != nullptr && slider->isVisible() && slider->getThumbBeingDragged() >= 0;
        binding.reveal = easeToward (binding.reveal, dragging ? 1.0f : 0.0f, readoutRevealRise, readoutRevealFall, readoutRevealSnap);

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

    updatePatternSlotVisibility();

    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
    {
        auto& button = patternSlotButtons[(size_t) slot];
        const auto state = patternSlotButtonState (slot, audioProcessor.isPatternSlotEnabled (slot), active, patternCopySourceSlot);
        button.setButtonText (state.text);
        button.setToggleState (state.toggled, juce::dontSendNotification);
        button.setAlpha (state.alpha);
        writeColour (button, juce::TextButton::buttonColourId, state.colour);
        button.setTooltip (state.tooltip);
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
    copyPatternSlotButton.setTooltip (copyMode ? "Copy groove " + patternLabelForSlot (patternCopySourceSlot)
                                                     + ". Click the destination groove slot to duplicate there."
                                               : juce::String ("Arm copy mode, then click the groove slot you want to duplicate into."));

    const int barCount = audioProcessor.getArrangementBarCount();
    const int playingBar = audioProcessor.getCurrentArrangementBar();
    for (int bar = 0; bar < tolvane::numSongBars; ++bar)
    {
        auto& button = songBarButtons[(size_t) bar];
        const int slot = audioProcessor.getArrangementPatternSlot (bar);
        const auto state = songBarButtonState (bar, barCount, slot, audioProcessor.isPatternSlotEnabled (slot), playingBar);
        button.setVisible (currentPage == ORBIT);
        button.setButtonText (state.text);
        button.setEnabled (state.inSong && ! generationEditLocked);
        button.setToggleState (state.toggled, juce::dontSendNotification);
        button.setAlpha (state.alpha);
        writeColour (button, juce::TextButton::buttonColourId, state.colour);
        button.setTooltip (state.tooltip);
    }
    addSongBarButton.setEnabled (barCount < tolvane::numSongBars && ! generationEditLocked);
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
