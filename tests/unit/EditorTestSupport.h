// Access to the editor's members for tests, and a fixture with a pinned refresh clock.
#pragma once

#include "editor/PluginEditor.h"
#include "views/EditorViews.h"

#include "SampleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

// Static accessors that reach into an editor on a test's behalf. The references and pointers they
// return refer to the editor's own members, so they are valid only while that editor lives.
// Setters write the field and do nothing else: no handler runs and no layout follows until the
// test calls the editor's update or ticks it.
struct EditorTestAccess
{
    using Editor = TolvaneAudioProcessorEditor;

    // The three lists are counted by their size, while the global knob entries and the shadow
    // blend attachment are counted only when they are set. Two calls around an action show whether
    // attachments were added or lost.
    static size_t attachmentCount (Editor& e)
    {
        size_t count = e.sliderAttachments.size() + e.comboBoxAttachments.size() + e.buttonAttachments.size();
        for (auto& attachment : e.globalKnobAttachments)
            count += attachment != nullptr ? 1u : 0u;
        return count + (e.shadowBlendAttachment != nullptr ? 1u : 0u);
    }

    // Runs one step of the die's animation at once, so a test need not wait for its timer.
    static void rollTick (Editor::LabDiceButton& die) { die.timerCallback(); }
    // Returns the owning pointer itself, so a test can check for null, and can also close the
    // panel by resetting it.
    static std::unique_ptr<Editor::StandaloneSettingsPanel>& settingsPanel (Editor& e) { return e.standaloneSettingsPanel; }
    static juce::Component* dragHandle (Editor& e) { return e.standaloneDragHandle.get(); }
    static juce::TextButton& panelCloseButton (Editor::StandaloneSettingsPanel& p) { return p.closeButton; }
    static juce::TextButton& panelRestartButton (Editor::StandaloneSettingsPanel& p) { return p.restartTutorialButton; }
    static juce::TextButton& panelWebsiteButton (Editor::StandaloneSettingsPanel& p) { return p.websiteButton; }
    static juce::Label& panelStatus (Editor::StandaloneSettingsPanel& p) { return p.statusLabel; }
    static juce::Label& panelEngineLabel (Editor::StandaloneSettingsPanel& p) { return p.engineLabel; }
    static void setPanelRefreshing (Editor::StandaloneSettingsPanel& p, bool refreshing) { p.isRefreshing = refreshing; }
    // The panel's boxes: device type, input, output, MIDI output, input route, sample rate, buffer size.
    static std::array<Editor::SearchableComboBox*, 7> panelBoxes (Editor::StandaloneSettingsPanel& p)
    {
        return { &p.deviceTypeBox, &p.inputDeviceBox, &p.outputDeviceBox, &p.midiOutputBox, &p.inputRouteBox,
                 &p.sampleRateBox, &p.bufferSizeBox };
    }

    // Replaces the time source the refresh reads, in seconds. Whatever the function captures must
    // outlive the editor.
    static void setClock (Editor& e, std::function<double()> clock) { e.refreshClock = std::move (clock); }
    static uint64_t repaints (Editor& e) { return e.windowRepaintCount; }
    static uint64_t relayouts (Editor& e) { return e.refreshRelayoutCount; }
    // Runs one refresh synchronously and leaves the clock alone; EditorFixture::tick moves the
    // clock first and then calls this.
    static void tick (Editor& e) { e.timerCallback(); }
    static void stopRefreshTimer (Editor& e) { e.stopTimer(); }
    static void trackDialog (Editor& e, juce::DialogWindow* window) { e.trackDialog (window); }
    // Entries that have become null are left out, so the result holds the windows that exist now.
    // The pointers do not keep a window alive, so ask again after anything that may close one.
    static std::vector<juce::DialogWindow*> openDialogs (Editor& e)
    {
        std::vector<juce::DialogWindow*> windows;
        for (auto& dialog : e.openDialogs)
            if (dialog != nullptr)
                windows.push_back (dialog.getComponent());
        return windows;
    }
    static juce::int64 selectedSample (Editor& e) { return e.selectedSampleId; }
    static bool editLocked (Editor& e) { return e.generationEditLocked; }
    // Only the field changes; the page-state test calls updatePageState afterwards to make the
    // matching sequencer show.
    static void setOrbitViewMode (Editor& e, int mode) { e.orbitViewMode = mode; }
    static void setOrbitEditBank (Editor& e, TolvaneAudioProcessor::DrumBank bank) { e.orbitEditBank = bank; }
    // Sets the flag without going through triggerGalaxyDockAction, so the dock's controls do not
    // follow by themselves.
    static void setGalaxyDockOpen (Editor& e, bool open) { e.galaxyDockOpen = open; }
    static TolvaneAudioProcessor::DrumBank orbitEditBank (Editor& e) { return e.orbitEditBank; }

