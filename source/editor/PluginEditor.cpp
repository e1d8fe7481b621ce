#include "editor/PluginEditor.h"

#include "views/ControlImageCache.h"
#include "views/EditorViews.h"

// The editor's lifecycle: construction in its fixed order, the callbacks it installs on its child views,
// the first-run tutorial's start and destruction.

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor (TolvaneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), audioProcessor (owner)
{
    refreshClock = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    websiteLauncher = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    setOpaque (true);
    setLookAndFeel (&tolvaneLookAndFeel);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 900);

    spaceCanvas = std::make_unique<SpaceCanvas> (audioProcessor);
    commandBridgeCanvas = std::make_unique<CommandBridgeCanvas>();
    coreCircularSequencer = std::make_unique<CircularSequencerComponent> (audioProcessor, DrumBank::Core);
    shadowCircularSequencer = std::make_unique<CircularSequencerComponent> (audioProcessor, DrumBank::Shadow);
    coreStepGridSequencer = std::make_unique<StepGridSequencerComponent> (audioProcessor, DrumBank::Core);
    shadowStepGridSequencer = std::make_unique<StepGridSequencerComponent> (audioProcessor, DrumBank::Shadow);
    sampleListPanel = std::make_unique<SampleListPanel>();
    folderListPanel = std::make_unique<FolderListPanel>();
    onboardingOverlay = std::make_unique<OnboardingOverlay>();
    standaloneDragHandle = std::make_unique<StandaloneWindowDragHandle> (
        [this] (const juce::MouseEvent& event) { startStandaloneWindowDrag (event); },
        [this] (const juce::MouseEvent& event) { continueStandaloneWindowDrag (event); });
    // The strip takes clicks, not its children's, and shows the dragging hand.
    standaloneDragHandle->setInterceptsMouseClicks (true, false);
    standaloneDragHandle->setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    shadowLayerShown = audioProcessor.isShadowEnabled();

    for (juce::Component* view : { (juce::Component*) spaceCanvas.get(), (juce::Component*) commandBridgeCanvas.get(),
                                   (juce::Component*) coreCircularSequencer.get(), (juce::Component*) shadowCircularSequencer.get(),
                                   (juce::Component*) coreStepGridSequencer.get(), (juce::Component*) shadowStepGridSequencer.get(),
                                   (juce::Component*) sampleListPanel.get(), (juce::Component*) folderListPanel.get(),
                                   (juce::Component*) onboardingOverlay.get() })
        addAndMakeVisible (view);
    addChildComponent (*standaloneDragHandle);

    coreCircularSequencer->onBankFocused = [this] (DrumBank bank)
    {
        orbitEditBank = bank;
        layoutBassStep = coreCircularSequencer != nullptr ? coreCircularSequencer->getSelectedBassStep() : -1;
        resized();
        repaint();
    };
    auto focusWithoutBassStep = [this] (DrumBank bank)
    {
        orbitEditBank = bank;
        layoutBassStep = -1;
        resized();
        repaint();
    };
    shadowCircularSequencer->onBankFocused = focusWithoutBassStep;
    coreStepGridSequencer->onBankFocused = focusWithoutBassStep;
    shadowStepGridSequencer->onBankFocused = focusWithoutBassStep;

    buildControls();

    // The stand-alone title strip is the window's only one: its controls stay above the onboarding overlay,
    // which the refresh brings to the front, so the window can be closed, moved and set up on every screen.
    standaloneDragHandle->setAlwaysOnTop (true);
    for (auto* button : { &standaloneTransportButton, &galaxyDockButton, &stripMidiButton, &stripRenderButton,
                          &stripSettingsButton, &standaloneMinimiseButton, &standaloneCloseButton })
        button->setAlwaysOnTop (true);

    configureGenerationControls();
    configureGlobalMenus();
    configureCaptionsAndLabels();
    configureBridgeControls();
    configureButtonSkins();
    configureRumbleGroup();
    configureShellHandlers();
    installViewCallbacks();

    tutorialCompleted = loadTutorialCompletedFlag();
    const bool hasFolders = ! audioProcessor.getSampleFolders().isEmpty();
    tutorialActive = ! tutorialCompleted && hasFolders;
    tutorialAwaitingLibrary = ! tutorialCompleted && ! hasFolders;
    tutorialStepIndex = 0;
    if (tutorialActive)
        captureTutorialTransientState();

    installOnboardingCallbacks();

    configureLaneStrips (DrumBank::Core);
    configureLaneStrips (DrumBank::Shadow);
    configureKickDuckAndGlobalKnobs();
    configureLabSlots();
    configureShadowBlend();
    configureSliderValueOverlays();
    installControlHandlers();
    configureControlHandlers();

    lastAppliedShadowEnabled = audioProcessor.isShadowEnabled();
    lastAppliedLabEnabled = audioProcessor.isLabEnabled();
    lastAppliedPanMode = (int) audioProcessor.getPanMode();
    for (size_t slot = 0; slot < lastAppliedLabSlotEffects.size(); ++slot)
        lastAppliedLabSlotEffects[slot] = labSlotEffectBoxes[slot].getSelectedId();

    standaloneInput = makeStandaloneInputPort (*this);

    updateTabStates();
    updatePatternControls();
    updateSpaceDockButton();
    updateSpaceFilterButtons();
    syncStepGridControls();
    updatePageState();
    refreshFolderPanel();
    refreshVisibleSamples (true);
    updateOnboardingState();

    cacheControlImages (true);

    setResizable (true, true);
    setResizeLimits (1040, 680, 1600, 920);
    setSize (1120, 740);
    startTimerHz (60);
}

