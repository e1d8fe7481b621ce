#include "views/EditorViews.h"

using namespace tolvane::palette;

void TolvaneAudioProcessorEditor::CommandBridgeCanvas::setLanes (std::vector<LaneState> newLanes, bool shadowShown)
{
    lanes = std::move (newLanes);
    shadowLayerShown = shadowShown;
    repaint();
}

void TolvaneAudioProcessorEditor::CommandBridgeCanvas::setPanMode (TolvaneAudioProcessor::PanMode mode)
{
    if (mode != panMode)
    {
        panMode = mode;
        repaint();
    }
}

void TolvaneAudioProcessorEditor::CommandBridgeCanvas::setPageEntryProgress (float progress)
{
    progress = juce::jlimit (0.0f, 1.0f, progress);
    if (std::abs (progress - pageEntryProgress) > 0.0001f)
    {
        pageEntryProgress = progress;
        repaint();
    }
}