    static Editor::LaneBankControls& lanes (Editor& e, TolvaneAudioProcessor::DrumBank bank) { return e.laneControls (bank); }
    static juce::Slider& globalKnob (Editor& e, size_t index) { return e.globalKnobs[index]; }
    static juce::Slider& morphBlend (Editor& e) { return e.morphBlendSlider; }
    static juce::Label& laneCaption (Editor& e, size_t index) { return e.laneKnobCaptions[index]; }
    // The index must be below overlayCount. The binding ties a value label to the caption it
    // stands over, and anchorOf and overlayLabelOf return those two labels.
    static Editor::SliderValueOverlayBinding& overlay (Editor& e, size_t index) { return e.sliderValueOverlays[index]; }
    static size_t overlayCount (Editor& e) { return e.sliderValueOverlays.size(); }
    static CircularSequencerComponent& coreRings (Editor& e) { return *e.coreCircularSequencer; }
    // Any bank other than Core gives the shadow grid. Both grids are dereferenced here, so the
    // editor must already have created them.
    static StepGridSequencerComponent& grid (Editor& e, TolvaneAudioProcessor::DrumBank bank)
    {
        return bank == TolvaneAudioProcessor::DrumBank::Core ? *e.coreStepGridSequencer : *e.shadowStepGridSequencer;
    }
    static juce::TextButton& gridViewButton (Editor& e) { return e.gridViewButton; }
    static juce::TextButton& generateButton (Editor& e) { return e.generateGrooveButton; }
    static juce::TextButton& shadowButton (Editor& e) { return e.shadowToggleButton; }
    static juce::Slider& duckAmountSlider (Editor& e) { return e.duckAmountSlider; }
    static juce::Slider& rumbleKnob (Editor& e, size_t index) { return e.rumbleKnobs[index]; }
    static Editor::SearchableComboBox& labEffectBox (Editor& e, size_t slot) { return e.labSlotEffectBoxes[slot]; }
    static Editor::SearchableComboBox& generationModeBox (Editor& e) { return e.generationModeBox; }
    static Editor::SearchableComboBox& globalGrooveBox (Editor& e) { return e.globalGrooveBox; }
    static Editor::SearchableComboBox& tuneAllOctaveBox (Editor& e) { return e.tuneAllOctaveBox; }
    static juce::TextButton& loadToLaneButton (Editor& e) { return e.loadToLaneButton; }
    static juce::Label& anchorOf (Editor& e, size_t overlayIndex) { return *e.sliderValueOverlays[overlayIndex].anchorLabel; }
    static juce::Label& overlayLabelOf (Editor& e, size_t overlayIndex) { return *e.sliderValueOverlays[overlayIndex].overlayLabel; }

