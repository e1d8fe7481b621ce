#pragma once

#include "core/PluginProcessor.h"
#include "editor/EditorDrawing.h"
#include "editor/FramePainting.h"
#include "editor/LabCloudLayers.h"
#include "editor/LabPagePainting.h"
#include "editor/RefreshTypes.h"
#include "views/CircularSequencerComponent.h"
#include "views/StepGridSequencerComponent.h"
#include "views/EditorPalette.h"
#include "views/MeriduneImages.h"
#include "views/TolvaneLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace juce
{
class StandaloneFilterWindow;
}

// Opens an undo transaction for its lifetime.
struct ScopedUndoTransaction
{
    explicit ScopedUndoTransaction (TolvaneAudioProcessor& p) : processor (p) { processor.beginUndoTransaction(); }
    ~ScopedUndoTransaction() { processor.endUndoTransaction(); }
    ScopedUndoTransaction (const ScopedUndoTransaction&) = delete;
    ScopedUndoTransaction& operator= (const ScopedUndoTransaction&) = delete;

    TolvaneAudioProcessor& processor;
};

// The instrument's window. It holds a reference to the processor, owns every child view, control and
// parameter attachment, and never owns engine state. Its member functions are split by concern:
// PluginEditor.cpp (lifecycle), EditorControls.cpp (control kit and attachments), ChoiceDescriptions.cpp
// (item tooltips and value formatters), EditorPages.cpp (pages and page state), EditorRefresh.cpp (the
// 60 Hz refresh and the generation edit lock), EditorShell.cpp (dialogs, settings menu, stand-alone shell).
class TolvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer
{
public:
    using DrumBank = TolvaneAudioProcessor::DrumBank;
    using SamplePoint = TolvaneAudioProcessor::SamplePoint;
    using SpaceViewFilter = TolvaneAudioProcessor::SpaceViewFilter;

    enum Page : int { GALAXY = 0, BRIDGE = 1, ORBIT = 2, LAB = 3 };

    //============================================================================== nested views (held as owned pointers)
    class SpaceCanvas;
    class CommandBridgeCanvas;
    class SampleListPanel;
    class FolderListPanel;
    class OnboardingOverlay;
    class StandaloneSettingsPanel;
    class StandaloneWindowDragHandle;

    //============================================================================== small custom controls
    // A combo box whose popup is a call-out with a search field over the filtered items; every row of the
    // list carries a tooltip (SearchableComboBox.cpp).
    class SearchableComboBox : public juce::ComboBox
    {
    public:
        using ItemTooltipProvider = std::function<juce::String (int itemId, const juce::String& itemText)>;
        class PopupContent;

        SearchableComboBox();
        ~SearchableComboBox() override;

        void setItemTooltipProvider (ItemTooltipProvider provider) { itemTooltipProvider = std::move (provider); }
        bool hasItemTooltipProvider() const noexcept { return itemTooltipProvider != nullptr; }
        juce::String getItemTooltipForEntry (int itemId, const juce::String& itemText) const;

        void showPopup() override;
        void hideSearchPopup();
        juce::CallOutBox* getSearchPopup() const noexcept { return searchPopup.getComponent(); }

    private:
        ItemTooltipProvider itemTooltipProvider;
        juce::Component::SafePointer<juce::CallOutBox> searchPopup;
    };

    // Two-half lock pill: PAT (left, pattern lock) and SND (right, sound lock) (SmallCustomControls.cpp).
    class LaneLockPill : public juce::Component,
                         public juce::SettableTooltipClient
    {
    public:
        std::function<void (bool patternHalf)> onLockHalfClicked;

        void setMode (TolvaneAudioProcessor::LaneLockMode newMode);
        TolvaneAudioProcessor::LaneLockMode getMode() const noexcept { return lockMode; }
        void setAccentColour (juce::Colour colour);
        juce::Colour getAccentColour() const noexcept { return accentColour; }
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        TolvaneAudioProcessor::LaneLockMode lockMode = TolvaneAudioProcessor::LaneLockMode::Off;
        juce::Colour accentColour { 0xff99a6c8u };
    };

    // A push button drawn as a die beside its caption; the die rolls for about a second when its action fires.
    class LabDiceButton : public juce::Button,
                          private juce::Timer
    {
    public:
        explicit LabDiceButton (const juce::String& name) : juce::Button (name), caption (name) { setButtonText (name); }
        ~LabDiceButton() override { stopTimer(); }

        void startRollAnimation();
        int getDisplayedFace() const noexcept { return displayedFace; }
        int getRollStep() const noexcept { return rollStep; }
        bool isRolling() const { return isTimerRunning(); }
        int getCurrentRollIntervalMs() const { return getTimerInterval(); }

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        friend struct EditorTestAccess;
        void timerCallback() override;
        void advanceDisplayedFace();

        juce::String caption;
        int displayedFace = 1;
        int rollStep = 0;
    };

