/*
 * Copies the editor's current values into plain structs and hands them to drawing code, which gets
 * no reference to the editor itself. The paint method fills one EditorPaintState, lets the cache
 * draw it, then puts the tab highlight, LAB clouds and meters on top. That same state goes to
 * paintLabLive, so clouds and cards share one time, one set of effects and one set of reveals. The
 * pacer is told when painting starts and when the children are done, and the timer refresh asks it
 * before requesting another repaint.
 */
#include "editor/PluginEditor.h"

#include "editor/FramePainting.h"
#include "editor/LabPagePainting.h"
#include "editor/LabSlotTexts.h"
#include "editor/MeterPainting.h"
#include "editor/OrbitPainting.h"
#include "editor/WindowLayout.h"

// What the editor draws beneath its children: the frame, the page decorations and the Lab slot cards,
// through the paint cache that keeps what does not move between paints; then what moves: on LAB the cards'
// clouds and the hovered card's summary, on ORBIT the kick-duck meter, and on every page the output meter
// and the beatbox tray.

OrbitPaintInput TolvaneAudioProcessorEditor::makeOrbitPaintInput (juce::Rectangle<int> content) const
{
    OrbitPaintInput orbit;
    orbit.content = content;
    orbit.gridView = orbitViewMode == 1;
    orbit.shadowShown = shadowLayerShown;
    // The Shadow bank counts only while its layer is shown; with the layer hidden, the HUD falls
    // back to Core even if orbitEditBank still says Shadow.
    const auto bank = shadowLayerShown && orbitEditBank == DrumBank::Shadow ? DrumBank::Shadow : DrumBank::Core;
    // The clamped lane indexes the descriptor array below, so a selection of -1 reads lane 0
    // instead of running outside it.
    const auto lane = juce::jlimit (0, tolvane::numLanes - 1, audioProcessor.getSelectedLane (bank));
    orbit.bassHud = bank == DrumBank::Core && isVisibleEditBassHud();
    orbit.accent = laneAccentColourForLane (lane);
    orbit.title = orbitHudTitle (orbit.bassHud, orbit.bassHud ? getVisibleEditBassStep() : -1, bank == DrumBank::Shadow,
                                 TolvaneAudioProcessor::getLaneDescriptors()[(size_t) lane].name);
    if (! orbit.bassHud)
        orbit.detail = orbitHudDetail (audioProcessor.getAssignedSampleName (bank, lane), audioProcessor.getLanePitchSummary (bank, lane));
    // Grows one rectangle around the slot buttons and the add button that have been given bounds.
    // Visibility is not consulted, and with none laid out the rectangle stays empty. Buttons
    // spanning x 10 to 50 and 60 to 100 give 10 to 100. The indices are written out, so the list
    // must follow any change in the number of slots.
    for (auto* button : { &patternSlotButtons[0], &patternSlotButtons[1], &patternSlotButtons[2], &patternSlotButtons[3],
                          &patternSlotButtons[4], &patternSlotButtons[5], &patternSlotButtons[6], &patternSlotButtons[7],
                          &patternSlotButtons[8], &addPatternSlotButton })
        if (! button->getBounds().isEmpty())
            orbit.sections = orbit.sections.isEmpty() ? button->getBounds() : orbit.sections.getUnion (button->getBounds());
    orbit.reveal = getPageEntryReveal (ORBIT);
    return orbit;
}