    // The refresh's view of the beatbox tray, Tune All, lane rows, RUMBLE step HUD, scenes and bridge.
    static void setStandaloneInput (Editor& e, StandaloneInputPort port) { e.standaloneInput = std::move (port); }
    static void setTrayOpen (Editor& e, bool open) { e.beatboxTrayOpen = open; }
    static float trayReveal (Editor& e) { return e.beatboxTrayReveal; }
    static float metronomeFlash (Editor& e) { return e.metronomeFlash; }
    static int countInShown (Editor& e) { return e.countInBeatsShown; }
    static juce::DrawableButton& beatboxRecordButton (Editor& e) { return e.beatboxRecordButton; }
    static juce::TextButton& closeButton (Editor& e) { return e.standaloneCloseButton; }
    static juce::TextButton& captureButton (Editor& e) { return e.beatboxCaptureButton; }
    static juce::TextButton& inputButton (Editor& e) { return e.beatboxInputButton; }
    static juce::TextButton& importButton (Editor& e) { return e.beatboxImportButton; }
    static juce::ComboBox& captureLengthBox (Editor& e) { return e.beatboxBarsBox; }
    static juce::Label& captureStatusLabel (Editor& e) { return e.beatboxStatusLabel; }
    static juce::TextButton& tuneAllButton (Editor& e) { return e.tuneAllButton; }
    static Editor::SearchableComboBox& tuneAllTargetBox (Editor& e) { return e.tuneAllTargetBox; }
    static juce::Label& presetDisplay (Editor& e) { return e.presetDisplay; }
    static juce::Label& scanStatusLabel (Editor& e) { return e.folderScanStatusLabel; }
    // Puts the tutorial straight into a running demo by writing its fields, without going through
    // the steps before it. The start time is given by the caller, so a test can place the demo at
    // a chosen moment.
    static void startTutorialDemo (Editor& e, int stepIndex, double startSeconds)
    {
        e.tutorialActive = e.tutorialDemoActive = true;
        e.tutorialStepIndex = stepIndex;
        e.tutorialDemoStartTime = startSeconds;
    }
    static bool tutorialActive (Editor& e) { return e.tutorialActive; }
    static bool tutorialDemoActive (Editor& e) { return e.tutorialDemoActive; }
    static int tutorialStep (Editor& e) { return e.tutorialStepIndex; }
    // Sets the id alone, so nothing that normally goes with a click on a sample happens. The tests
    // use -1 for no selection.
    static void selectSample (Editor& e, juce::int64 id) { e.selectedSampleId = id; }
    static const std::vector<Editor::SamplePoint>& visibleSamples (Editor& e) { return e.visibleSamples; }
    // Returns a pointer, so check it for null before use when the id may be unknown.
    static const Editor::SamplePoint* findKnownSample (Editor& e, juce::int64 id) { return e.findKnownSample (id); }
    static juce::TextButton& rumblePad (Editor& e) { return e.rumblePadButton; }
    // In the order previous, assign, next.
    static std::array<juce::TextButton*, 3> rumbleBrowseButtons (Editor& e)
    {
        return { &e.rumblePreviousSampleButton, &e.rumbleAssignSampleButton, &e.rumbleNextSampleButton };
    }
    // In the order previous, next, octave down, octave up; tests address the buttons by position,
    // so the order must not change.
    static std::array<juce::TextButton*, 4> bassNoteButtons (Editor& e)
    {
        return { &e.bassStepPreviousButton, &e.bassStepNextButton, &e.bassOctaveDownButton, &e.bassOctaveUpButton };
    }
    static juce::Label& bassNoteLabel (Editor& e) { return e.bassStepNoteLabel; }
    static juce::Slider& bassShiftKnob (Editor& e) { return e.bassStepShiftKnob; }
    static juce::TextButton& sceneStore (Editor& e) { return e.sceneStoreButton; }
    static juce::TextButton& sceneClear (Editor& e) { return e.sceneClearButton; }
    static juce::TextButton& sceneSlot (Editor& e, size_t i) { return e.sceneButtons[i]; }
    // Arms or disarms the clear action directly, so a test can start from the armed state without
    // the click that leads to it.
    static void armSceneClear (Editor& e, bool armed) { e.sceneClearArmed = armed; }
    static void setSpaceTargetBank (Editor& e, TolvaneAudioProcessor::DrumBank bank) { e.spaceTargetBank = bank; }
    // Reads the lane states the bridge canvas currently holds. It is a reference to the canvas's
    // own list, so copy it before a refresh to compare old with new.
    static const std::vector<Editor::CommandBridgeCanvas::LaneState>& bridgeLanes (Editor& e) { return e.commandBridgeCanvas->getLanes(); }
    static juce::Label& elevationLabel (Editor& e) { return e.elevationLabel; }
    static juce::Label& movementLabel (Editor& e, size_t i) { return e.movementLabels[i]; }
    static juce::TextButton& favouritesFilterButton (Editor& e) { return e.spaceFilterFavoritesButton; }
    static juce::TextButton& favouriteButton (Editor& e) { return e.favoriteSelectedButton; }
    static Editor::SearchableComboBox& contentOverrideBox (Editor& e) { return e.sampleContentOverrideBox; }
    static juce::TextEditor& searchField (Editor& e) { return e.sampleSearchEditor; }
    static const juce::StringArray& folderPanelFolders (Editor& e) { return e.folderListPanel->getFolders(); }