    // A top-bar label that fits its text into two lines and reports a click that was not a drag.
    class TopBarDisplayLabel : public juce::Label
    {
    public:
        TopBarDisplayLabel() : juce::Label (juce::String(), juce::String()) {}

        std::function<void()> onClick;
        void mouseUp (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;
    };

    // One knob read-out that fades in over its caption while the knob is dragged.
    struct SliderValueOverlayBinding
    {
        std::function<juce::Slider*()> getSlider;
        juce::Label* anchorLabel = nullptr;
        juce::Label* overlayLabel = nullptr;
        std::function<juce::String (double)> formatValue;
        float reveal = 0.0f;
    };

    // The controls of one bank's lane rows (GALAXY and BRIDGE) and lane strips (ORBIT).
    struct LaneBankControls
    {
        std::array<juce::TextButton, tolvane::numLanes> pads;
        std::array<std::unique_ptr<LaneLockPill>, tolvane::numLanes> lockPills;
        std::array<juce::TextButton, tolvane::numLanes> previousSampleButtons, assignSampleButtons,
            nextSampleButtons, rerollButtons;
        juce::TextButton kitPreviousButton { "< ALL" }, kitNextButton { "ALL >" };
        std::array<juce::ToggleButton, tolvane::numLanes> muteToggles, soloToggles;
        // VOL, PAN, TUNE, DECAY, TONE per lane
        std::array<std::array<juce::Slider, 5>, tolvane::numLanes> soundKnobs;
        std::array<SearchableComboBox, tolvane::numLanes> grooveBoxes, whenBoxes, cutBoxes;
        std::array<juce::Slider, tolvane::numLanes> shiftKnobs, chanceKnobs;
    };

    //============================================================================== lifecycle
    explicit TolvaneAudioProcessorEditor (TolvaneAudioProcessor& owner);
    ~TolvaneAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void captureTutorialTransientState();
    void cacheControlImages (bool on);

    //============================================================================== pages (page model and page state)
    void selectPage (Page page);
    void startPageEntryAnimation (Page page);
    double getPageEntryDurationSeconds (Page page) const;
    float getPageEntryReveal (Page page) const;
    float getLabSlotPageEntryReveal (int slot) const;
    void applyPageEntryState();
    void updateTabStates();
    void updatePageTabSelectorTargets (bool snap);
    void triggerGalaxyDockAction();
    void updatePageState();
    void updateSpaceDockButton();
    void updateSpaceFilterButtons();
    void syncStepGridControls();
    bool isStandaloneShellVisible() const;
    bool isVisibleEditBassHud() const;
    int getVisibleEditBassStep() const;
    int getVisibleEditBassPatternSlot() const;
    Page getCurrentPage() const noexcept { return currentPage; }

    //============================================================================== refresh
    void updateGenerationEditLock (bool generating);
    void updateStandaloneTransportButton();
    void updateSliderValueOverlays();
    void updatePatternControls();
    void updatePatternSlotVisibility();
    void updateSampleContentOverrideControl();
    void refreshVisibleSamples (bool force);
    void refreshFolderPanel();
    void updateCommandBridgeState();
    void updateBridgeSpatialControls();
    void updateBridgeMovementControls();
    const SamplePoint* findKnownSample (juce::int64 id) const;
    std::pair<float, float> getBridgeStereoValues (juce::int64 sampleId);
    int getEnabledPatternSlotCount() const;
    bool shouldShowPatternCopyButton() const;
    int getNextPatternSlotToEnable() const;
    int getVisiblePatternSlotCount() const;

    //============================================================================== LAB slots (LabSlotRefresh.cpp)
    void updateLabSlotControls (int slot);
    bool isLabSlotActive (int slot) const;
    int getHoveredLabSlot() const;
    juce::String getHoveredLabSlotSummary (int slot) const;

    //============================================================================== first-run tutorial (Tutorial.cpp, TutorialLayout.cpp)
    void updateOnboardingState();
    void updateOnboardingLayout();
    void restartTutorial();
    void dismissTutorial (bool markCompleted);
    void advanceTutorial();
    void retreatTutorial();
    void restoreTutorialTransientState();
    void updateTutorialDemoAudition();

