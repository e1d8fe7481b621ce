/*
 * Copies processor state into the GALAXY and BRIDGE controls. On the library side,
 * refreshVisibleSamples takes a filtered copy of the samples, checks the selected id against it
 * and hands both to the canvas; the content override box is then set from that same copy. On the
 * bridge side, updateCommandBridgeState rebuilds the lane records from scratch and ends by syncing
 * the controls of the lane selected in spaceTargetBank. Values are set without notification while
 * a guard flag is up, and bridge sliders and toggles held by the mouse keep their value.
 */
#include "editor/PluginEditor.h"

#include "views/EditorViews.h"

using namespace tolvane::palette;

// The galaxy's copy of the library, the folder list and the selected sample's controls; the bridge stage's
// lane records and its spatial and movement controls.

//============================================================================== library
void TolvaneAudioProcessorEditor::refreshVisibleSamples (bool force)
{
    // Read before the samples are fetched: if the library changes in between, the older number is
    // stored and the next refresh fetches again.
    const auto revision = audioProcessor.getSampleLibraryRevision();
    const auto search = sampleSearchEditor.getText();
    // The view filter and the selected id are not part of this test, so a caller that changed only
    // one of those has to pass force, as handleKitSwap does.
    if (! force && visibleSamplesShownOnce && revision == lastShownLibraryRevision && search == lastSearchText)
        return;

    visibleSamplesShownOnce = true;
    visibleSamples = audioProcessor.getSamplePoints (search, spaceViewFilter);
    for (auto& point : visibleSamples)
        point.colour = meriduneCategoryColour (point.category);
    lastShownLibraryRevision = revision;
    lastSearchText = search;

    // Looked up in the filtered copy, so a search that hides the selected sample also drops the
    // selection, even though the sample is still in the library.
    const auto* selected = findKnownSample (selectedSampleId);
    if (selected == nullptr)
        selectedSampleId = -1;

    if (spaceCanvas != nullptr)
        spaceCanvas->setSamples (visibleSamples, selectedSampleId, audioProcessor.getSampleFolders().size(),
                                 audioProcessor.isSampleLibraryScanning(), revision);

    // From here on the id is either -1 or that of a sample in visibleSamples. A generation that
    // locks edits blocks loading but not favouriting.
    const bool sampleSelected = selectedSampleId != -1;
    loadToLaneButton.setEnabled (sampleSelected && ! generationEditLocked);
    favoriteSelectedButton.setEnabled (sampleSelected);
    favoriteSelectedButton.setButtonText (selected != nullptr && selected->favourite ? "UNFAVORITE" : "FAVORITE SELECTED");
    // Has to come after the new copy is in place and the selection is settled, since it searches
    // visibleSamples for selectedSampleId.
    updateSampleContentOverrideControl();
}

// Returns a pointer into visibleSamples, valid only until refreshVisibleSamples next assigns that
// vector. Null means no selection or a sample outside the current search and filter, so it does
// not prove that the library lacks the sample.
const TolvaneAudioProcessorEditor::SamplePoint* TolvaneAudioProcessorEditor::findKnownSample (juce::int64 id) const
{
    if (id == -1)
        return nullptr;
    const auto found = std::find_if (visibleSamples.begin(), visibleSamples.end(), [id] (const SamplePoint& point) { return point.id == id; });
    return found != visibleSamples.end() ? &*found : nullptr;
}

void TolvaneAudioProcessorEditor::refreshFolderPanel()
{
    const auto folders = audioProcessor.getSampleFolders();
    const auto text = folders.joinIntoString ("\n");
    // The joined text stands for the whole list, order included, so an unchanged list leaves the
    // panel alone. It is remembered only when a panel took it; a panel created later still gets
    // its folders.
    if (folderListPanel != nullptr && text != lastFolderListText)
    {
        lastFolderListText = text;
        folderListPanel->setFolders (folders);
    }
}

void TolvaneAudioProcessorEditor::updateSampleContentOverrideControl()
{
    // The box's onChange handler returns at once while this flag is set, so showing a stored
    // override cannot write it back. The setter restores the flag on leaving the function.
    const juce::ScopedValueSetter<bool> guard (contentOverrideSyncGuard, true);
    const auto* selected = findKnownSample (selectedSampleId);
    const auto overrideType = selectedSampleId != -1 ? audioProcessor.getSampleContentOverride (selectedSampleId)
                                                     : TolvaneAudioProcessor::SampleContentType::Unknown;
    sampleContentOverrideBox.setEnabled (selected != nullptr && ! generationEditLocked);
    // Item 1 is AUTO DETECT and the other types sit at their enum value plus 2, the inverse of the
    // handler's id - 2: a type of value 3 is shown as item 5 and read back as 3. Changing one
    // offset means changing both.
    sampleContentOverrideBox.setSelectedId (overrideType == TolvaneAudioProcessor::SampleContentType::Unknown ? 1 : (int) overrideType + 2,
                                            juce::dontSendNotification);
    sampleContentOverrideBox.setTooltip (selected != nullptr
                                             ? "Override the detected label for " + selected->name + ". AUTO DETECT returns to model-based tagging."
                                             : juce::String ("Select a sample to override its detected label."));
}