// Controls keep their painting between the window's repaints; the dice and the record button animate.
void TolvaneAudioProcessorEditor::cacheControlImages (bool on)
{
    setControlImageCaching (*this, on, { &beatboxRecordButton, &diceMovementButton, &diceChainButton, &standaloneTransportButton,
                                         &galaxyDockButton, &stripMidiButton, &stripRenderButton, &stripSettingsButton,
                                         &standaloneMinimiseButton, &standaloneCloseButton });
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (auto& pill : laneControls (bank).lockPills)
            if (pill != nullptr)
                setControlImageCache (*pill, on); // its mode and accent setters repaint it
}

TolvaneAudioProcessorEditor::~TolvaneAudioProcessorEditor()
{
    // A tutorial still running gives the user's Shadow switch back; the next editor must not take the
    // value the tutorial forced for the user's own.
    restoreTutorialTransientState();

    // The panel reports the device state as it goes; it must find this editor whole.
    standaloneSettingsPanel.reset();
    setLookAndFeel (nullptr);
    stopTimer();

    // Nothing this editor opened may outlive it: the dialogs refer to the processor, and a drag cut short
    // by the window closing still ends its undo step.
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();
    openDialogs.clear();

    endOpenGestureTransactions();
}

void TolvaneAudioProcessorEditor::endOpenGestureTransactions()
{
    while (openGestureTransactions > 0)
    {
        --openGestureTransactions;
        audioProcessor.endUndoTransaction();
    }
}

// A size outside the limits, from a host or a direct setSize, is brought back within them.
bool TolvaneAudioProcessorEditor::keepWithinSizeLimits()
{
    auto* limits = getConstrainer();
    if (limits == nullptr)
        return false;

    const int width = juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), getWidth());
    const int height = juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), getHeight());
    if (width == getWidth() && height == getHeight())
        return false;

    setSize (width, height);
    return true;
}

void TolvaneAudioProcessorEditor::visibilityChanged()
{
    resized();
}

void TolvaneAudioProcessorEditor::parentHierarchyChanged()
{
    adoptStandaloneWindowTitleStrip();
    resized();
}