    // The ORBIT slot, song and groove rows and the Galaxy sample list, for the handler tests.
    static juce::TextButton& slotButton (Editor& e, int slot) { return e.patternSlotButtons[(size_t) slot]; }
    static juce::TextButton& appendButton (Editor& e) { return e.addPatternSlotButton; }
    static juce::TextButton& copyButton (Editor& e) { return e.copyPatternSlotButton; }
    static juce::TextButton& songBar (Editor& e, int bar) { return e.songBarButtons[(size_t) bar]; }
    static juce::TextButton& addBarButton (Editor& e) { return e.addSongBarButton; }
    static juce::TextButton& clearGrooveButton (Editor& e) { return e.clearGrooveButton; }
    static juce::TextButton& shadowAssistButton (Editor& e) { return e.shadowAssistButton; }
    static juce::TextButton& rescanButton (Editor& e) { return e.rescanButton; }
    static Editor::SearchableComboBox& styleBox (Editor& e) { return e.generationStyleBox; }
    static juce::Label& shadowBlendLabel (Editor& e) { return e.shadowBlendLabel; }
    static Editor::SampleListPanel& sampleList (Editor& e) { return *e.sampleListPanel; }
    static Editor::SpaceCanvas& galaxy (Editor& e) { return *e.spaceCanvas; }
    // The counterpart of setCopySource: together they let a test read or place the source slot of
    // a pattern copy without pressing COPY.
    static int copySource (Editor& e) { return e.patternCopySourceSlot; }
    static bool sceneStoreArmed (Editor& e) { return e.sceneStoreArmed; }
    static bool sceneClearArmed (Editor& e) { return e.sceneClearArmed; }

    // Children drawn over another child by design: the lane toggles on their pad, the bridge HUD on the
    // bridge stage, each knob's value label over its caption. Pairs of (upper, lower).
    static std::vector<std::pair<juce::Component*, juce::Component*>> designedOverlays (Editor& e)
    {
        std::vector<std::pair<juce::Component*, juce::Component*>> pairs;
        // Both banks are walked, and every pad gets three pairs: mute, solo and reroll. The casts
        // give the list elements one common type, since the controls may be of different classes.
        for (auto& bank : e.laneStrips)
            for (size_t lane = 0; lane < bank.pads.size(); ++lane)
                for (juce::Component* toggle : { (juce::Component*) &bank.muteToggles[lane], (juce::Component*) &bank.soloToggles[lane],
                                                 (juce::Component*) &bank.rerollButtons[lane] })
                    pairs.emplace_back (toggle, &bank.pads[lane]);
        pairs.emplace_back (&e.rumbleMuteToggle, &e.rumblePadButton);
        pairs.emplace_back (&e.rumbleSoloToggle, &e.rumblePadButton);

        // These controls all lie on the bridge canvas, so each is paired with that same component.
        // Each movement slider brings the label with the same index.
        std::vector<juce::Component*> hud { &e.rearToggle, &e.elevationLabel, &e.elevationSlider, &e.movementToggle };
        for (size_t i = 0; i < e.movementSliders.size(); ++i)
        {
            hud.push_back (&e.movementSliders[i]);
            hud.push_back (&e.movementLabels[i]);
        }
        for (auto* control : hud)
            pairs.emplace_back (control, e.commandBridgeCanvas.get());

        // Value and title labels are matched by index, so the two arrays must keep the same order
        // and length.
        for (size_t i = 0; i < e.globalKnobValueLabels.size(); ++i)
            pairs.emplace_back (&e.globalKnobValueLabels[i], &e.globalKnobTitleLabels[i]);
        // The ORBIT captions are built separately, because tests also need them on their own;
        // adding them here makes the list of permitted overlaps complete.
        for (const auto& pair : hudCaptionPairs (e))
            pairs.push_back (pair);
        return pairs;
    }

