#include "editor/PluginEditor.h"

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

    auto bounds = getLocalBounds().reduced (12);
    const bool standalone = isStandaloneShellVisible();

    // Utility strip.
    titleStripBounds = bounds.removeFromTop (34);
    {
        auto strip = titleStripBounds;
        for (auto* button : { &standaloneCloseButton, &standaloneMinimiseButton })
        {
            button->setVisible (standalone);
            button->setBounds (standalone ? strip.removeFromRight (30) : juce::Rectangle<int>());
        }
        for (auto* button : { &stripSettingsButton, &stripRenderButton, &stripMidiButton, &galaxyDockButton })
            button->setBounds (strip.removeFromRight (96).reduced (2, 5));
        standaloneTransportButton.setBounds (standalone ? strip.removeFromLeft (72).reduced (2, 5) : juce::Rectangle<int>());
        standaloneDragArea = standalone ? strip.reduced (8, 0) : juce::Rectangle<int>();
        if (standaloneDragHandle != nullptr)
        {
            standaloneDragHandle->setBounds (standaloneDragArea);
            standaloneDragHandle->setVisible (standalone);
        }
    }

    // Top bar: tabs, undo and redo, preset, generation and beatbox.
    auto topBar = bounds.removeFromTop (64).reduced (0, 4);
    {
        auto row = topBar.removeFromTop (30);
        placeRow (row.removeFromLeft (4 * 84), { &galaxyTabButton, &bridgeTabButton, &orbitTabButton, &labTabButton }, 2);
        row.removeFromLeft (10);
        undoButton.setBounds (row.removeFromLeft (28));
        redoButton.setBounds (row.removeFromLeft (28));
        row.removeFromLeft (8);
        beatboxRecordButton.setBounds (row.removeFromRight (30));
        placeRow (row.removeFromRight (230), { &beatboxCaptureButton, &beatboxImportButton, &beatboxBarsBox }, 4);
        row.removeFromRight (10);
        clearGrooveButton.setBounds (row.removeFromRight (58));
        mutateButton.setBounds (row.removeFromRight (76).reduced (2, 0));
        generateGrooveButton.setBounds (row.removeFromRight (140).reduced (2, 0));
        presetDisplay.setBounds (row.reduced (6, 0));
        beatboxInputButton.setBounds (beatboxCaptureButton.getBounds().translated (0, 32));
        topBarRenderButton.setBounds ({});
        topBarSettingsButton.setBounds ({});
        tempoDisplay.setBounds ({});

        auto captions = topBar.removeFromTop (10);
        auto menus = topBar;
        const std::pair<juce::Label*, juce::Component*> generation[] {
            { &generationModeLabel, &generationModeBox }, { &generationStyleLabel, &generationStyleBox },
            { &generationMorphStyleLabel, &generationMorphStyleBox }, { &generationBlendLabel, &morphBlendSlider },
            { &generationFeelLabel, &generationFeelBox }, { &generationRhythmLabel, &generationRhythmModeBox },
        };
        for (auto [label, control] : generation)
        {
            const int width = control == &morphBlendSlider ? 80 : 128;
            label->setBounds (captions.removeFromLeft (width + 6).withTrimmedRight (6));
            control->setBounds (menus.removeFromLeft (width + 6).withTrimmedRight (6));
        }
        fullArrangementLabel.setBounds (captions.removeFromLeft (140));
        fullArrangementToggle.setBounds (menus.removeFromLeft (160));
        generationSubstyleBox.setBounds ({});
    }

    // Footer: global knobs, half tempo, page-specific footer controls.
    auto footer = bounds.removeFromBottom (86).reduced (0, 4);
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
        shadowBlendLabel.setBounds (footer.removeFromTop (16));
        shadowBlendSlider.setBounds (footer.withSizeKeepingCentre (60, juce::jmin (footer.getHeight(), 52)));
    }

    // Page body.
    auto page = bounds.reduced (0, 6);

    // GALAXY and BRIDGE lane deck: one row per lane, Core then Shadow beside it.
    {
        auto deck = page;
        deck = deck.removeFromBottom (shadowLayerShown ? 250 : 150);
        const int banks = shadowLayerShown ? 2 : 1;
        const int bankWidth = deck.getWidth() / banks;
        for (int bankIndex = 0; bankIndex < tolvane::numBanks; ++bankIndex)
        {
            auto& strips = laneStrips[(size_t) bankIndex];
            auto column = deck.withX (deck.getX() + juce::jmin (bankIndex, banks - 1) * bankWidth).withWidth (bankWidth).reduced (4, 0);
            auto kitRow = column.removeFromTop (22);
            strips.kitPreviousButton.setBounds (kitRow.removeFromLeft (60));
            strips.kitNextButton.setBounds (kitRow.removeFromLeft (60).translated (4, 0));
            if (bankIndex == 0)
            {
                kitRow.removeFromLeft (16);
                rumblePadButton.setBounds (kitRow.removeFromLeft (80));
                if (rumbleLockPill != nullptr)
                    rumbleLockPill->setBounds (kitRow.removeFromLeft (52).reduced (2, 3));
                placeRow (kitRow.removeFromLeft (5 * 26), { &rumblePreviousSampleButton, &rumbleAssignSampleButton,
                                                            &rumbleNextSampleButton, &rumbleMuteToggle, &rumbleSoloToggle }, 2);
            }
            const int rowHeight = juce::jmax (12, column.getHeight() / tolvane::numLanes);
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
            {
                auto row = column.removeFromTop (rowHeight).reduced (0, 1);
                strips.pads[lane].setBounds (row.removeFromLeft (90));
                if (strips.lockPills[lane] != nullptr)
                    strips.lockPills[lane]->setBounds (row.removeFromLeft (52).reduced (2, 0));
                placeRow (row.removeFromLeft (6 * 26), { &strips.previousSampleButtons[lane], &strips.assignSampleButtons[lane],
                                                         &strips.nextSampleButtons[lane], &strips.rerollButtons[lane],
                                                         &strips.muteToggles[lane], &strips.soloToggles[lane] }, 2);
            }
        }
    }
    auto spaceBody = page.withTrimmedBottom (shadowLayerShown ? 256 : 156);

    if (galaxyDockOpen && currentPage == GALAXY)
    {
        auto dock = spaceBody.removeFromRight (300).reduced (6, 0);
        sampleSearchEditor.setBounds (dock.removeFromTop (26));
        dock.removeFromTop (4);
        placeRow (dock.removeFromTop (24), { &addFolderButton, &rescanButton }, 4);
        dock.removeFromTop (4);
        placeRow (dock.removeFromTop (24), { &loadToLaneButton, &favoriteSelectedButton }, 4);
        dock.removeFromTop (4);
        sampleContentOverrideBox.setBounds (dock.removeFromTop (24));
        dock.removeFromTop (4);
        placeRow (dock.removeFromTop (24), { &spaceFilterAllButton, &spaceFilterFavoritesButton, &spaceFilterHistoryButton }, 4);
        dock.removeFromTop (4);
        midiRecordToggle.setBounds (dock.removeFromTop (22));
        scanProgressBar.setBounds (dock.removeFromBottom (14));
        folderScanStatusLabel.setBounds (dock.removeFromBottom (18));
        if (folderListPanel != nullptr)
            folderListPanel->setBounds (dock.reduced (0, 4));
    }
    if (spaceCanvas != nullptr)
        spaceCanvas->setBounds (spaceBody);

    {
        auto bridgeBody = page.withTrimmedBottom (shadowLayerShown ? 256 : 156);
        auto hud = bridgeBody.removeFromRight (252).reduced (6, 0);
        movementToggle.setBounds (hud.removeFromTop (24));
        hud.removeFromTop (4);
        for (size_t i = 0; i < movementSliders.size(); ++i)
        {
            auto cell = hud.removeFromTop (i < 3 ? 52 : 30);
            movementLabels[i].setBounds (cell.removeFromTop (14));
            movementSliders[i].setBounds (cell);
        }
        hud.removeFromTop (6);
        rearToggle.setBounds (hud.removeFromTop (24));
        elevationLabel.setBounds (hud.removeFromTop (16));
        elevationSlider.setBounds (hud.removeFromTop (22));
        if (commandBridgeCanvas != nullptr)
            commandBridgeCanvas->setBounds (bridgeBody);
    }

    // ORBIT: view switch and slots, song and scenes, sequencers, lane strip or RUMBLE step HUD.
    {
        auto orbit = page;
        auto header = orbit.removeFromTop (26);
        placeRow (header.removeFromLeft (3 * 64), { &ringsViewButton, &gridViewButton, &gridLengthBox }, 4);
        header.removeFromLeft (8);
        shadowToggleButton.setBounds (header.removeFromLeft (100));
        header.removeFromLeft (8);
        shadowAssistButton.setBounds (header.removeFromRight (120));
        for (auto& slot : patternSlotButtons)
            slot.setBounds (header.removeFromLeft (28).reduced (1, 0));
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
        auto hud = page.removeFromBottom (92);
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
        auto lab = bounds.reduced (0, 6);
        auto header = lab.removeFromTop (30);
        placeRow (header.removeFromLeft (3 * 150), { &enableLabButton, &diceChainButton, &clearLabButton }, 6);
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
