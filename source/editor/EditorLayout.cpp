/*
 * Turns the window size and the editor's state into bounds for its child components. resized()
 * first gathers plain values (bounds, flags, texts, measured widths) into an input struct, lets
 * computeFrameLayout turn them into rectangles, and copies those onto the controls. The frame has
 * to come first, because its pageContentArea feeds the lane and galaxy, Orbit and Lab layouts, and
 * its footerArea feeds the footer. The geometry is thus worked out in the layout helpers, while
 * this code decides which control receives which rectangle.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorLayoutHelpers.h"
#include "editor/WindowLayout.h"
#include "views/EditorViews.h"

using namespace tolvane::palette;

// The window layout: utility strip, top bar, the body of the shown page and the footer (PageLayoutApply.cpp),
// then the stacking of the overlays. A control the page does not use gets empty bounds.

void TolvaneAudioProcessorEditor::resized()
{
    // A true result ends the pass before any bounds or members are touched, so nothing below may
    // be relied on to have run for that call.
    if (keepWithinSizeLimits())
        return;

    const bool standalone = isStandaloneShellVisible();

    // Title strip, top bar and beatbox tray.
    editorlayout::FrameInput frameInput;
    // Local bounds start at 0, 0, the coordinate space in which child components are positioned.
    frameInput.localBounds = getLocalBounds();
    frameInput.standalone = standalone;
    frameInput.beatboxTrayReveal = beatboxTrayReveal;
    // The layout receives the bare enum value, so renumbering the generation modes changes what it
    // sees.
    frameInput.generationMode = (int) audioProcessor.getGenerationMode();
    // The text is read at the time of the pass, so a later text change reaches the layout only
    // when resized() runs again.
    frameInput.transportText = standaloneTransportButton.getButtonText();
    const auto comboFont = tolvaneLookAndFeel.getComboBoxFont (generationStyleBox);
    // The order is a contract: entry i here fills entry i of both width arrays. The loop runs to
    // comboTextWidths.size(), so this array needs at least that many boxes.
    SearchableComboBox* widthBoxes[] { &generationModeBox, &generationStyleBox, &generationMorphStyleBox,
                                       &generationFeelBox, &generationRhythmModeBox };
    for (size_t i = 0; i < frameInput.comboTextWidths.size(); ++i)
    {
        // Starting from the shown text covers a box whose list is empty or whose text is not among
        // its items. With a shown text of 40.4 px and items of 51.0 and 62.6 px, the shown width
        // becomes 40 and the widest 63.
        float widest = TolvaneLookAndFeel::measureTextWidth (comboFont, widthBoxes[i]->getText());
        frameInput.comboShownTextWidths[i] = juce::roundToInt (widest);
        for (int item = 0; item < widthBoxes[i]->getNumItems(); ++item)
            widest = juce::jmax (widest, TolvaneLookAndFeel::measureTextWidth (comboFont, widthBoxes[i]->getItemText (item)));
        frameInput.comboTextWidths[i] = juce::roundToInt (widest);
    }
    // This width holds only for the font built here, so it has to follow any change to the font
    // the toggle is drawn with.
    frameInput.fullArrangementTextWidth = juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (
        TolvaneLookAndFeel::makeDisplayFont (8.8f, juce::Font::bold, 0.03f), fullArrangementToggle.getButtonText()));

    const auto frame = editorlayout::computeFrameLayout (frameInput);
    // These rectangles go into members rather than onto components, so they outlive the pass and
    // stay as they are until the next one.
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
    // The handle is held by pointer and may be absent. It takes the member set above, which is
    // empty outside standalone, so area and handle agree.
    if (standaloneDragHandle != nullptr)
    {
        standaloneDragHandle->setBounds (standaloneDragArea);
        standaloneDragHandle->setVisible (standalone);
    }

    undoButton.setBounds (frame.undoButton);
    redoButton.setBounds (frame.redoButton);
    // Same order as frame.pageTabs; swapping two entries would put a tab in its neighbour's place.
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
    // The label has no rectangle of its own: it is a 10 px strip resting on the slider's top edge.
    // A slider at y = 40 gives a label from y = 30 to 40, whatever the slider's height.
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
    // These five get empty bounds on every page. An empty component paints nothing and takes no
    // clicks, even while its visible flag is set.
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

    const auto page = frame.pageContentArea;
    // GALAXY and BRIDGE: lane deck, Galaxy dock, stage and the bridge's HUD column; on ORBIT and LAB all
    // of these are cleared.
    {
        editorlayout::SpaceInput spaceInput;
        spaceInput.pageContentArea = page;
        // Pages other than BRIDGE fall through to galaxyPage here, which has no effect on ORBIT
        // and LAB because the input is not used there.
        spaceInput.page = currentPage == BRIDGE ? editorlayout::bridgePage : editorlayout::galaxyPage;
        spaceInput.galaxyDockOpen = galaxyDockOpen;
        spaceInput.shadowBankShown = shadowLayerShown;
        // On ORBIT and LAB the default-made layout runs through the same setBounds calls, so one
        // code path both places and clears the controls; a control added to this block is cleared
        // too.
        const auto space = currentPage == GALAXY || currentPage == BRIDGE ? editorlayout::computeSpaceLayout (spaceInput)
                                                                          : editorlayout::SpaceLayout {};

        // Shared by both banks, so a control added to the strips is placed in each row by one
        // edit.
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
        // Bank 0 is the core row and bank 1 the shadow row. Both are placed on every pass;
        // shadowLayerShown acts only through the input of computeSpaceLayout.
        placeRowControls (laneStrips[0], space.coreRow);
        placeRowControls (laneStrips[1], space.shadowRow);
        // Rumble's controls are not part of LaneBankControls, so the lambda does not reach them
        // and they are placed separately from the core row.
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
        // Sliders and labels share the index, so both component arrays and both layout arrays need
        // matching order and length.
        for (size_t i = 0; i < movementSliders.size(); ++i)
        {
            movementSliders[i].setBounds (space.movementSliders[i]);
            movementLabels[i].setBounds (space.movementLabels[i]);
        }
    }

    // Both are called whatever the current page is, so each also has to deal with its page not
    // being shown.
    layoutOrbitPage (page);
    layoutLabPage (page);
    layoutFooter (frame.footerArea);

    // These run once the controls above and the footer have their new bounds; moved earlier,
    // anything they read from those bounds would be one pass old.
    updatePageTabSelectorTargets (false);
    updateSliderValueOverlays();

    // The overlays fitted to the window, then the stacking: the tutorial overlay, the settings panel, the
    // drag handle and the window's own buttons on top.
    if (standaloneSettingsPanel != nullptr)
        standaloneSettingsPanel->setBounds (getLocalBounds());
    updateOnboardingLayout();
    restoreOverlayStacking();
}