    // The footer's labels, which must show their whole text, and the ORBIT HUD's captions, which lie 2 px on
    // their controls by design; a knob read-out overlay counts as the caption it stands over.
    static std::vector<juce::Label*> footerLabels (Editor& e)
    {
        // Starts with the fixed labels; the loop then adds the title and value label of every
        // global knob.
        std::vector<juce::Label*> labels { &e.globalGrooveLabel, &e.panModeLabel, &e.hrtfProfileLabel, &e.duckAmountLabel,
                                           &e.duckAttackLabel, &e.duckReleaseLabel };
        for (size_t i = 0; i < e.globalKnobTitleLabels.size(); ++i)
        {
            labels.push_back (&e.globalKnobTitleLabels[i]);
            labels.push_back (&e.globalKnobValueLabels[i]);
        }
        return labels;
    }
    // Pairs each caption with the control it touches, caption first. The value read-outs are added
    // last, because they are derived from the pairs already collected.
    static std::vector<std::pair<juce::Component*, juce::Component*>> hudCaptionPairs (Editor& e)
    {
        std::vector<std::pair<juce::Component*, juce::Component*>> pairs;
        // There is one set of lane captions for all lanes of both banks, so the same caption is
        // paired with the matching control of every lane. Caption k belongs to sound knob k.
        for (auto& bank : e.laneStrips)
            for (size_t lane = 0; lane < bank.soundKnobs.size(); ++lane)
            {
                for (size_t k = 0; k < e.laneKnobCaptions.size(); ++k)
                    pairs.emplace_back (&e.laneKnobCaptions[k], &bank.soundKnobs[lane][k]);
                pairs.emplace_back (&e.laneGrooveCaption, &bank.grooveBoxes[lane]);
                pairs.emplace_back (&e.laneShiftCaption, &bank.shiftKnobs[lane]);
                pairs.emplace_back (&e.laneChanceCaption, &bank.chanceKnobs[lane]);
                pairs.emplace_back (&e.laneWhenCaption, &bank.whenBoxes[lane]);
                pairs.emplace_back (&e.laneCutCaption, &bank.cutBoxes[lane]);
            }
        for (size_t k = 0; k < e.rumbleKnobs.size(); ++k)
            pairs.emplace_back (&e.rumbleKnobLabels[k], &e.rumbleKnobs[k]);
        pairs.emplace_back (&e.bassStepShiftLabel, &e.bassStepShiftKnob);
        pairs.emplace_back (&e.rumbleModeLabel, &e.rumbleModeBox);
        pairs.emplace_back (&e.rumbleRetriggerLabel, &e.rumbleRetriggerToggle);
        // The count is fixed before read-outs are appended to the same vector. Testing against the
        // growing size would also visit the new pairs, and going by index stays valid when the
        // vector reallocates.
        const auto count = pairs.size();
        // A read-out inherits every control of the caption it covers. If it is anchored on
        // laneKnobCaptions[0], it gets one pair with soundKnobs[lane][0] for each lane in each
        // bank.
        for (auto& binding : e.sliderValueOverlays)
            for (size_t i = 0; i < count; ++i)
                if (pairs[i].first == binding.anchorLabel)
                    pairs.emplace_back (binding.overlayLabel, pairs[i].second);
        return pairs;
    }
    static void setCopySource (Editor& e, int slot) { e.patternCopySourceSlot = slot; }
    static juce::Rectangle<int> captureIndicator (Editor& e) { return e.captureIndicatorBounds; }

    // The LAB slot controls and queries.
    static void setMouse (Editor& e, juce::Point<int> position) { e.mousePositionSource = [position] { return position; }; }
    static juce::Rectangle<int> labCard (Editor& e, size_t slot) { return e.labSlotCardBounds[slot]; }
    static const LabCloudCache& labClouds (Editor& e) { return e.labClouds; }
    static const EditorPaintCache& paintCache (Editor& e) { return e.paintCache; }
    static juce::Label& labTitle (Editor& e, size_t slot) { return e.labSlotTitleLabels[slot]; }
    static juce::ShapeButton& labLock (Editor& e, size_t slot) { return *e.labSlotLockButtons[slot]; }
    static juce::TextButton& labOn (Editor& e, size_t slot) { return e.labSlotEnableButtons[slot]; }
    // which runs from 0 to 3: effect, target, routing, shape source. The array holds pointers, so
    // the returned reference is to the editor's own box and not to the local array.
    static Editor::SearchableComboBox& labBox (Editor& e, size_t slot, int which)
    {
        Editor::SearchableComboBox* boxes[] { &e.labSlotEffectBoxes[slot], &e.labSlotTargetBoxes[slot],
                                              &e.labSlotRoutingBoxes[slot], &e.labSlotShapeSourceBoxes[slot] };
        return *boxes[which];
    }
    // which runs from 0 to 2: amount, motion, mix. labCaption uses the same order, so one index
    // gives a knob and its caption.
    static juce::Slider& labKnob (Editor& e, size_t slot, int which)
    {
        juce::Slider* knobs[] { &e.labSlotAmountKnobs[slot], &e.labSlotMotionKnobs[slot], &e.labSlotMixKnobs[slot] };
        return *knobs[which];
    }
    static juce::Label& labCaption (Editor& e, size_t slot, int which)
    {
        juce::Label* labels[] { &e.labSlotAmountLabels[slot], &e.labSlotMotionLabels[slot], &e.labSlotMixLabels[slot] };
        return *labels[which];
    }
    // Asks the editor for the slot under the mouse; with setMouse a test decides the answer by
    // choosing a point, for instance inside labCard.
    static int hoveredLabSlot (Editor& e) { return e.getHoveredLabSlot(); }
    static juce::String labSummary (Editor& e, int slot) { return e.getHoveredLabSlotSummary (slot); }
    // The number of summary letters still waiting in the glyph store, so a test can tick until it
    // reaches 0 before it looks at the text.
    static size_t labSummaryLettersPending (Editor& e) { return e.labSummaryGlyphs.pending(); }
    static juce::Rectangle<int> outputMeter (Editor& e) { return e.outputMeterBounds; }

