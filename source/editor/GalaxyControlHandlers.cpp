#include "editor/PluginEditor.h"

// GALAXY's library handlers: search, the content override, RESCAN, LOAD TO LANE, FAVORITE SELECTED and the
// whole-kit swaps of both banks. The folder intake and the views' callbacks live in LibraryIntake.cpp and
// PluginEditor.cpp.

void TolvaneAudioProcessorEditor::installGalaxyHandlers()
{
    sampleSearchEditor.onTextChange = [this] { refreshVisibleSamples (true); };

    sampleContentOverrideBox.setItemTooltipProvider ([] (int itemId, const juce::String& itemText) -> juce::String
    {
        if (itemId > 1)
            return itemText.trim().toUpperCase() + ". Force this label for the selected sample and remember it for future scans.";
        return "AUTO DETECT. Use the bundled classifier plus library prototypes.";
    });
    sampleContentOverrideBox.onChange = [this]
    {
        if (contentOverrideSyncGuard || selectedSampleId == -1 || generationHoldsEdits())
            return;
        const int id = sampleContentOverrideBox.getSelectedId();
        const auto type = id < 2 ? TolvaneAudioProcessor::SampleContentType::Unknown
                                 : static_cast<TolvaneAudioProcessor::SampleContentType> (id - 2);
        if (! audioProcessor.setSampleContentOverride (selectedSampleId, type))
            return;
        refreshVisibleSamples (true);
        updatePageState();
        resized();
        repaint();
    };

    rescanButton.onClick = [this]
    {
        if (generationHoldsEdits())
            return;
        audioProcessor.rescanSampleLibrary();
        refreshVisibleSamples (true);
    };

    // A pending generation turns the load into an audition (handleSpaceSelection).
    loadToLaneButton.onClick = [this]
    {
        if (selectedSampleId != -1)
            handleSpaceSelection (selectedSampleId, true);
    };

    favoriteSelectedButton.onClick = [this]
    {
        if (selectedSampleId == -1)
            return;
        audioProcessor.toggleSampleFavourite (selectedSampleId);
        refreshVisibleSamples (true);
    };

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
    {
        auto& strips = laneControls (bank);
        strips.kitPreviousButton.onClick = [this, bank] { handleKitSwap (bank, -1); };
        strips.kitNextButton.onClick = [this, bank] { handleKitSwap (bank, 1); };
    }
}

// Steps every lane of the bank that is not sound-locked to its next similar sound, as one undo step.
void TolvaneAudioProcessorEditor::handleKitSwap (DrumBank bank, int direction)
{
    if ((bank == DrumBank::Shadow && ! shadowLayerShown) || generationHoldsEdits())
        return;

    spaceTargetBank = bank;
    const bool changed = asUndoTransaction ([this, bank, direction] { return audioProcessor.stepKitSampleSimilarity (bank, direction); });
    if (! changed)
        return;

    selectedSampleId = audioProcessor.getAssignedSampleId (bank, audioProcessor.getSelectedLane (bank));
    refreshVisibleSamples (true);
}
