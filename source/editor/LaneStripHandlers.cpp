#include "editor/PluginEditor.h"

// The lane strips' buttons: the pad selects and previews its lane, the lock pill flips one lock, "<" ">"
// browse similar samples, "+" assigns the Galaxy's selection and the re-roll button regenerates the lane's
// steps. Every edit is one undo transaction; the Shadow strips act only while the Shadow layer shows.

void TolvaneAudioProcessorEditor::installLaneStripHandlers (DrumBank bank)
{
    auto& strips = laneControls (bank);
    const bool shadow = bank == DrumBank::Shadow;

    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto l = (size_t) lane;

        strips.pads[l].onClick = [this, bank, lane, shadow]
        {
            if (shadow && ! shadowLayerShown)
                return;
            spaceTargetBank = bank;
            audioProcessor.setSelectedLane (bank, lane);
            audioProcessor.auditionLane (bank, lane, 0.92f);
        };

        if (auto* pill = strips.lockPills[l].get())
            pill->onLockHalfClicked = [this, bank, lane] (bool patternHalf)
            {
                if (generationHoldsEdits())
                    return;
                // The modes are bit sets: Pattern 1, Sound 2, Both 3; a half flips its bit.
                const int flipped = (int) audioProcessor.getLaneLockMode (bank, lane) ^ (patternHalf ? 1 : 2);
                asUndoTransaction ([&] { audioProcessor.setLaneLockMode (bank, lane, static_cast<TolvaneAudioProcessor::LaneLockMode> (flipped)); });
                repaint();
            };

        strips.previousSampleButtons[l].onClick = [this, bank, lane] { handleLaneSampleChange (bank, lane, -1); };
        strips.nextSampleButtons[l].onClick = [this, bank, lane] { handleLaneSampleChange (bank, lane, 1); };
        strips.assignSampleButtons[l].onClick = [this, bank, lane] { handleLaneSampleChange (bank, lane, 0); };
        strips.rerollButtons[l].onClick = [this, bank, lane] { handleLaneReroll (bank, lane); };
    }
}

// Direction -1 / +1 steps through the lane's similar samples; 0 assigns the Galaxy's selected sample. The
// lane's sound lock does not hold these back: it only keeps the lane out of the whole-kit swaps.
void TolvaneAudioProcessorEditor::handleLaneSampleChange (DrumBank bank, int lane, int direction)
{
    if ((bank == DrumBank::Shadow && ! shadowLayerShown) || generationHoldsEdits())
        return;
    if (direction == 0 && selectedSampleId == -1)
        return;

    const bool changed = asUndoTransaction ([this, bank, lane, direction]
    {
        return direction == 0 ? audioProcessor.assignSampleToLane (bank, selectedSampleId, lane)
                              : audioProcessor.stepLaneSampleSimilarity (bank, lane, direction);
    });
    if (! changed)
        return;

    spaceTargetBank = bank;
    selectedSampleId = audioProcessor.getAssignedSampleId (bank, lane);
    refreshVisibleSamples (true);
}

void TolvaneAudioProcessorEditor::handleLaneReroll (DrumBank bank, int lane)
{
    if (bank == DrumBank::Shadow && ! shadowLayerShown)
        return;

    // The processor refuses a re-roll while a generation is pending or the lane's pattern is locked.
    if (! asUndoTransaction ([this, bank, lane] { return audioProcessor.rerollLanePattern (bank, lane); }))
        return;

    spaceTargetBank = bank;
    audioProcessor.setSelectedLane (bank, lane);
    audioProcessor.auditionLane (bank, lane, 0.92f);
    repaint();
}