    // The tutorial overlay covers the whole window and lets clicks through.
    static juce::Component* windowOverlay (Editor& e) { return e.onboardingOverlay.get(); }
    // Needs an existing overlay, because it dereferences the pointer; windowOverlay returns the
    // same component and may return null.
    static Editor::OnboardingOverlay& onboarding (Editor& e) { return *e.onboardingOverlay; }
    static Editor::OnboardingOverlay::EmptyStateButton& emptyStateButton (Editor::OnboardingOverlay& o) { return o.emptyStateButton; }
    // Only "BACK" and "NEXT" are matched, and with exact case. Every other name gives the skip
    // button, so a misspelt name does not fail here.
    static juce::TextButton& cardButton (Editor::OnboardingOverlay& o, const juce::String& name)
    {
        return name == "BACK" ? o.backButton : name == "NEXT" ? o.nextButton : o.skipButton;
    }
    static bool tutorialWaiting (Editor& e) { return e.tutorialAwaitingLibrary; }
    static bool tutorialCompleted (Editor& e) { return e.tutorialCompleted; }
    static bool galaxyDockOpen (Editor& e) { return e.galaxyDockOpen; }
    static bool beatboxTrayOpen (Editor& e) { return e.beatboxTrayOpen; }
    static bool shadowLayerShown (Editor& e) { return e.shadowLayerShown; }
    static TolvaneAudioProcessor::DrumBank spaceTargetBank (Editor& e) { return e.spaceTargetBank; }
    static juce::TextButton& addFolderButton (Editor& e) { return e.addFolderButton; }
    // Galaxy, Bridge and Orbit are matched by name; any other page gives the LAB tab.
    static juce::TextButton& tabButton (Editor& e, Editor::Page page)
    {
        return page == Editor::GALAXY ? e.galaxyTabButton : page == Editor::BRIDGE ? e.bridgeTabButton
             : page == Editor::ORBIT  ? e.orbitTabButton  : e.labTabButton;
    }

    // The controls a page-state test names, by a short name.
    static std::map<juce::String, juce::Component*> namedControls (Editor& e)
    {
        // Fetched once, because several names below refer to the same two banks. In a name such as
        // coreLane0Vol the number is the lane, and the control is that lane's first sound knob.
        auto& core = e.laneControls (TolvaneAudioProcessor::DrumBank::Core);
        auto& shadow = e.laneControls (TolvaneAudioProcessor::DrumBank::Shadow);
        return {
            { "galaxyView", e.spaceCanvas.get() }, { "bridgeView", e.commandBridgeCanvas.get() },
            { "sampleList", e.sampleListPanel.get() }, { "folderList", e.folderListPanel.get() },
            { "search", &e.sampleSearchEditor }, { "loadToLane", &e.loadToLaneButton }, { "midiRec", &e.midiRecordToggle },
            { "mode", &e.generationModeBox }, { "style", &e.generationStyleBox }, { "morphTo", &e.generationMorphStyleBox },
            { "substyle", &e.generationSubstyleBox }, { "blend", &e.morphBlendSlider }, { "feel", &e.generationFeelBox },
            { "rhythm", &e.generationRhythmModeBox }, { "tempoDisplay", &e.tempoDisplay },
            { "topRender", &e.topBarRenderButton }, { "topSettings", &e.topBarSettingsButton },
            { "stripMidi", &e.stripMidiButton }, { "stripRender", &e.stripRenderButton }, { "stripSettings", &e.stripSettingsButton },
            { "dockV", &e.galaxyExpandButton }, { "transport", &e.standaloneTransportButton }, { "galaxyDock", &e.galaxyDockButton },
            { "rings", &e.ringsViewButton }, { "grid", &e.gridViewButton }, { "gridLength", &e.gridLengthBox },
            { "shadowButton", &e.shadowToggleButton }, { "songBar0", &e.songBarButtons[0] }, { "addBar", &e.addSongBarButton },
            { "tuneAll", &e.tuneAllButton }, { "tuneTarget", &e.tuneAllTargetBox }, { "globalGroove", &e.globalGrooveBox },
            { "pan", &e.panModeBox }, { "hrtf", &e.hrtfProfileBox }, { "panLabel", &e.panModeLabel }, { "hrtfLabel", &e.hrtfProfileLabel },
            { "diceMovement", &e.diceMovementButton }, { "kickDuck", &e.kickDuckToggle }, { "shadowBlend", &e.shadowBlendSlider },
            { "laneGrooveCaption", &e.laneGrooveCaption }, { "store", &e.sceneStoreButton }, { "shadowAssist", &e.shadowAssistButton },
            { "scene0", &e.sceneButtons[0] }, { "rumblePad", &e.rumblePadButton }, { "coreKitPrev", &core.kitPreviousButton },
            { "shadowKitPrev", &shadow.kitPreviousButton }, { "bassStepPrev", &e.bassStepPreviousButton },
            { "rumbleKnob0", &e.rumbleKnobs[0] }, { "coreRings", e.coreCircularSequencer.get() },
            { "shadowRings", e.shadowCircularSequencer.get() }, { "coreGrid", e.coreStepGridSequencer.get() },
            { "shadowGrid", e.shadowStepGridSequencer.get() }, { "corePad0", &core.pads[0] }, { "shadowPad0", &shadow.pads[0] },
            { "laneCaption0", &e.laneKnobCaptions[0] }, { "coreLane0Vol", &core.soundKnobs[0][0] },
            { "coreLane1Vol", &core.soundKnobs[1][0] }, { "shadowLane0Vol", &shadow.soundKnobs[0][0] },
            { "enableLab", &e.enableLabButton }, { "clearLab", &e.clearLabButton }, { "labSlot0Effect", &e.labSlotEffectBoxes[0] },
            { "labSlot0Shape", &e.labSlotShapeSourceBoxes[0] }, { "labSlot1Shape", &e.labSlotShapeSourceBoxes[1] },
        };
    }
};