    //============================================================================== sample folder intake (LibraryIntake.cpp)
    // The existing folders among dragged or chosen paths, full paths in order, each once.
    static juce::StringArray normalizedDirectoryPathsFromDrag (const juce::StringArray& paths);
    bool addSampleFoldersFromPaths (const juce::StringArray& paths);
    // The "Add Sample Folder" chooser of "ADD FOLDER" and "ADD DRUM LIBRARY".
    void openSampleFolderChooser();
    // Stands in for the platform's folder chooser when set (tests); given the function that takes the folder.
    std::function<void (std::function<void (const juce::File&)> folderChosen)> sampleFolderChooserLauncher;

    //============================================================================== dialogs, menu and stand-alone shell
    void openRenderDialog();
    void openMidiDialog();
    void showPluginSettingsMenu();
    void handlePluginSettingsMenuResult (int result);
    static juce::URL getMakerWebsiteUrl();
    static juce::String getMakerWebsiteHostName();
    juce::StandaloneFilterWindow* findStandaloneWindow() const;
    void adoptStandaloneWindowTitleStrip();
    juce::String getStandaloneInputDeviceName() const;
    void setStandaloneSettingsVisible (bool visible);
    void toggleStandaloneSettingsPanel();
    void showBeatboxInputSelector();
    void startStandaloneWindowDrag (const juce::MouseEvent& event);
    void continueStandaloneWindowDrag (const juce::MouseEvent& event);

    // Opens the maker's web site; tests replace it so no browser starts.
    std::function<bool (const juce::URL&)> websiteLauncher;

    //============================================================================== BRIDGE, RUMBLE, LAB, beatbox tray and preset handlers
    // (BridgeControlHandlers.cpp, RumbleControlHandlers.cpp, LabControlHandlers.cpp, BeatboxTrayHandlers.cpp, PresetMenu.cpp)
    void shiftVisibleBassStepNote (int semitones);
    void showPresetMenu();
    void showSavePresetDialog();
    // Stand in for the platform when set (tests): the import chooser's launch, the preset menu, the preset
    // alerts and the folder reveal.
    std::function<void (juce::FileChooser& chooser, std::function<void (const juce::File&)> chosen)> beatboxImportChooserLauncher;
    std::function<void (const juce::PopupMenu& menu, std::function<void (int)> chosen)> presetMenuLauncher;
    std::function<void (const juce::String& title, const juce::String& message)> presetAlertLauncher;
    std::function<void (const juce::File& folder)> presetFolderRevealer;

    //============================================================================== control kit
    void configureChoice (juce::ComboBox& box);
    void configureKnob (juce::Slider& slider, const juce::String& title);
    void configureMiniSlider (juce::Slider& slider);
    void configureUndoableSlider (juce::Slider& slider);
    void configureButton (juce::Button& button, juce::Colour colour);
    void configureSliderDefaultFromParameter (juce::Slider& slider, const juce::String& parameterId);
    void addSliderValueOverlay (std::function<juce::Slider*()> getSlider, juce::Label& anchor,
                                std::function<juce::String (double)> formatValue);

    void handleSpaceSelection (juce::int64 id, bool doubleClick);

private:
    friend struct EditorTestAccess;
    friend struct EditorHandlerTestAccess;

    void configureControlHandlers();
    void configureBridgeHandlers();
    void configureRumbleHandlers();
    void configureLabHandlers();
    void configureBeatboxTrayHandlers();
    void configurePresetDisplay();
    void openBeatboxImportChooser();
    void handlePresetMenuResult (int result, const juce::StringArray& names);
    void savePresetAskingToReplace (const juce::String& name);
    void writePreset (const juce::String& name);
    void showPresetAlert (const juce::String& title, const juce::String& message);
    void runPresetDialog (std::unique_ptr<juce::AlertWindow> dialog, std::function<void (int result, juce::AlertWindow&)> answered);
    juce::Component::SafePointer<juce::AlertWindow> presetDialog;

    void buildControls();
    void configureGenerationControls();
    void configureGlobalMenus();
    void configureCaptionsAndLabels();
    void configureBridgeControls();
    void configureButtonSkins();
    void configureShellHandlers();
    void configureRumbleGroup();
    void configureLaneStrips (DrumBank bank);
    void configureKickDuckAndGlobalKnobs();
    void configureLabSlots();
    void configureShadowBlend();
    void configureSliderValueOverlays();
    void installViewCallbacks();
    void installOnboardingCallbacks();
    void installBridgeCallbacks();

