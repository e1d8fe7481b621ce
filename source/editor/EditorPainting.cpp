#include "editor/PluginEditor.h"

#include "editor/FramePainting.h"

using namespace tolvane::palette;

// What the editor draws beneath its children: the frame and page decorations of the window painting, and
// the Lab slot cards.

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

    paintEditorFrame (g, state);
    if (currentPage == GALAXY || currentPage == BRIDGE)
        paintSpacePageDecorations (g, state);

    if (currentPage == LAB && audioProcessor.isLabEnabled())
        for (size_t slot = 0; slot < labSlotCardBounds.size(); ++slot)
            if (! labSlotCardBounds[slot].isEmpty())
                drawRoundedPanel (g, labSlotCardBounds[slot].toFloat(), 12.0f, surfaceColour.withAlpha (0.92f), frameColour,
                                  true, 7301 + (int) slot, 0.6f);

    paintFooterDivider (g, state);
}
