#include "editor/PluginEditor.h"

#include "editor/FramePainting.h"
#include "editor/LabPagePainting.h"
#include "editor/LabSlotTexts.h"
#include "editor/WindowLayout.h"

// What the editor draws beneath its children: the frame, the page decorations and the Lab slot cards,
// through the paint cache that keeps what does not move between paints; then, on LAB, what moves on the
// cards (their clouds and the hovered card's summary).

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

    const bool labPage = currentPage == LAB;
    state.labEnabled = audioProcessor.isLabEnabled();
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        state.labCardTypes[s] = (int) labEffectFromChoiceId (labSlotEffectBoxes[s].getSelectedId());
        state.labCardActive[s] = isLabSlotActive (slot);
        state.labCardReveal[s] = labPage ? getLabSlotPageEntryReveal (slot) : 1.0f;
    }

    paintCache.paint (g, state);

    if (! labPage)
        return;

    LabPageLive live;
    const auto areas = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal);
    live.content = areas.content;
    live.footer = areas.footer;
    live.outputMeter = outputMeterBounds;
    live.labEnabled = state.labEnabled;
    live.labReveal = smoothStep01 ((getPageEntryReveal (LAB) - 0.18f) / 0.72f);
    live.clockSeconds = state.timeSeconds;
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        auto& card = live.cards[s];
        card.type = static_cast<TolvaneAudioProcessor::LabEffectType> (state.labCardTypes[s]);
        card.amount = (float) labSlotAmountKnobs[s].getValue();
        card.motion = (float) labSlotMotionKnobs[s].getValue();
        card.mix = (float) labSlotMixKnobs[s].getValue();
        card.visual = audioProcessor.getLabVisualState (slot);
        card.active = state.labCardActive[s];
        card.reveal = state.labCardReveal[s];
    }
    if (const auto hovered = getHoveredLabSlot(); hovered >= 0)
        live.summary = getHoveredLabSlotSummary (hovered);

    paintLabPageLive (g, live);
}