    //============================================================================== control handlers (OrbitControlHandlers.cpp,
    // GalaxyControlHandlers.cpp, LaneStripHandlers.cpp)
    void installControlHandlers();
    void installOrbitHandlers();
    void installGalaxyHandlers();
    void installLaneStripHandlers (DrumBank bank);
    void handleGrooveSlotClick (int slot);
    void handleAppendGrooveSlot();
    void handleSceneClick (int scene);
    void handleSceneArmToggle (bool storeToggle);
    void handleKitSwap (DrumBank bank, int direction);
    void handleLaneSampleChange (DrumBank bank, int lane, int direction);
    void handleLaneReroll (DrumBank bank, int lane);
    // While a groove generation is pending, nothing that edits patterns, sounds or the library acts.
    bool generationHoldsEdits() const { return audioProcessor.isGrooveGenerationPending(); }
    // Runs an edit as one undo step; an edit that changes nothing leaves none.
    template <typename Edit>
    auto asUndoTransaction (Edit&& edit)
    {
        const ScopedUndoTransaction transaction (audioProcessor);
        return edit();
    }
    void attachSlider (juce::Slider& slider, const juce::String& parameterId);
    void attachComboBox (SearchableComboBox& box, const juce::String& parameterId);
    void configureAttachedChoice (SearchableComboBox& box, const juce::StringArray& choices,
                                  juce::String (*description) (int), const juce::String& tooltip,
                                  const juce::String& parameterId);
    void attachButton (juce::Button& button, const juce::String& parameterId);
    void endOpenGestureTransactions();
    void trackDialog (juce::DialogWindow* window);
    void launchDialog (const juce::String& title, std::unique_ptr<juce::Component> content);
    void relayout();
    bool keepWithinSizeLimits();
    // The ORBIT and LAB bodies, the footer and the overlay stacking of the layout (PageLayoutApply.cpp).
    void layoutOrbitPage (juce::Rectangle<int> pageContentArea);
    void layoutLabPage (juce::Rectangle<int> pageContentArea);
    void layoutFooter (juce::Rectangle<int> footerArea);
    std::array<int, 6> globalKnobCellNeeds();
    void restoreOverlayStacking();
    // What the window paints beneath its children besides the still picture (EditorPainting.cpp).
    OrbitPaintInput makeOrbitPaintInput (juce::Rectangle<int> content) const;
    void paintLabLive (juce::Graphics& g, const EditorPaintState& state);
    void paintLiveMeters (juce::Graphics& g);
    void applyChangedProcessorViewState();
    LaneBankControls& laneControls (DrumBank bank) noexcept { return laneStrips[(size_t) tolvane::bankIndex (bank)]; }
    juce::Slider* getVisibleLaneKnob (int knobIndex);
    double readClock() const;
    juce::Point<int> readMousePosition() const;
    void holdTutorialStepState();
    void showPageDirectly (Page page);

    // The steps of one refresh tick, in the order timerCallback runs them.
    void refreshBeatboxTranscription (RefreshTick& t);
    void refreshBeatboxCapture (RefreshTick& t);
    void refreshStandaloneInput (RefreshTick& t);
    void refreshOrbitFocus (RefreshTick& t);
    void refreshGenerationControls (const RefreshTick& t);
    void refreshBeatboxTrayControls (const RefreshTick& t);
    void refreshBeatboxTrayTexts (const RefreshTick& t);
    void refreshTuneAllAndMeters (const RefreshTick& t);
    void refreshLibraryScan (RefreshTick& t);
    void refreshTutorialDemo (const RefreshTick& t);
    void refreshLaneRows (const RefreshTick& t);
    void refreshBassStepHud (const RefreshTick& t);
    void refreshScenes();
    void hashVisualState (const RefreshTick& t);
    void writeColour (juce::Component& component, int colourId, juce::Colour colour);

    //============================================================================== 1-3 processor, look-and-feel, tooltips
    TolvaneAudioProcessor& audioProcessor;
    // First among the editor's own members, so the wordmark decodes while the rest is built.
    MeriduneWordmarkPrefetch wordmarkPrefetch;
    TolvaneLookAndFeel tolvaneLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    //============================================================================== 4 page state
    Page currentPage = GALAXY;
    juce::Rectangle<float> tabSelectorTrack;
    float tabSelectorX = 0.0f, tabSelectorWidth = 0.0f, tabSelectorTargetX = 0.0f, tabSelectorTargetWidth = 0.0f;
    bool tabSelectorReady = false;
    float pageEntryProgress = 1.0f;
    bool pageEntryAnimating = false;
    double pageEntryStartSeconds = 0.0;