// A processor whose user has a library and has finished the first-run tutorial, so an editor opens on its
// pages rather than on the empty-library screen or the tutorial. The folder is only listed, never scanned.
inline void giveLibraryAndFinishedTutorial (TolvaneAudioProcessor& processor)
{
    // The process id in the name keeps test programs that run at the same time from sharing a
    // path. The folder is not created here; only its path is handed over.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("meridune-editor-library-" + juce::String ((int) ::getpid()));
    // Folders a test has already set are kept; the placeholder goes in only when the list is
    // empty.
    if (processor.getSampleFolders().isEmpty())
        SampleLibraryTestAccess::setFolders (processor, juce::StringArray { folder.getFullPathName() });
    // The flag is saved apart from the processor, which is not passed in, so it reaches the
    // editors opened after this call. That is why openEditor runs this function before it builds
    // one.
    saveTutorialCompletedFlag (true);
}

// A processor and its editor, with the refresh clock pinned to a value the test steps.
class EditorFixture : public ::testing::Test
{
protected:
    // The processor already exists at this point, since it is built by its member initialiser; a
    // derived fixture can therefore prepare it before calling this SetUp.
    void SetUp() override { openEditor(); }
    void TearDown() override
    {
        // The editor refers to the processor, so it must be destroyed first.
        editor.reset();
        processor.reset();
    }

    // A returning user's editor unless the test asks for a first run.
    void openEditor()
    {
        // Read at the moment of opening. SetUp opens an editor before the test body starts, so a
        // first-run test must set the flag earlier or reopen the editor after setting it.
        if (! firstRun)
            giveLibraryAndFinishedTutorial (*processor);
        editor = std::make_unique<TolvaneAudioProcessorEditor> (*processor);
        // Installed after construction, so the constructor itself still runs on the editor's own
        // clock. The function captures the fixture, which outlives the editor because TearDown
        // closes it.
        EditorTestAccess::setClock (*editor, [this] { return clockSeconds; });
        // Records the address and reports success, so no browser opens during a test. Passing
        // false to toString leaves the query parameters out of the recorded text.
        editor->websiteLauncher = [this] (const juce::URL& url)
        {
            launchedUrls.add (url.toString (false));
            return true;
        };
    }