void TolvaneAudioProcessorEditor::installViewCallbacks()
{
    spaceCanvas->onSampleChosen = [this] (juce::int64 id, bool doubleClick) { handleSpaceSelection (id, doubleClick); };
    sampleListPanel->onSampleChosen = [this] (juce::int64 id, bool doubleClick) { handleSpaceSelection (id, doubleClick); };
    folderListPanel->onRemoveFolder = [this] (const juce::String& path)
    {
        audioProcessor.removeSampleFolder (path);
        refreshFolderPanel();
        refreshVisibleSamples (true);
        updateOnboardingState();
    };

    installBridgeCallbacks();

    // The views' clock-driven repaints wait, as the window's own do, after a slow paint.
    const auto frameDue = [this] { return repaintPacer.readyForNextFrame (readClock()); };
    spaceCanvas->isFrameDue = frameDue;
    for (auto* rings : { coreCircularSequencer.get(), shadowCircularSequencer.get() })
        rings->isFrameDue = frameDue;
    for (auto* grid : { coreStepGridSequencer.get(), shadowStepGridSequencer.get() })
        grid->isFrameDue = frameDue;
}

// A press selects a lane (a double click auditions it); a drag places it and is one undo step, counted
// among the open gestures so that a window closed mid-drag still ends it.
void TolvaneAudioProcessorEditor::installBridgeCallbacks()
{
    commandBridgeCanvas->onLaneSelected = [this] (DrumBank bank, int lane, bool doubleClick)
    {
        if (! tolvane::isValidLane (lane))
            return;
        spaceTargetBank = bank;
        audioProcessor.setSelectedLane (bank, lane);
        if (doubleClick)
            audioProcessor.auditionLane (bank, lane, 0.95f);
        updateCommandBridgeState();
        updatePageState();
        repaint();
    };
    commandBridgeCanvas->onLaneDragStarted = [this] (DrumBank, int)
    {
        ++openGestureTransactions;
        audioProcessor.beginUndoTransaction();
    };
    commandBridgeCanvas->onLaneDragEnded = [this] (DrumBank, int)
    {
        if (openGestureTransactions > 0)
        {
            --openGestureTransactions;
            audioProcessor.endUndoTransaction();
        }
    };
    commandBridgeCanvas->onLaneMoved = [this] (DrumBank bank, int lane, float pan, float depth, bool rear)
    {
        if (! tolvane::isValidLane (lane))
            return;
        spaceTargetBank = bank;
        audioProcessor.setSelectedLane (bank, lane);
        audioProcessor.setLanePanValue (bank, lane, pan);
        audioProcessor.setLaneDepthValue (bank, lane, depth);
        if (audioProcessor.getPanMode() == TolvaneAudioProcessor::PanMode::Binaural)
            audioProcessor.setLaneRearHemisphere (bank, lane, rear);
        updateCommandBridgeState();
    };
}

// The handlers and construction settings of the BRIDGE, RUMBLE, LAB, beatbox tray and preset controls.
void TolvaneAudioProcessorEditor::configureControlHandlers()
{
    configureBridgeHandlers();
    configureRumbleHandlers();
    configureLabHandlers();
    configureBeatboxTrayHandlers();
    configurePresetDisplay();
}

// A click on a star auditions it on the galaxy's target lane; a double click loads it there.
void TolvaneAudioProcessorEditor::handleSpaceSelection (juce::int64 id, bool doubleClick)
{
    const bool assign = doubleClick && ! audioProcessor.isGrooveGenerationPending();
    const auto bank = shadowLayerShown && spaceTargetBank == DrumBank::Shadow ? DrumBank::Shadow : DrumBank::Core;
    const int lane = audioProcessor.getSelectedLane (bank);

    if (spaceCanvas != nullptr)
    {
        if (id == -1)
            spaceCanvas->resumeMotionForPresentation();
        else
            spaceCanvas->freezeMotionForNavigation();
    }

    selectedSampleId = id;
    if (id != -1)
    {
        if (assign)
        {
            audioProcessor.beginUndoTransaction();
            audioProcessor.assignSampleToLane (bank, id, lane);
            audioProcessor.endUndoTransaction();
        }
        else
        {
            audioProcessor.auditionSample (id, bank, lane, 0.95f);
        }
    }
    refreshVisibleSamples (true);
}

double TolvaneAudioProcessorEditor::readClock() const
{
    return refreshClock != nullptr ? refreshClock() : juce::Time::getMillisecondCounterHiRes() * 0.001;
}