    //============================================================================== 5 child views
    std::unique_ptr<SpaceCanvas> spaceCanvas;
    std::unique_ptr<CommandBridgeCanvas> commandBridgeCanvas;
    std::unique_ptr<CircularSequencerComponent> coreCircularSequencer, shadowCircularSequencer;
    std::unique_ptr<StepGridSequencerComponent> coreStepGridSequencer, shadowStepGridSequencer;
    std::unique_ptr<SampleListPanel> sampleListPanel;
    std::unique_ptr<FolderListPanel> folderListPanel;
    std::unique_ptr<OnboardingOverlay> onboardingOverlay;

    //============================================================================== 6-20 buttons
    juce::TextButton galaxyTabButton { "GALAXY" }, bridgeTabButton { "BRIDGE" }, orbitTabButton { "ORBIT" },
        labTabButton { "LAB" };
    juce::TextButton ringsViewButton { "RINGS" }, gridViewButton { "GRID" };
    juce::TextButton shadowToggleButton { "SHADOW OFF" };
    std::array<juce::TextButton, tolvane::numPatternSlots> patternSlotButtons;
    juce::TextButton addPatternSlotButton { "+" }, copyPatternSlotButton { "COPY" };
    juce::TextButton undoButton { "<" }, redoButton { ">" };
    juce::TextButton generateGrooveButton { "GENERATE GROOVE" }, mutateButton { "MUTATE" };
    juce::TextButton topBarRenderButton { "RENDER" }, topBarSettingsButton { "SETTINGS" };
    juce::TextButton clearGrooveButton { "CLEAR" };
    juce::DrawableButton beatboxRecordButton { "Beatbox Record", juce::DrawableButton::ImageFitted };
    juce::TextButton beatboxCaptureButton { "RECORD" };
    juce::TextButton beatboxInputButton { "INPUT" };
    juce::TextButton beatboxImportButton { "LOAD" };
    juce::TextButton standaloneTransportButton { "STOP" }, galaxyDockButton { "GALAXY DOCK" },
        stripMidiButton { "MIDI" }, stripRenderButton { "RENDER" }, stripSettingsButton { "SETTINGS" },
        standaloneMinimiseButton { "-" }, standaloneCloseButton { "X" };
    juce::TextButton addFolderButton { "ADD FOLDER" }, rescanButton { "RESCAN" }, loadToLaneButton { "LOAD TO LANE" },
        favoriteSelectedButton { "FAVORITE SELECTED" };
    SearchableComboBox sampleContentOverrideBox;
    juce::TextButton spaceFilterAllButton { "ALL" }, spaceFilterFavoritesButton { "FAVORITES" },
        spaceFilterHistoryButton { "HISTORY" }, galaxyExpandButton { "V" };
    std::array<juce::TextButton, tolvane::numSongBars> songBarButtons;
    juce::TextButton addSongBarButton { "+" };
    juce::TextEditor sampleSearchEditor;

    //============================================================================== 21-29 menus, toggles, captions, displays
    SearchableComboBox generationModeBox, generationStyleBox, generationMorphStyleBox, generationSubstyleBox,
        generationFeelBox, generationRhythmModeBox;
    SearchableComboBox gridLengthBox;
    SearchableComboBox globalGrooveBox, panModeBox, hrtfProfileBox;
    juce::ToggleButton fullArrangementToggle, midiRecordToggle { "MIDI REC" };
    SearchableComboBox tuneAllTargetBox, tuneAllOctaveBox;
    SearchableComboBox beatboxBarsBox;
    juce::Label generationModeLabel, generationStyleLabel, generationMorphStyleLabel, generationBlendLabel,
        generationFeelLabel, generationRhythmLabel, fullArrangementLabel;
    TopBarDisplayLabel tempoDisplay, presetDisplay;
    juce::Label beatboxStatusLabel, beatboxDetailLabel, folderScanStatusLabel;