void TolvaneAudioProcessorEditor::paintLiveMeters (juce::Graphics& g)
{
    if (currentPage == ORBIT)
    {
        // The extended bar needs the attack and release sliders: ducking on, auto off, and both
        // sliders laid out with non-empty bounds.
        const bool extended = kickDuckToggle.getToggleState() && ! duckAutoButton.getToggleState()
                              && ! duckAttackSlider.getBounds().isEmpty() && ! duckReleaseSlider.getBounds().isEmpty();
        paintKickDuckMeter (g, kickDuckMeterBar (duckAmountLabel.getBounds(), duckAmountSlider.getBounds(), duckAttackSlider.getBounds(),
                                                 duckReleaseSlider.getBounds(), extended),
                            duckMeterLevel, getPageEntryReveal (ORBIT));
    }

    paintOutputMeter (g, outputMeterBounds.toFloat(), outputPeakLevel, outputRmsLevel, outputClipHold);

    BeatboxTrayPaint tray;
    tray.tray = beatboxTrayBounds;
    tray.indicator = captureIndicatorBounds;
    tray.inputMeter = inputMeterBounds;
    tray.reveal = beatboxTrayReveal;
    tray.metronomeFlash = metronomeFlash;
    tray.inputPeak = inputPeakLevel;
    tray.inputRms = inputRmsLevel;
    tray.captureState = audioProcessor.getBeatboxCaptureState();
    tray.countInBeats = countInBeatsShown;
    tray.timeSeconds = readClock();
    paintBeatboxTray (g, tray);
}

void TolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    repaintPacer.paintStarted (readClock());
    lastPaintPixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    EditorPaintState state;
    state.localBounds = getLocalBounds();
    state.page = (int) currentPage;
    state.galaxyDockOpen = galaxyDockOpen;
    state.shadowBankShown = shadowLayerShown;
    state.beatboxTrayReveal = beatboxTrayReveal;
    // The tab highlight is drawn over the rest, so the kept picture need not change while it glides.
    state.titleStripBounds = titleStripBounds;
    state.lockupBounds = lockupBounds.toNearestInt();
    // Follows the Core lane whichever bank is being edited, unlike the ORBIT accent, which follows
    // the edited bank.
    state.coreAccent = laneAccentColourForLane (audioProcessor.getSelectedLane (DrumBank::Core));
    state.timeSeconds = readClock();
    if (currentPage == ORBIT)
        state.orbit = makeOrbitPaintInput (editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).content);

    const bool labPage = currentPage == LAB;
    state.labEnabled = audioProcessor.isLabEnabled();
    // Filled on every page; away from LAB the reveal is fixed at 1, so a page entry elsewhere does
    // not alter the card values.
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        state.labCardTypes[s] = (int) labEffectFromChoiceId (labSlotEffectBoxes[s].getSelectedId());
        state.labCardActive[s] = isLabSlotActive (slot);
        state.labCardReveal[s] = labPage ? getLabSlotPageEntryReveal (slot) : 1.0f;
    }

    paintCache.paint (g, state);
    paintTabHighlight (g, tabSelectorTrack, tabSelectorX, tabSelectorWidth);

    // Runs on every page, not just LAB, so the layers also hear that the page was left. It comes
    // before paintLabLive, which uses the same clouds.
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
        labClouds.slideLayer (slot).keepOnlyWhileSliding (labPage, state.labCardReveal[(size_t) slot]);
    if (labPage)
        paintLabLive (g, state);
    paintLiveMeters (g);
}

// Children paint between paint and this: the pacer sees the whole window's paint.
void TolvaneAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    repaintPacer.paintFinished (readClock());
}

// Also called by the timer with the cache's last painted state and an empty clip, to build cloud
// layers between paints. Layout, effects and reveals therefore come from the state passed in,
// while knob values, visual levels and hover are read live.
void TolvaneAudioProcessorEditor::paintLabLive (juce::Graphics& g, const EditorPaintState& state)
{
    LabPageLive live;
    const auto areas = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal);
    live.content = areas.content;
    live.footer = areas.footer;
    live.outputMeter = outputMeterBounds;
    live.labEnabled = state.labEnabled;
    // Delays and shortens the entry: a page reveal of 0.18 gives 0, 0.54 gives 0.5 and 0.90 gives
    // 1 before smoothing.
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

    // Read after the cache has painted or prepared its still, so the picture, its position and its
    // generation number belong together.
    live.beneath = { paintCache.getPaintedStill(), state.localBounds.getPosition(), paintCache.getStillGeneration() };
    paintLabPageLive (g, live, &labClouds);
}