//============================================================================== bridge
// The stereo analysis of a lane's sample, looked up in the library once per sample and library revision: a
// still tick reads none. A sample gone from the library reads 0 and 0.
std::pair<float, float> TolvaneAudioProcessorEditor::getBridgeStereoValues (juce::int64 sampleId)
{
    const auto revision = audioProcessor.getSampleLibraryRevision();
    if (revision != bridgeStereoRevision)
    {
        // A new revision may bring new analysis for any sample, so the whole cache goes. This also
        // keeps entries of samples no longer assigned from piling up across revisions.
        bridgeStereoCache.clear();
        bridgeStereoRevision = revision;
    }

    for (const auto& entry : bridgeStereoCache)
        if (entry.first == sampleId)
            return entry.second;

    std::pair<float, float> values { 0.0f, 0.0f };
    SamplePoint point;
    if (audioProcessor.findSamplePointById (sampleId, point))
        values = { point.features.stereoBias, point.features.stereoWidth };
    // A failed lookup is stored as well, so a lane whose sample is gone does not search the
    // library on each tick. It is tried again at the next revision.
    bridgeStereoCache.emplace_back (sampleId, values);
    return values;
}

void TolvaneAudioProcessorEditor::updateCommandBridgeState()
{
    // Without a canvas the two control updates at the end are skipped too.
    if (commandBridgeCanvas == nullptr)
        return;

    commandBridgeCanvas->setPanMode (audioProcessor.getPanMode());
    std::vector<CommandBridgeCanvas::LaneState> lanes;
    lanes.reserve (shadowLayerShown ? 16 : 8);
    const auto& descriptors = TolvaneAudioProcessor::getLaneDescriptors();
    // With the shadow layer hidden the highlight belongs to Core, whatever bank was last targeted.
    const auto selectedBank = shadowLayerShown ? spaceTargetBank : DrumBank::Core;
    for (int bankIndex = 0; bankIndex < (shadowLayerShown ? 2 : 1); ++bankIndex)
    {
        // The cast relies on Core being 0 and Shadow 1: a hidden shadow layer runs the loop for
        // index 0 only.
        const auto bank = static_cast<DrumBank> (bankIndex);
        const auto triggers = audioProcessor.getSpaceTriggerVisualStates (bank);
        const int selected = audioProcessor.getSelectedLane (bank);
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            CommandBridgeCanvas::LaneState state;
            const auto placement = audioProcessor.getLaneBridgePlacement (bank, lane);
            const auto sampleId = audioProcessor.getAssignedSampleId (bank, lane);
            state.bank = bank;
            state.lane = lane;
            state.laneName = descriptors[(size_t) lane].name;
            state.sampleName = audioProcessor.getAssignedSampleName (bank, lane);
            state.accent = laneAccentColourForLane (lane);
            // Moves a Shadow lane's accent 30 percent towards a pale tone, so it differs from the
            // Core lane of the same index. A red channel of 0 ends up near 72, which is 0.3 x 239.
            if (bank == DrumBank::Shadow)
                state.accent = state.accent.interpolatedWith (juce::Colour (0xffefe7ddu), 0.3f);
            // Each bank has its own selected lane, but only the one in selectedBank is marked, so
            // the stage gets at most one selected record.
            state.selected = lane == selected && bank == selectedBank;
            // Ids of 0 and below count as no sample; such a lane keeps the stereo values LaneState
            // starts with.
            state.hasSample = sampleId > 0;
            if (state.hasSample)
                std::tie (state.stereoBias, state.stereoWidth) = getBridgeStereoValues (sampleId);
            state.level = audioProcessor.getLaneSnapshot (bank, lane).level;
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
    // Off the bridge page, or without a canvas, the lane stays -1 and everything below is hidden.
    const bool onBridge = currentPage == BRIDGE && commandBridgeCanvas != nullptr;
    const int lane = onBridge ? audioProcessor.getSelectedLane (spaceTargetBank) : -1;
    const bool valid = onBridge && tolvane::isValidLane (lane);
    const bool binaural = valid && audioProcessor.getPanMode() == TolvaneAudioProcessor::PanMode::Binaural;

    rearToggle.setVisible (binaural);
    elevationSlider.setVisible (binaural);
    elevationLabel.setVisible (binaural);
    // Only a missing lane stops here. In other pan modes the hidden controls are still synced, so
    // they are right when Binaural shows them.
    if (! valid)
        return;

    const juce::ScopedValueSetter<bool> guard (bridgeControlSyncGuard, true);
    const float degrees = audioProcessor.getLaneElevationDegrees (spaceTargetBank, lane);
    // A control under the mouse is not overwritten, or a refresh in the middle of a drag would
    // pull it back to the processor's value.
    if (! rearToggle.isMouseButtonDown())
        rearToggle.setToggleState (audioProcessor.getLaneRearHemisphere (spaceTargetBank, lane), juce::dontSendNotification);
    if (! elevationSlider.isMouseButtonDown())
        elevationSlider.setValue (degrees, juce::dontSendNotification);
    // Shows the processor's elevation even while the slider is held, unlike the movement labels,
    // which read their sliders.
    elevationLabel.setText (bridgeElevationText (degrees), juce::dontSendNotification);
}

void TolvaneAudioProcessorEditor::updateBridgeMovementControls()
{
    const bool onBridge = currentPage == BRIDGE && commandBridgeCanvas != nullptr;
    const int lane = onBridge ? audioProcessor.getSelectedLane (spaceTargetBank) : -1;
    const bool valid = onBridge && tolvane::isValidLane (lane);

    movementToggle.setVisible (valid);
    // The dice button stays visible on the bridge page and is only disabled when no lane is valid;
    // the movement toggle disappears instead.
    diceMovementButton.setVisible (onBridge);
    diceMovementButton.setEnabled (valid);
    if (! valid)
    {
        for (size_t i = 0; i < movementSliders.size(); ++i)
        {
            movementSliders[i].setVisible (false);
            movementLabels[i].setVisible (false);
        }
        return;
    }

    // One reading serves the toggle, the sliders and their visibility, so they describe the same
    // moment.
    const auto movement = audioProcessor.getLaneBridgeMovementState (spaceTargetBank, lane);
    {
        const juce::ScopedValueSetter<bool> guard (bridgeControlSyncGuard, true);
        if (! movementToggle.isMouseButtonDown())
            movementToggle.setToggleState (movement.enabled, juce::dontSendNotification);

        // The order has to match movementSliders and the titles in bridgeMovementLabelText, and
        // there must be a value for each slider.
        const double values[] { (double) movement.timeIndex, (double) movement.signature, movement.amount,
                                movement.leftRight, movement.frontBack };
        for (size_t i = 0; i < movementSliders.size(); ++i)
        {
            if (! movementSliders[i].isMouseButtonDown())
                movementSliders[i].setValue (values[i], juce::dontSendNotification);
            // Read back from the slider rather than from values, so the label of a slider being
            // dragged follows the drag.
            movementLabels[i].setText (bridgeMovementLabelText (i, movementSliders[i].getValue()), juce::dontSendNotification);
        }
    }

    // Disabled movement hides the sliders after they were set, so enabling it shows current
    // values.
    for (size_t i = 0; i < movementSliders.size(); ++i)
    {
        movementSliders[i].setVisible (movement.enabled);
        movementLabels[i].setVisible (movement.enabled);
    }
}

juce::String bridgeElevationText (float degrees)
{
    // The plus is added by hand, while a minus comes with the number: 12.6 gives "ELEV +13 deg"
    // and -12.6 gives "ELEV -13 deg".
    return "ELEV " + juce::String (degrees >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (degrees)) + " deg";
}

juce::String bridgeMovementLabelText (size_t index, double value)
{
    static const char* const titles[] { "TIME", "SIGN", "AMT", "L/R", "F/B" };
    juce::String text;
    if (index < 2)
    {
        const auto choices = index == 0 ? tolvane::getBridgeMovementTimeChoices() : tolvane::getBridgeMovementSignatureChoices();
        // The first two values are positions in a list of choices. Rounding and clamping let a
        // value past the end show the last choice; the list must not be empty.
        text = choices[juce::jlimit (0, choices.size() - 1, juce::roundToInt (value))].toUpperCase();
    }
    else
    {
        // The others are fractions shown as percentages: 0.25 reads "25%" and -0.5 reads "-50%".
        text = juce::String (juce::roundToInt (value * 100.0)) + "%";
    }
    return juce::String (titles[juce::jmin (index, (size_t) 4)]) + " " + text;
}