    //============================================================================== 30-39 captions, bridge, Tune All, scenes, RUMBLE step HUD, duck, Lab
    juce::Label laneGrooveCaption, laneShiftCaption, laneChanceCaption, laneWhenCaption, laneCutCaption,
        globalGrooveLabel, panModeLabel, hrtfProfileLabel, shadowBlendLabel;
    juce::ToggleButton rearToggle { "REAR" };
    juce::Slider elevationSlider;
    juce::Label elevationLabel;
    juce::ToggleButton movementToggle { "MOVEMENT" };
    LabDiceButton diceMovementButton { "DICE MOVEMENT" };
    std::array<juce::Slider, 5> movementSliders;
    std::array<juce::Label, 5> movementLabels;
    juce::TextButton tuneAllButton { "TUNE ALL" };
    juce::TextButton sceneStoreButton { "STORE" }, sceneClearButton { "CLEAR" };
    std::array<juce::TextButton, 4> sceneButtons;
    juce::TextButton shadowAssistButton { "SHADOW ASSIST" };
    juce::TextButton bassStepPreviousButton { "<" }, bassStepNextButton { ">" }, bassOctaveDownButton { "-8va" },
        bassOctaveUpButton { "+8va" };
    juce::Label bassStepNoteLabel, bassStepReadoutLabel;
    juce::ToggleButton kickDuckToggle { "KICK DUCK" };
    juce::TextButton duckAutoButton { "AUTO" };
    juce::TextButton enableLabButton { "ENABLE LAB" };
    LabDiceButton diceChainButton { "DICE CHAIN" };
    juce::TextButton clearLabButton { "CLEAR LAB" };
    juce::Slider morphBlendSlider, duckAmountSlider, duckAttackSlider, duckReleaseSlider;
    juce::Label duckAmountLabel, duckAttackLabel, duckReleaseLabel;
    std::array<juce::Label, tolvane::numLabSlots> labSlotTitleLabels;
    std::array<std::unique_ptr<juce::ShapeButton>, tolvane::numLabSlots> labSlotLockButtons;
    std::array<juce::TextButton, tolvane::numLabSlots> labSlotEnableButtons;
    std::array<SearchableComboBox, tolvane::numLabSlots> labSlotEffectBoxes, labSlotTargetBoxes, labSlotRoutingBoxes,
        labSlotShapeSourceBoxes;
    std::array<juce::Slider, tolvane::numLabSlots> labSlotAmountKnobs, labSlotMotionKnobs, labSlotMixKnobs;
    std::array<juce::Label, tolvane::numLabSlots> labSlotAmountLabels, labSlotMotionLabels, labSlotMixLabels;

    //============================================================================== 40 scan progress
    double scanProgressValue = 0.0;
    juce::ProgressBar scanProgressBar { scanProgressValue };

    //============================================================================== 41-45 lane strips, RUMBLE
    std::array<LaneBankControls, tolvane::numBanks> laneStrips;
    juce::TextButton rumblePadButton { "RUMBLE" };
    std::unique_ptr<LaneLockPill> rumbleLockPill;
    juce::TextButton rumblePreviousSampleButton { "<" }, rumbleAssignSampleButton { "+" }, rumbleNextSampleButton { ">" };
    juce::ToggleButton rumbleMuteToggle { "M" }, rumbleSoloToggle { "S" };
    std::array<juce::Label, 10> rumbleKnobLabels;
    std::array<juce::Slider, 10> rumbleKnobs;
    juce::Slider bassStepShiftKnob;
    juce::Label bassStepShiftLabel;
    SearchableComboBox rumbleModeBox;
    juce::Label rumbleModeLabel;
    juce::ToggleButton rumbleRetriggerToggle { "CLEAN" };
    juce::Label rumbleRetriggerLabel;
    std::array<juce::Label, 5> laneKnobCaptions;

    //============================================================================== 46 attachments (declared after the controls they bind)
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    //============================================================================== 47-50 global knobs, half tempo, overlays, Shadow blend
    std::array<juce::Slider, 6> globalKnobs;
    std::array<juce::Label, 6> globalKnobTitleLabels, globalKnobValueLabels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> globalKnobAttachments;
    juce::TextButton halfTempoButton { "1/2" };
    std::array<float, 6> globalKnobValueReveal {};
    std::vector<std::unique_ptr<juce::Label>> sliderValueOverlayLabels;
    std::vector<SliderValueOverlayBinding> sliderValueOverlays;
    juce::Slider shadowBlendSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> shadowBlendAttachment;

    //============================================================================== 51-56 editor state
    std::vector<SamplePoint> visibleSamples;
    uint64_t lastShownLibraryRevision = 0;
    juce::int64 selectedSampleId = -1;
    juce::String lastSearchText, lastFolderListText;
    bool visibleSamplesShownOnce = false;
    // Stereo bias and width per sample id for the bridge records, kept until the library revision moves.
    std::vector<std::pair<juce::int64, std::pair<float, float>>> bridgeStereoCache;
    uint64_t bridgeStereoRevision = 0;

    int layoutSelectedLane = -1, layoutBassStep = -1;
    bool layoutBassHudShown = false;