    // Each pass moves the clock by one sixtieth of a second before the refresh, so every refresh
    // sees a new time. For example, tick (40) covers two thirds of a second.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            clockSeconds += 1.0 / 60.0;
            EditorTestAccess::tick (*editor);
        }
    }

    // Takes the value in the parameter's own units and converts it for the host call. The
    // assertion is fatal for this helper only: with an unknown id it returns without a change, the
    // test is marked as failed, and the test body carries on.
    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Returns the value in the parameter's own units, the counterpart of setParameter. The id must
    // exist, because the result of the lookup is dereferenced directly.
    float parameterValue (const juce::String& id)
    {
        return processor->getValueTreeState().getRawParameterValue (id)->load();
    }

    // Declared before the editor on purpose of order: members are destroyed in reverse, so the
    // editor would go first even without TearDown.
    std::unique_ptr<TolvaneAudioProcessor> processor = std::make_unique<TolvaneAudioProcessor>();
    std::unique_ptr<TolvaneAudioProcessorEditor> editor;
    // Starts half a frame past a whole second. Counted in sixtieths, the clock reads 60000.5, then
    // 60001.5 after one tick, so it stays mid-frame and small rounding errors in the sum cannot
    // move it over a frame boundary.
    double clockSeconds = 1000.0 + 0.5 / 60.0;
    juce::StringArray launchedUrls;
    bool firstRun = false;
};

// A child named for a failure message: its kind, text and bounds.
inline juce::String describeComponent (juce::Component& c)
{
    // The kinds are tried in turn and the first match wins. A slider has no text of its own to
    // show, and anything unknown is given by its type name, whose spelling depends on the
    // compiler.
    juce::String text;
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        text = "button \"" + button->getButtonText() + "\"";
    else if (auto* label = dynamic_cast<juce::Label*> (&c))
        text = "label \"" + label->getText() + "\"";
    else if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        text = "combo \"" + combo->getText() + "\"";
    else if (dynamic_cast<juce::Slider*> (&c) != nullptr)
        text = "slider";
    else
        text = typeid (c).name();
    // The bounds are relative to the component's parent, unlike the area that describeChildAt
    // compares.
    return text + " at " + c.getBounds().toString();
}

// The descendants whose area in the top component is exactly the given one, for a failure message.
inline juce::String describeChildAt (juce::Component& top, juce::Rectangle<int> area)
{
    juce::String text;
    // A std::function and not a plain lambda, because it calls itself for each child. Capturing by
    // reference works since it is only used before this function returns.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Each child's area is converted into the top component's coordinates, so depth does
            // not matter. Hidden children are listed too, as visibility is not tested, and several
            // components with the same area are all named.
            if (top.getLocalArea (child, child->getLocalBounds()) == area)
                text << " " << describeComponent (*child);
            // The search goes on below a match, because a child can fill its parent exactly.
            visit (*child);
        }
    };
    visit (top);
    return text;
}

// Saves a picture of the component into the build folder and returns its file.
inline juce::File saveSnapshot (juce::Component& component, const juce::String& name)
{
    // The folder comes from a macro that the build has to define for every target using this
    // header.
    const juce::File folder (MERIDUNE_EDITOR_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // A JUCE file output stream continues at the end of an existing file, so without this the new
    // picture would be written after the old one.
    file.deleteFile();
    // Scale 1.0 gives one image pixel per component pixel, whatever the display's own scale is.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (file);
    // If the file cannot be opened nothing is written and no error is raised; the returned file
    // then does not exist, so a caller that depends on the picture must check for it.
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

// A mouse event on a component, as the framework would deliver it.
inline juce::MouseEvent syntheticMouse (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    // The same moment serves as event time and press time, so the event carries no hold duration.
    // Both positions are relative to the component, which is also given as the originator.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                             &component, now, downPosition, now, clicks, dragged);
}

// Presses a slider at its centre and moves the mouse up in steps of the given pixels; release is left
// to the caller so a test can look at the slider while it is held.
inline void beginSliderDrag (juce::Slider& slider, int steps, float pixelsPerStep)
{
    // The press and every later event share this point as the mouse-down position, so the slider
    // measures the whole drag from it.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (syntheticMouse (slider, centre, centre));
    // Each position is measured from the centre and not from the previous event: with 3 steps of 2
    // pixels the mouse is at 2, 4 and then 6 pixels above it. Up is negative y.
    for (int i = 1; i <= steps; ++i)
        slider.mouseDrag (syntheticMouse (slider, centre.translated (0.0f, -pixelsPerStep * (float) i), centre, 1, true));
}

inline void endSliderDrag (juce::Slider& slider)
{
    // The release is reported at the centre and not where the drag ended, with the dragged flag
    // set so that it does not count as a plain click. It belongs after beginSliderDrag on the same
    // slider.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseUp (syntheticMouse (slider, centre, centre, 1, true));
}
