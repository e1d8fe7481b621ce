#include "editor/PluginEditor.h"

#include "editor/EditorLayoutHelpers.h"
#include "editor/WindowLayout.h"
#include "views/EditorViews.h"

using namespace tolvane::palette;

// The window layout: utility strip, top bar, footer and the body of the shown page. Controls the page
// does not use keep their bounds; the page state hides them.

namespace
{
    // Places components left to right in equal shares of the area, with a gap between them.
    void placeRow (juce::Rectangle<int> area, std::initializer_list<juce::Component*> components, int gap = 4)
    {
        const int count = (int) components.size();
        if (count == 0)
            return;
        const int width = (area.getWidth() - gap * (count - 1)) / count;
        for (auto* component : components)
        {
            if (component != nullptr)
                component->setBounds (area.removeFromLeft (width));
            area.removeFromLeft (gap);
        }
    }
}

void TolvaneAudioProcessorEditor::resized()
{
    if (keepWithinSizeLimits())
        return;

    const bool standalone = isStandaloneShellVisible();

    // Title strip, top bar and beatbox tray.
    editorlayout::FrameInput frameInput;
    frameInput.localBounds = getLocalBounds();
    frameInput.standalone = standalone;
    frameInput.beatboxTrayReveal = beatboxTrayReveal;
    frameInput.generationMode = (int) audioProcessor.getGenerationMode();
    frameInput.transportText = standaloneTransportButton.getButtonText();
    const auto comboFont = tolvaneLookAndFeel.getComboBoxFont (generationStyleBox);
    SearchableComboBox* widthBoxes[] { &generationModeBox, &generationStyleBox, &generationMorphStyleBox,
                                       &generationFeelBox, &generationRhythmModeBox };
    for (size_t i = 0; i < frameInput.comboTextWidths.size(); ++i)
    {
        float widest = TolvaneLookAndFeel::measureTextWidth (comboFont, widthBoxes[i]->getText());
        for (int item = 0; item < widthBoxes[i]->getNumItems(); ++item)
            widest = juce::jmax (widest, TolvaneLookAndFeel::measureTextWidth (comboFont, widthBoxes[i]->getItemText (item)));
        frameInput.comboTextWidths[i] = juce::roundToInt (widest);
    }
    frameInput.fullArrangementTextWidth = juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (
        TolvaneLookAndFeel::makeDisplayFont (8.8f, juce::Font::bold, 0.03f), fullArrangementToggle.getButtonText()));

    const auto frame = editorlayout::computeFrameLayout (frameInput);
    titleStripBounds = frame.titleStripBounds;
    lockupBounds = frame.lockupBounds.toFloat();
    standaloneDragArea = standalone ? frame.standaloneDragBounds : juce::Rectangle<int>();
    beatboxTrayBounds = frame.beatboxTrayBounds;
    captureIndicatorBounds = frame.captureIndicatorBounds;
    inputMeterBounds = frame.inputMeterBounds;

    standaloneCloseButton.setBounds (frame.closeButton);
    standaloneMinimiseButton.setBounds (frame.minimiseButton);
    standaloneCloseButton.setVisible (standalone);
    standaloneMinimiseButton.setVisible (standalone);
    stripSettingsButton.setBounds (frame.stripSettings);
    stripRenderButton.setBounds (frame.stripRender);
    stripMidiButton.setBounds (frame.stripMidi);
    standaloneTransportButton.setBounds (frame.stripTransport);
    galaxyDockButton.setBounds (frame.galaxyDockButton);
    if (standaloneDragHandle != nullptr)
    {
        standaloneDragHandle->setBounds (standaloneDragArea);
        standaloneDragHandle->setVisible (standalone);
    }

    undoButton.setBounds (frame.undoButton);
    redoButton.setBounds (frame.redoButton);
    juce::TextButton* tabs[] { &galaxyTabButton, &bridgeTabButton, &orbitTabButton, &labTabButton };
    for (size_t i = 0; i < frame.pageTabs.size(); ++i)
        tabs[i]->setBounds (frame.pageTabs[i]);
    presetDisplay.setBounds (frame.presetDisplay);
    generationModeLabel.setBounds (frame.modeCaption);
    generationModeBox.setBounds (frame.modeCombo);
    generationStyleLabel.setBounds (frame.styleCaption);
    generationStyleBox.setBounds (frame.styleCombo);
    generationMorphStyleLabel.setBounds (frame.morphCaption);
    generationMorphStyleBox.setBounds (frame.morphCombo);
    generationBlendLabel.setBounds (frame.blendSlider.withHeight (10).translated (0, -10));
    morphBlendSlider.setBounds (frame.blendSlider);
    generationFeelLabel.setBounds (frame.feelCaption);
    generationFeelBox.setBounds (frame.feelCombo);
    generationRhythmLabel.setBounds (frame.grooveCaption);
    generationRhythmModeBox.setBounds (frame.grooveCombo);
    generateGrooveButton.setBounds (frame.generateGroove);
    mutateButton.setBounds (frame.mutate);
    beatboxRecordButton.setBounds (frame.beatboxRecord);
    fullArrangementToggle.setBounds (frame.fullArrangementToggle);
    fullArrangementLabel.setBounds ({});
    generationSubstyleBox.setBounds ({});
    topBarRenderButton.setBounds ({});
    topBarSettingsButton.setBounds ({});
    tempoDisplay.setBounds ({});
    beatboxStatusLabel.setBounds (frame.beatboxStatus);
    beatboxInputButton.setBounds (frame.inputButton);
    beatboxCaptureButton.setBounds (frame.recordButton);
    beatboxBarsBox.setBounds (frame.captureLengthCombo);
    beatboxImportButton.setBounds (frame.loadButton);

    // The output meter keeps the footer's right end on every page.
    outputMeterBounds = outputMeterBoundsFor (frame.footerArea.reduced (20, 8).removeFromRight (116).reduced (2)).toNearestInt();

    auto footer = frame.footerArea.reduced (12, 6);
    // Footer: global knobs, half tempo, page-specific footer controls.
    {
        auto knobs = footer.removeFromLeft (6 * 70);
        for (size_t i = 0; i < globalKnobs.size(); ++i)
        {
            auto cell = knobs.removeFromLeft (70);
            globalKnobTitleLabels[i].setBounds (cell.removeFromBottom (14));
            globalKnobValueLabels[i].setBounds (globalKnobTitleLabels[i].getBounds());
            globalKnobs[i].setBounds (cell.reduced (6, 0));
        }
        halfTempoButton.setBounds (footer.removeFromLeft (40).withSizeKeepingCentre (36, 24));
        footer.removeFromLeft (12);

        auto groove = footer.removeFromLeft (150);
        globalGrooveLabel.setBounds (groove.removeFromTop (16));
        globalGrooveBox.setBounds (groove.removeFromTop (26));
        panModeLabel.setBounds (globalGrooveLabel.getBounds());
        panModeBox.setBounds (globalGrooveBox.getBounds());
        footer.removeFromLeft (8);
        auto hrtf = footer.removeFromLeft (150);
        // SHADOW BLEND (ORBIT only) shares the column of the HRTF choice (BRIDGE only).
        auto blend = hrtf;
        shadowBlendLabel.setBounds (blend.removeFromTop (16));
        shadowBlendSlider.setBounds (blend.withSizeKeepingCentre (60, juce::jmin (blend.getHeight(), 52)));
        hrtfProfileLabel.setBounds (hrtf.removeFromTop (16));
        hrtfProfileBox.setBounds (hrtf.removeFromTop (26));
        diceMovementButton.setBounds (hrtf.withHeight (28).translated (160, -42).withWidth (140));

        auto duck = footer.removeFromRight (300);
        auto duckTop = duck.removeFromTop (28);
        kickDuckToggle.setBounds (duckTop.removeFromLeft (110));
        duckAutoButton.setBounds (duckTop.removeFromLeft (60).reduced (2));
        auto duckLabels = duck.removeFromTop (14);
        placeRow (duckLabels, { &duckAmountLabel, &duckAttackLabel, &duckReleaseLabel });
        placeRow (duck.removeFromTop (20), { &duckAmountSlider, &duckAttackSlider, &duckReleaseSlider });
    }

    // LAB keeps its footer for the output meter and the hovered slot's summary.
    if (currentPage == LAB)
    {
        for (size_t i = 0; i < globalKnobs.size(); ++i)
            for (juce::Component* control : { (juce::Component*) &globalKnobs[i], (juce::Component*) &globalKnobTitleLabels[i],
                                              (juce::Component*) &globalKnobValueLabels[i] })
                control->setBounds ({});
        halfTempoButton.setBounds ({});
    }

    // GALAXY and BRIDGE: lane deck, Galaxy dock, stage and the bridge's HUD column.
    const auto page = frame.pageContentArea;
    {
        editorlayout::SpaceInput spaceInput;
        spaceInput.pageContentArea = page;
        spaceInput.page = currentPage == BRIDGE ? editorlayout::bridgePage : editorlayout::galaxyPage;
        spaceInput.galaxyDockOpen = galaxyDockOpen;
        spaceInput.shadowBankShown = shadowLayerShown;
        const auto space = editorlayout::computeSpaceLayout (spaceInput);

        const auto placeRowControls = [] (LaneBankControls& strips, const editorlayout::LaneRowLayout& row)
        {
            strips.kitPreviousButton.setBounds (row.allPrevious);
            strips.kitNextButton.setBounds (row.allNext);
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
            {
                const auto& column = row.lanes[lane];
                strips.pads[lane].setBounds (column.pad);
                if (strips.lockPills[lane] != nullptr)
                    strips.lockPills[lane]->setBounds (column.pill);
                strips.previousSampleButtons[lane].setBounds (column.previous);
                strips.assignSampleButtons[lane].setBounds (column.pick);
                strips.nextSampleButtons[lane].setBounds (column.next);
                strips.rerollButtons[lane].setBounds (column.reroll);
                strips.muteToggles[lane].setBounds (column.mute);
                strips.soloToggles[lane].setBounds (column.solo);
            }
        };
        placeRowControls (laneStrips[0], space.coreRow);
        placeRowControls (laneStrips[1], space.shadowRow);
        rumblePadButton.setBounds (space.coreRow.rumble.pad);
        if (rumbleLockPill != nullptr)
            rumbleLockPill->setBounds (space.coreRow.rumble.pill);
        rumblePreviousSampleButton.setBounds (space.coreRow.rumble.previous);
        rumbleAssignSampleButton.setBounds (space.coreRow.rumble.pick);
        rumbleNextSampleButton.setBounds (space.coreRow.rumble.next);
        rumbleMuteToggle.setBounds (space.coreRow.rumble.mute);
        rumbleSoloToggle.setBounds (space.coreRow.rumble.solo);

        sampleSearchEditor.setBounds (space.searchField);
        addFolderButton.setBounds (space.addFolder);
        rescanButton.setBounds (space.rescan);
        loadToLaneButton.setBounds (space.loadToLane);
        favoriteSelectedButton.setBounds (space.favoriteSelected);
        spaceFilterAllButton.setBounds (space.viewAll);
        spaceFilterFavoritesButton.setBounds (space.viewFavorites);
        spaceFilterHistoryButton.setBounds (space.viewHistory);
        sampleContentOverrideBox.setBounds (space.contentOverride);
        scanProgressBar.setBounds (space.scanProgress);
        folderScanStatusLabel.setBounds (space.scanStatus);
        midiRecordToggle.setBounds (space.midiRecord);
        if (folderListPanel != nullptr)
            folderListPanel->setBounds (space.folderList);
        if (spaceCanvas != nullptr)
            spaceCanvas->setBounds (space.galaxyView);
        if (commandBridgeCanvas != nullptr)
            commandBridgeCanvas->setBounds (space.bridgeStage);

        rearToggle.setBounds (space.rear);
        elevationLabel.setBounds (space.elevationReadout);
        elevationSlider.setBounds (space.elevationSlider);
        movementToggle.setBounds (space.movementToggle);
        for (size_t i = 0; i < movementSliders.size(); ++i)
        {
            movementSliders[i].setBounds (space.movementSliders[i]);
            movementLabels[i].setBounds (space.movementLabels[i]);
        }
    }

    // ORBIT: view switch and slots, song and scenes, sequencers, lane strip or RUMBLE step HUD.
    {
        auto orbit = page;
        auto header = orbit.removeFromTop (26);
        placeRow (header.removeFromLeft (3 * 64), { &ringsViewButton, &gridViewButton, &gridLengthBox }, 4);
        header.removeFromLeft (8);
        shadowToggleButton.setBounds (header.removeFromLeft (100));
        header.removeFromLeft (8);
        if (currentPage == ORBIT)
            clearGrooveButton.setBounds (header.removeFromRight (64));
        header.removeFromRight (6);
        shadowAssistButton.setBounds (header.removeFromRight (120));
        const int visibleSlots = getVisiblePatternSlotCount();
        for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
            patternSlotButtons[(size_t) slot].setBounds (slot < visibleSlots ? header.removeFromLeft (28).reduced (1, 0)
                                                                              : juce::Rectangle<int>());
        addPatternSlotButton.setBounds (header.removeFromLeft (28).reduced (1, 0));
        copyPatternSlotButton.setBounds (header.removeFromLeft (60).reduced (1, 0));

        auto songRow = orbit.removeFromTop (28).reduced (0, 3);
        auto scenes = songRow.removeFromRight (6 * 54);
        placeRow (scenes, { &sceneStoreButton, &sceneClearButton, &sceneButtons[0], &sceneButtons[1], &sceneButtons[2],
                            &sceneButtons[3] }, 3);
        for (auto& bar : songBarButtons)
            bar.setBounds (songRow.removeFromLeft (30).reduced (1, 0));
        addSongBarButton.setBounds (songRow.removeFromLeft (28).reduced (1, 0));

        auto laneArea = orbit.removeFromBottom (92);
        auto sequencers = orbit.reduced (0, 4);
        const bool shadow = shadowLayerShown;
        auto coreArea = shadow ? sequencers.removeFromLeft (sequencers.getWidth() / 2) : sequencers;
        for (juce::Component* view : { (juce::Component*) coreCircularSequencer.get(), (juce::Component*) coreStepGridSequencer.get() })
            if (view != nullptr)
                view->setBounds (coreArea.reduced (4));
        for (juce::Component* view : { (juce::Component*) shadowCircularSequencer.get(), (juce::Component*) shadowStepGridSequencer.get() })
            if (view != nullptr)
                view->setBounds (shadow ? sequencers.reduced (4) : juce::Rectangle<int>());

        auto tuneRow = laneArea.removeFromTop (24);
        placeRow (tuneRow.removeFromRight (3 * 90), { &tuneAllTargetBox, &tuneAllOctaveBox, &tuneAllButton }, 4);
        auto captions = laneArea.removeFromTop (14);
        auto controls = laneArea;
        for (auto& caption : laneKnobCaptions)
        {
            const auto cell = captions.removeFromLeft (64);
            caption.setBounds (currentPage == ORBIT ? cell : juce::Rectangle<int>());
        }
        auto knobCells = controls.removeFromLeft (5 * 64);
        for (auto& strips : laneStrips)
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
            {
                auto cells = knobCells;
                for (auto& knob : strips.soundKnobs[lane])
                    knob.setBounds (cells.removeFromLeft (64).reduced (6, 0));
            }
        auto columns = captions;
        for (auto* caption : { &laneGrooveCaption, &laneShiftCaption, &laneChanceCaption, &laneWhenCaption, &laneCutCaption })
            caption->setBounds (columns.removeFromLeft (caption == &laneGrooveCaption || caption == &laneWhenCaption
                                                                || caption == &laneCutCaption ? 120 : 64));
        for (auto& strips : laneStrips)
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
            {
                auto cells = controls;
                strips.grooveBoxes[lane].setBounds (cells.removeFromLeft (120).withHeight (26).reduced (4, 0));
                strips.shiftKnobs[lane].setBounds (cells.removeFromLeft (64).reduced (6, 0));
                strips.chanceKnobs[lane].setBounds (cells.removeFromLeft (64).reduced (6, 0));
                strips.whenBoxes[lane].setBounds (cells.removeFromLeft (120).withHeight (26).reduced (4, 0));
                strips.cutBoxes[lane].setBounds (cells.removeFromLeft (120).withHeight (26).reduced (4, 0));
            }

        // RUMBLE step HUD in the lane strip's place.
        auto hud = page.withTop (page.getBottom() - 92);
        auto hudTop = hud.removeFromTop (24);
        placeRow (hudTop.removeFromLeft (4 * 52), { &bassStepPreviousButton, &bassStepNextButton, &bassOctaveDownButton,
                                                    &bassOctaveUpButton }, 3);
        bassStepNoteLabel.setBounds (hudTop.removeFromLeft (90));
        bassStepReadoutLabel.setBounds (hudTop.removeFromLeft (160));
        rumbleModeLabel.setBounds (hudTop.removeFromLeft (40));
        rumbleModeBox.setBounds (hudTop.removeFromLeft (110));
        rumbleRetriggerLabel.setBounds (hudTop.removeFromLeft (50));
        rumbleRetriggerToggle.setBounds (hudTop.removeFromLeft (80));
        auto labels = hud.removeFromTop (14);
        for (size_t i = 0; i < rumbleKnobs.size(); ++i)
        {
            rumbleKnobLabels[i].setBounds (labels.removeFromLeft (56));
            rumbleKnobs[i].setBounds (hud.removeFromLeft (56).reduced (4, 0));
        }
        bassStepShiftLabel.setBounds (labels.removeFromLeft (56));
        bassStepShiftKnob.setBounds (hud.removeFromLeft (56).reduced (4, 0));
    }

    // LAB: chain buttons and three slot cards.
    {
        auto lab = page;
        auto header = lab.removeFromTop (30);
        placeRow (header.removeFromLeft (3 * 150), { &enableLabButton, &diceChainButton, &clearLabButton }, 6);
        if (currentPage == LAB)
            clearGrooveButton.setBounds (header.removeFromRight (64));
        lab.removeFromTop (8);
        const int cardWidth = (lab.getWidth() - 16) / tolvane::numLabSlots;
        for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
        {
            const auto s = (size_t) slot;
            auto card = lab.removeFromLeft (cardWidth);
            lab.removeFromLeft (8);
            labSlotCardBounds[s] = card;
            card = card.reduced (12);
            auto title = card.removeFromTop (24);
            if (labSlotLockButtons[s] != nullptr)
                labSlotLockButtons[s]->setBounds (title.removeFromRight (20).reduced (2));
            labSlotEnableButtons[s].setBounds (title.removeFromRight (44).reduced (2));
            labSlotTitleLabels[s].setBounds (title);
            card.removeFromTop (6);
            for (auto* box : { &labSlotEffectBoxes[s], &labSlotTargetBoxes[s], &labSlotRoutingBoxes[s], &labSlotShapeSourceBoxes[s] })
            {
                box->setBounds (card.removeFromTop (26));
                card.removeFromTop (4);
            }
            auto knobLabels = card.removeFromBottom (14);
            auto knobs = card.removeFromBottom (64);
            placeRow (knobLabels, { &labSlotAmountLabels[s], &labSlotMotionLabels[s], &labSlotMixLabels[s] });
            placeRow (knobs, { &labSlotAmountKnobs[s], &labSlotMotionKnobs[s], &labSlotMixKnobs[s] });
        }
    }

    // Stacking: overlay, settings panel, drag handle and strip buttons on top.
    if (onboardingOverlay != nullptr)
        onboardingOverlay->toFront (false);
    if (standaloneSettingsPanel != nullptr && standaloneSettingsPanel->isVisible())
    {
        standaloneSettingsPanel->setBounds (getLocalBounds());
        standaloneSettingsPanel->toFront (false);
    }
    if (standaloneDragHandle != nullptr)
        standaloneDragHandle->toFront (false);
    for (auto* button : { &standaloneTransportButton, &galaxyDockButton, &stripRenderButton, &stripSettingsButton,
                          &standaloneMinimiseButton, &standaloneCloseButton })
        button->toFront (false);

    updatePageTabSelectorTargets (false);
    updateSliderValueOverlays();
    updateOnboardingLayout();
}