    DrumBank spaceTargetBank = DrumBank::Core, orbitEditBank = DrumBank::Core;

    bool generationEditLocked = false, bridgeControlSyncGuard = false, syncingBassStepHud = false,
         contentOverrideSyncGuard = false, galaxyDockOpen = false, shadowLayerShown = false, beatboxTrayOpen = false;

    int orbitViewMode = 0, stepGridVisibleStepCount = 16;
    StepGridSequencerComponent::StepRate stepGridRate = StepGridSequencerComponent::StepRate::Sixteenth;

    bool tutorialActive = false, tutorialAwaitingLibrary = false, tutorialCompleted = false,
         tutorialStateCaptured = false, tutorialShadowWasEnabled = false, tutorialDemoActive = false,
         sceneStoreArmed = false, sceneClearArmed = false;
    int patternCopySourceSlot = -1, tutorialStepIndex = 0;
    juce::int64 tutorialDemoAuditionKey = -1; // cycle x 10 + window of step 1's last demo audition
    double tutorialDemoStartTime = 0.0;

    //============================================================================== 57 refresh state
    float beatboxTrayReveal = 0.0f, fullArrangementReveal = 0.0f, inputPeakLevel = 0.0f, inputRmsLevel = 0.0f,
          metronomeFlash = 0.0f, duckMeterLevel = 0.0f, outputPeakLevel = 0.0f, outputRmsLevel = 0.0f,
          outputClipHold = 0.0f;
    uint32_t lastMetronomePulseSerial = 0;
    int countInBeatsShown = 0;
    // The stand-alone input the tray switches on, and whether this opening of the tray has tried it.
    StandaloneInputPort standaloneInput;
    bool standaloneInputEnableTried = false, standaloneInputCaptureSeen = false;
    uint64_t lastVisualStateHash = 0;
    // Paces every clock-driven repaint of the window and its views.
    RepaintPacer repaintPacer;

    // The processor state the page state and layout were last built for; a change made behind the
    // editor's back (undo, automation, a state restore) rebuilds both once.
    bool lastAppliedShadowEnabled = false, lastAppliedLabEnabled = false;
    int lastAppliedPanMode = 0;
    std::array<int, tolvane::numLabSlots> lastAppliedLabSlotEffects {};
    int lastSelectedCoreLane = 0, lastSelectedShadowLane = 0, lastShownBassStep = -1;
    uint64_t windowRepaintCount = 0, refreshRelayoutCount = 0;
    // The colours the refresh last wrote into the controls it owns, by component and colour id.
    std::unordered_map<RefreshColourSlot, uint32_t, RefreshColourSlot::Hash> writtenColours;
    std::function<double()> refreshClock;
    std::function<juce::Point<int>()> mousePositionSource; // tests place the mouse; empty: the real one

    //============================================================================== 58 layout areas
    std::array<juce::Rectangle<int>, tolvane::numLabSlots> labSlotCardBounds;
    EditorPaintCache paintCache;
    LabCloudCache labClouds;
    float lastPaintPixelScale = 1.0f; // device pixels per point of the last paint: the LAB slide moves by whole ones
    // Each card's summary inputs (effect, target, routing and shape source ids, active) when its letters were
    // last queued; the letters of the summaries are loaded a few per refresh.
    std::array<std::array<int, 5>, tolvane::numLabSlots> labSummaryInputs { { { -1 }, { -1 }, { -1 } } };
    LabSummaryGlyphs labSummaryGlyphs;
    juce::Rectangle<float> lockupBounds;
    juce::Rectangle<int> titleStripBounds, beatboxTrayBounds, captureIndicatorBounds, inputMeterBounds,
        outputMeterBounds, standaloneDragArea;

    //============================================================================== 59-61 file choosers, stand-alone shell, Galaxy filter
    std::unique_ptr<juce::FileChooser> sampleFolderChooser, beatboxImportChooser;
    std::unique_ptr<StandaloneSettingsPanel> standaloneSettingsPanel;
    std::unique_ptr<StandaloneWindowDragHandle> standaloneDragHandle;
    juce::ComponentDragger windowDragger;
    SpaceViewFilter spaceViewFilter = SpaceViewFilter::All;

    // Dialogs this editor opened; its destructor closes those still open.
    std::vector<juce::Component::SafePointer<juce::DialogWindow>> openDialogs;
    // Undo transactions opened by slider drags that have not ended yet.
    int openGestureTransactions = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneAudioProcessorEditor)
};

