#include "editor/PluginEditor.h"

#include "editor/FramePainting.h"

// What the editor draws beneath its children: the frame, the page decorations and the Lab slot cards,
// through the paint cache that keeps what does not move between paints.

void TolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    EditorPaintState state;
    state.localBounds = getLocalBounds();
    state.page = (int) currentPage;
    state.galaxyDockOpen = galaxyDockOpen;
    state.shadowBankShown = shadowLayerShown;
    state.beatboxTrayReveal = beatboxTrayReveal;
    state.tabSelectorTrack = tabSelectorTrack;
    state.tabSelectorX = tabSelectorX;
    state.tabSelectorWidth = tabSelectorWidth;
    state.titleStripBounds = titleStripBounds;
    state.lockupBounds = lockupBounds.toNearestInt();
    state.coreAccent = laneAccentColourForLane (audioProcessor.getSelectedLane (DrumBank::Core));
    state.timeSeconds = readClock();

    if (currentPage == LAB && audioProcessor.isLabEnabled())
        for (size_t slot = 0; slot < labSlotCardBounds.size(); ++slot)
            state.labSlotCards[slot] = labSlotCardBounds[slot];

    paintCache.paint (g, state);
}