//============================================================================== lane lock halves and the dice roll
bool lanePatternEnabled (TolvaneAudioProcessor::LaneLockMode mode) noexcept;
bool laneSoundEnabled (TolvaneAudioProcessor::LaneLockMode mode) noexcept;
TolvaneAudioProcessor::LaneLockMode laneLockModeFromBits (bool pattern, bool sound) noexcept;
// The wait before face change step + 1 of a dice roll: slows from 46 ms to 132 ms.
int labDiceRollIntervalMsForStep (int step) noexcept;

//============================================================================== item tooltips and value formatters
using ItemTooltipProvider = TolvaneAudioProcessorEditor::SearchableComboBox::ItemTooltipProvider;

juce::String composeItemTooltip (const juce::String& itemText, const juce::String& description);
ItemTooltipProvider makeDescriptionTooltipProvider (juce::String (*description) (int));

juce::String generationModeDescription (int value);
juce::String generationStyleDescription (int value);
juce::String generationSubstyleDescription (int value);
juce::String generationFeelDescription (int value);
juce::String generationRhythmModeDescription (int value);
juce::String globalGrooveDescription (int value);
juce::String grooveChoiceDescriptionFromIndex (int value);
juce::String panModeDescription (int value);
juce::String binauralProfileDescription (int value);
juce::String bassPlaybackModeDescription (int value);
juce::String laneConditionDescription (int value);
juce::String laneChokeGroupDescription (int value);
juce::String labTargetDescription (int value);
juce::String labRoutingModeDescription (int value);
juce::String labSpectralShapeSourceDescription (int value);
juce::String labEffectDescription (TolvaneAudioProcessor::LabEffectType type);
juce::String labEffectItemTooltip (TolvaneAudioProcessor::LabEffectType type);
juce::String tuneAllTargetDescription (int itemId, const juce::String& itemText);
juce::String tuneAllOctaveDescription (int itemId);
juce::String beatboxBarsDescription (int itemId);
juce::String stepGridLengthDescription (int steps);

int combinedGenerationMenuId (TolvaneAudioProcessor::GenerationStyle style, TolvaneAudioProcessor::GenerationSubstyle substyle);
juce::String combinedGenerationMenuDescription (int id);
void populateCombinedGenerationMenu (juce::ComboBox& box);
TolvaneAudioProcessor::GenerationStyle baseStyleForSubstyle (TolvaneAudioProcessor::GenerationSubstyle substyle);
void applyCombinedGenerationSelection (TolvaneAudioProcessor& processor, const juce::String& styleParameterId,
                                       const juce::String& substyleParameterId, int id);
void setChoiceParameterIndex (TolvaneAudioProcessor& processor, const juce::String& parameterId, int index);

juce::String formatGainValue (double value);
juce::String formatPanValue (double value);
juce::String formatSemitoneValue (double value);
juce::String formatTimeValue (double value);
juce::String formatPercentValue (double value);
juce::String formatSignedPercentValue (double value);
juce::String formatGlobalKnobValue (size_t index, double value);

juce::String patternLabelForSlot (int slot);
juce::Colour patternColourForSlot (int slot);

float staggeredPageEntryReveal (float reveal, int index, float delay, float duration);

StandaloneInputPort makeStandaloneInputPort (TolvaneAudioProcessorEditor& editor);

// Hands the window system's events already read from the display, and so no longer announced by it, to
// their windows (QueuedWindowInput.cpp).
void dispatchQueuedWindowInput();

// The bridge's elevation read-out ("ELEV +13 deg") and movement slider labels ("TIME 1 BAR", "AMT 55%").
juce::String bridgeElevationText (float degrees);
juce::String bridgeMovementLabelText (size_t index, double value);

// The LAB slot padlock in a unit square, filled even-odd: the shackle opening, the keyhole and the band where
// the shackle meets the body are holes.
juce::Path makeLabSlotLockShape();
// A copy of the image whose every pixel's alpha is multiplied by the opacity; invalid for an invalid image.
juce::Image imageWithOpacity (const juce::Image& image, float opacity);
std::unique_ptr<juce::Drawable> makeDrawableFromImage (const juce::Image& image);

//============================================================================== "ui-state.xml" (UiStateFile.cpp)
juce::File getEditorUiStateFile();
// False for a missing, empty, malformed or oversized file; never writes.
bool readTutorialCompletedFlag (const juce::File& file);
// Replaces the file whole through a temporary beside it; false (the old file kept) when that fails.
bool writeTutorialCompletedFlag (const juce::File& file, bool completed);
bool loadTutorialCompletedFlag();
bool saveTutorialCompletedFlag (bool completed);
