#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "arrangement/ArrangementTypes.h"
#include "arrangement/StagedExportFile.h"
#include "core/Vocabulary.h"
#include "engine/AuditionQueue.h"
#include "engine/LaneTimingCache.h"
#include "engine/PatternTypes.h"
#include "engine/PlaybackTypes.h"
#include "engine/RoomReverb.h"
#include "engine/Spatial.h"
#include "engine/SpatialHrirLoader.h"
#include "engine/StepTiming.h"
#include "engine/VoiceSet.h"
#include "engine/Voices.h"
#include "generation/GrooveCvaeModel.h"
#include "generation/GrooveCandidates.h"
#include "lab/LabSlotRuntime.h"
#include "library/LibraryTypes.h"
#include "library/LoadedSampleCache.h"
#include "library/SampleHandOff.h"
#include "library/SampleContentClassifierModel.h"
#include "library/LibraryFiles.h"
#include "library/SampleContentPrototypes.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tolvane
{
class SampleScanThread;
class GrooveGenerationThread;
}

// One plug-in instance: buses, parameters, pattern store, voices, library, workers and the rest of the state.
// Member functions are defined in the file of the subsystem they belong to.
class TolvaneAudioProcessor : public juce::AudioProcessor
{
public:
    //============================================================================== vocabulary
    using DrumBank = tolvane::DrumBank;
    using LaneDescriptor = tolvane::LaneDescriptor;
    using LaneLockMode = tolvane::LaneLockMode;
    using LaneCondition = tolvane::LaneCondition;
    using LaneChokeGroup = tolvane::LaneChokeGroup;
    using GlobalGrooveType = tolvane::GlobalGrooveType;
    using GenerationMode = tolvane::GenerationMode;
    using GenerationStyle = tolvane::GenerationStyle;
    using GenerationSubstyle = tolvane::GenerationSubstyle;
    using GenerationFeel = tolvane::GenerationFeel;
    using GenerationRhythmMode = tolvane::GenerationRhythmMode;
    using PanMode = tolvane::PanMode;
    using BinauralHrtfProfile = tolvane::BinauralHrtfProfile;
    using BassPlaybackMode = tolvane::BassPlaybackMode;
    using MidiOutputMap = tolvane::MidiOutputMap;
    using LabTarget = tolvane::LabTarget;
    using LabSpectralShapeSource = tolvane::LabSpectralShapeSource;
    using LabRoutingMode = tolvane::LabRoutingMode;
    using LabEffectType = tolvane::LabEffectType;

    using PatternCell = tolvane::PatternCell;
    using BassPatternCell = tolvane::BassPatternCell;
    using BeatboxRetriggerCell = tolvane::BeatboxRetriggerCell;
    using PatternStepGrid = tolvane::PatternStepGrid;
    using GrooveMacroState = tolvane::GrooveMacroState;
    using SpaceTriggerVisualState = tolvane::SpaceTriggerVisualState;
    using SpaceTriggerVisualStateAtomic = tolvane::SpaceTriggerVisualStateAtomic;
    using LaneSnapshot = tolvane::LaneSnapshot;
    using ScheduledLaneEvent = tolvane::ScheduledLaneEvent;
    using BridgeMovementState = tolvane::BridgeMovementState;
    using LaneBridgePlacement = tolvane::LaneBridgePlacement;
    using PanRenderConfig = tolvane::PanRenderConfig;
    using InputMeterState = tolvane::InputMeterState;
    using OutputMeterState = tolvane::OutputMeterState;
    using DrumVoice = tolvane::DrumVoice;
    using BassVoice = tolvane::BassVoice;
    using BridgeDepthLaneRuntime = tolvane::BridgeDepthLaneRuntime;
    using VoiceSetRefs = tolvane::VoiceSetRefs;
    using VoiceMixSpan = tolvane::VoiceMixSpan;
    using OwnedVoiceSet = tolvane::OwnedVoiceSet;
    using ArrangementEvent = tolvane::ArrangementEvent;
    using ArrangementEventFilter = tolvane::ArrangementEventFilter;
    using ArrangementRenderSink = tolvane::ArrangementRenderSink;
    using ExportStreamFactory = tolvane::ExportStreamFactory;

    using SampleCategory = tolvane::SampleCategory;
    using SampleContentType = tolvane::SampleContentType;
    using SampleFeatures = tolvane::SampleFeatures;
    using SampleContentAnalysis = tolvane::SampleContentAnalysis;
    using SamplePoint = tolvane::SamplePoint;
    using SampleAnalysisCacheEntry = tolvane::SampleAnalysisCacheEntry;
    using SampleContentPrototype = tolvane::SampleContentPrototype;
    using SampleContentModelPrediction = tolvane::SampleContentModelPrediction;
    using LoadedSample = tolvane::LoadedSample;
    using LaneSampleAssignment = tolvane::LaneSampleAssignment;

    using LabSlotRuntime = tolvane::LabSlotRuntime;
    using LabVisualState = tolvane::LabVisualState;
    using LabVisualStateAtomic = tolvane::LabVisualStateAtomic;
    using GrooveCvaeModel = tolvane::GrooveCvaeModel;
    using SampleContentClassifierModel = tolvane::SampleContentClassifierModel;
    using SampleScanThread = tolvane::SampleScanThread;
    using GrooveGenerationThread = tolvane::GrooveGenerationThread;

    using RawParameter = std::atomic<float>*;

    // The cached raw values of one lane's 23 parameters, in creation order.
    struct LaneParameterRefs
    {
        RawParameter level = nullptr, pan = nullptr, depth = nullptr, elevation = nullptr, rear = nullptr,
                     movement = nullptr, movementTime = nullptr, movementSignature = nullptr,
                     movementAmount = nullptr, movementLr = nullptr, movementFb = nullptr, tune = nullptr,
                     decay = nullptr, tone = nullptr, groove = nullptr, nudge = nullptr, probability = nullptr,
                     condition = nullptr, choke = nullptr, lockMode = nullptr, lock = nullptr, mute = nullptr,
                     solo = nullptr;
    };

    // Defaults of the lane parameters that voices read as numbers: a non-finite value (bad host automation)
    // reads as its parameter's default.
    struct LaneParameterDefaults
    {
        float level = 0.82f, pan = 0.0f, depth = 0.0f, elevation = 0.0f, tune = 0.0f, decay = 0.55f, tone = 0.5f,
              probability = 1.0f;
    };

    struct BassParameterRefs
    {
        RawParameter level = nullptr, length = nullptr, tune = nullptr, attack = nullptr, tone = nullptr,
                     drive = nullptr, start = nullptr, end = nullptr, glide = nullptr, mode = nullptr,
                     retrigger = nullptr, lockMode = nullptr, lock = nullptr, mute = nullptr, solo = nullptr;
    };

    struct LabSlotParameterRefs
    {
        RawParameter enable = nullptr, lock = nullptr, effect = nullptr, target = nullptr, routing = nullptr,
                     shapeSource = nullptr, amount = nullptr, motion = nullptr, mix = nullptr;
    };

    struct GlobalParameterRefs
    {
        RawParameter masterGain = nullptr, tempo = nullptr, globalGroove = nullptr, swing = nullptr,
                     density = nullptr, humanize = nullptr, accent = nullptr, generationMode = nullptr,
                     generationStyle = nullptr, generationSubstyle = nullptr, generationMorphStyle = nullptr,
                     generationMorphSubstyle = nullptr, generationMorphBlend = nullptr, generationFeel = nullptr,
                     generationRhythmMode = nullptr, panMode = nullptr, binauralHrtfProfile = nullptr,
                     fullTimelineGeneration = nullptr, midiRecordEnable = nullptr, shadowEnable = nullptr,
                     shadowMix = nullptr, labEnable = nullptr, bassDuckEnable = nullptr,
                     bassDuckAmount = nullptr, bassDuckAuto = nullptr, bassDuckAttack = nullptr,
                     bassDuckRelease = nullptr;
    };

    // A lane's or the bass's sample record without its audio.
    struct HistoryLaneAssignment
    {
        int64_t sampleId = 0;
        juce::String path, name;
        SampleCategory category = SampleCategory::Unknown;
        int64_t similaritySourceId = 0;
        int similarityIndex = 0;
        int detectedPitchMidi = -1;
        float detectedPitchConfidence = 0.0f;
    };

    // One undo or redo entry: the parameter values and the pattern, song and lane-sample state, nothing
    // more (no state trees, so restored scenes and library trees are never copied into the history).
    struct HistorySnapshot
    {
        using SlotSteps = std::array<std::array<float, tolvane::numLanes * tolvane::numSteps>, tolvane::numPatternSlots>;
        using SlotBass = std::array<std::array<float, tolvane::numSteps>, tolvane::numPatternSlots>;

        std::vector<float> parameterValues;   // normalised, in the processor's parameter order
        SlotSteps coreVelocities {}, coreOffsets {}, retriggerVelocities {}, retriggerOffsets {};
        SlotSteps shadowVelocities {}, shadowOffsets {};
        std::array<GrooveMacroState, tolvane::numPatternSlots> coreMacros, shadowMacros;
        std::array<std::array<int, tolvane::numPatternSlots>, tolvane::numBanks> grids {};
        SlotBass bassVelocities {}, bassOffsets {};
        std::array<std::array<int, tolvane::numSteps>, tolvane::numPatternSlots> bassNotes {};
        std::array<bool, tolvane::numPatternSlots> slotEnabled {};
        std::array<int, tolvane::numSongBars> barSlots {};
        int barCount = 4;
        int editSlot = 0;
        std::array<HistoryLaneAssignment, tolvane::numLanes> coreLanes, shadowLanes;
        HistoryLaneAssignment bass;
        int selectedCoreLane = 0;
        int selectedShadowLane = 0;
    };

    // Groove generation records (generation).
    using RecentGrooveSignature = tolvane::RecentGrooveSignature;
    using GrooveGenerationResult = tolvane::GrooveGenerationResult;
    using GrooveCandidate = tolvane::GrooveCandidate;
    using GrooveCandidateSource = tolvane::GrooveCandidateSource;
    using GrooveRunContext = tolvane::GrooveRunContext;
    using BeatboxAnalysisResult = tolvane::BeatboxAnalysisResult;

    using RuntimeMode = int;

    //============================================================================== lifecycle (core)
    explicit TolvaneAudioProcessor (RuntimeMode mode = 0);
    ~TolvaneAudioProcessor() override;

    static BusesProperties createBusProperties();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    bool isMidiRecordingEnabled() const;

    //============================================================================== state tree and host chunk (core)
    // Builds a tree of the whole present state; applies one (a tree whose root is not "PARAMETERS" changes nothing).
    juce::ValueTree createStateTree (bool includeScenes);
    void applyStateTree (const juce::ValueTree& tree, bool includeScenes);
    static bool isStateTree (const juce::ValueTree& tree);
    void writePatternState (juce::ValueTree& state) const;
    void readPatternState (const juce::ValueTree& state);
    void writeSampleState (juce::ValueTree& state) const;
    void readSampleState (const juce::ValueTree& state);
    void writeSceneState (juce::ValueTree& state) const;
    void readSceneState (const juce::ValueTree& state);

    //============================================================================== scenes (core)
    static constexpr int numSceneSlots = 4;
    bool hasSceneSnapshot (int slot) const;
    void storeSceneSnapshot (int slot);
    bool recallSceneSnapshot (int slot);
    void clearSceneSnapshot (int slot);

    //============================================================================== undo history (core)
    // A discrete edit calls captureUndoSnapshot first; a gesture is bracketed by begin/endUndoTransaction.
    // Each direction keeps 48 entries; undo and redo are refused while a groove generation is pending.
    HistorySnapshot captureHistorySnapshot() const;
    static bool historySnapshotsEqual (const HistorySnapshot& a, const HistorySnapshot& b);
    void applyHistorySnapshot (const HistorySnapshot& snapshot);
    void captureUndoSnapshot();
    void beginUndoTransaction();
    void endUndoTransaction();
    void undoStateChange();
    void redoStateChange();
    bool canUndoStateChange() const;
    bool canRedoStateChange() const;

    //============================================================================== presets (core)
    juce::String getCurrentPresetName() const;
    void setCurrentPresetNameInternal (const juce::String& name);
    juce::File getUserPresetFolder() const;
    static juce::String sanitizePresetNameForFile (const juce::String& name);
    juce::StringArray getUserPresetNames() const;
    bool saveCurrentPreset (const juce::String& name, juce::String& error);
    bool loadUserPreset (const juce::String& name, juce::String& error);
    // The reader behind loadUserPreset: applies a preset file's text, or refuses it and changes nothing.
    bool applyPresetText (const juce::String& text, juce::String& error);

    static const std::array<LaneDescriptor, tolvane::numLanes>& getLaneDescriptors() { return tolvane::getLaneDescriptors(); }

    //============================================================================== generation getters (core)
    GenerationMode getGenerationMode() const;
    GenerationStyle getGenerationStyle() const;
    GenerationSubstyle getGenerationSubstyle() const;
    GenerationStyle getGenerationMorphStyle() const;
    GenerationSubstyle getGenerationMorphSubstyle() const;
    GenerationFeel getGenerationFeel() const;
    GenerationRhythmMode getGenerationRhythmMode() const;
    float getGenerationMorphBlend() const;

    //============================================================================== pattern store (engine)
    // Slots are clamped to 0..8; lanes (0..7) and storage steps (0..15) are range-tested: readers give 0,
    // writers do nothing. Every cell is atomic and no accessor locks or allocates.
    static int normalizePatternSlot (int slot) noexcept { return tolvane::normalizePatternSlot (slot); }
    static float clampVelocity (float value) noexcept;
    static float clampStoredPatternTimingOffset (float value) noexcept;
    static PatternStepGrid patternStepGridForRhythmMode (GenerationRhythmMode mode) noexcept;
    static int getPatternStepCount (PatternStepGrid grid) noexcept;
    static double wrapPatternPpq (double ppq) noexcept;

    PatternStepGrid getPatternStepGrid (DrumBank bank, int slot) const noexcept;
    PatternStepGrid getPatternStepGrid (DrumBank bank) const noexcept;
    void setPatternStepGrid (DrumBank bank, int slot, PatternStepGrid grid) noexcept;
    int getPatternStepCount (DrumBank bank) const noexcept;
    int mapPatternGridStepToStorageStep (DrumBank bank, int slot, int logicalStep) const noexcept;

    float getStepVelocity (DrumBank bank, int slot, int lane, int step) const noexcept;
    float getStepVelocity (DrumBank bank, int lane, int step) const noexcept;
    float getStepTimingOffset (DrumBank bank, int slot, int lane, int step) const noexcept;
    float getStepTimingOffset (DrumBank bank, int lane, int step) const noexcept;
    void setStepVelocity (DrumBank bank, int slot, int lane, int step, float velocity) noexcept;
    void setStepVelocity (DrumBank bank, int lane, int step, float velocity) noexcept;
    void setStepTimingOffset (DrumBank bank, int slot, int lane, int step, float offsetSteps) noexcept;
    void setStepTimingOffset (DrumBank bank, int lane, int step, float offsetSteps) noexcept;
    void storeStepTimingOffsetRaw (DrumBank bank, int slot, int lane, int step, float offsetSteps) noexcept;

    float getBassStepVelocity (int slot, int step) const noexcept;
    float getBassStepVelocity (int step) const noexcept;
    float getBassStepTimingOffset (int slot, int step) const noexcept;
    float getBassStepTimingOffset (int step) const noexcept;
    int getBassStepNoteOffset (int slot, int step) const noexcept;
    int getBassStepNoteOffset (int step) const noexcept;
    void setBassStepVelocity (int slot, int step, float velocity) noexcept;
    void setBassStepVelocity (int step, float velocity) noexcept;
    void setBassStepTimingOffset (int slot, int step, float offsetSteps) noexcept;
    void setBassStepTimingOffset (int step, float offsetSteps) noexcept;
    void setBassStepNoteOffset (int slot, int step, int semitones) noexcept;
    void setBassStepNoteOffset (int step, int semitones) noexcept;
    void transposeBassNoteOffsets (int semitones) noexcept;

    void setBeatboxRetriggerEvent (int slot, int lane, int step, int index, float velocity, float offsetSteps) noexcept;
    float getBeatboxRetriggerVelocity (int slot, int lane, int step, int index) const noexcept;
    float getBeatboxRetriggerTimingOffsetSteps (int slot, int lane, int step, int index) const noexcept;

    void clearPatternSlot (int slot);
    void clearPatternSlot (DrumBank bank, int slot);
    void clearGroove();
    void copyPatternSlot (DrumBank bank, int sourceSlot, int destinationSlot) noexcept;
    void copyPatternSlot (int sourceSlot, int destinationSlot) noexcept;

    //============================================================================== step timing and groove feel (engine)
    GlobalGrooveType getGlobalGrooveType() const noexcept;
    double getLaneTimingOffsetPpqForPattern (DrumBank bank, int slot, int lane, int storageStep, float offsetSteps) const noexcept;
    double getLaneTimingOffsetPpqForPattern (DrumBank bank, int slot, int lane, int storageStep) const noexcept;
    // How far, in steps, a lane's hit with this stored offset can play from its step under the groove type.
    static double laneTimingLimitSteps (GlobalGrooveType type, float offsetSteps) noexcept;
    double getBassTimingOffsetPpqForPattern (int slot, int storageStep) const noexcept;
    float getLaneEffectiveTimingOffsetSteps (DrumBank bank, int slot, int lane, int step) const noexcept;
    float getLaneEffectiveTimingOffsetSteps (DrumBank bank, int lane, int step) const noexcept;
    float getBassEffectiveTimingOffsetSteps (int slot, int step) const noexcept;
    float getBassEffectiveTimingOffsetSteps (int step) const noexcept;

    // Deterministic 32-bit hash of one pattern event (probability gate, timing and pan jitter).
    static uint32_t patternEventHash (DrumBank bank, int a, int b, int c, int d) noexcept;

    //============================================================================== groove macros (engine)
    GrooveMacroState getGrooveMacroState (DrumBank bank, int slot) const noexcept;
    void setGrooveMacroState (DrumBank bank, int slot, const GrooveMacroState& state) noexcept;
    GrooveMacroState getCurrentGrooveMacroState() const noexcept;
    void setGrooveMacroStateToCurrent (DrumBank bank, int slot) noexcept;
    tolvane::LaneMacroInfluence getLaneMacroInfluence (DrumBank bank, int slot, int lane) const noexcept;
    float getMacroDensityDelta (DrumBank bank, int slot) const noexcept;
    float getMacroHumanizeDelta (DrumBank bank, int slot) const noexcept;
    float getMacroAccentDelta (DrumBank bank, int slot) const noexcept;
    float getEffectiveStepVelocity (DrumBank bank, int slot, int lane, int storageStep) const noexcept;
    float getEffectiveStepVelocity (DrumBank bank, int lane, int storageStep) const noexcept;
    float getEffectiveBassStepVelocity (int slot, int storageStep) const noexcept;
    float getEffectiveBassStepVelocity (int storageStep) const noexcept;

    //============================================================================== lane settings (engine)
    float getLaneProbability (DrumBank bank, int lane) const;
    LaneCondition getLaneCondition (DrumBank bank, int lane) const;
    LaneChokeGroup getLaneChokeGroup (DrumBank bank, int lane) const;

    void setLaneGrooveChoiceValue (DrumBank bank, int lane, int choiceIndex);
    void setLaneNudgeValue (DrumBank bank, int lane, float value);
    void setLaneTuneValue (DrumBank bank, int lane, float value);
    void setLaneLevelValue (DrumBank bank, int lane, float value);
    void setLaneDecayValue (DrumBank bank, int lane, float value);
    void setLaneToneValue (DrumBank bank, int lane, float value);
    void setLanePanValue (DrumBank bank, int lane, float value);
    void setLaneDepthValue (DrumBank bank, int lane, float value);
    void setLaneElevationDegrees (DrumBank bank, int lane, float value);
    void setLaneProbabilityValue (DrumBank bank, int lane, float value);
    void setLaneConditionValue (DrumBank bank, int lane, LaneCondition condition);
    void setLaneChokeGroupValue (DrumBank bank, int lane, LaneChokeGroup group);
    void setLaneNudgeFromUi (DrumBank bank, int lane, float nudge);

    const LaneParameterRefs& getLaneParameterRefs (DrumBank bank, int lane) const;
    const LaneParameterDefaults& getLaneParameterDefaults (DrumBank bank, int lane) const;

    //============================================================================== spatial placement (engine)
    float getLaneElevationDegrees (DrumBank bank, int lane) const;
    bool getLaneRearHemisphere (DrumBank bank, int lane) const;

    //============================================================================== locks, mute, solo (library)
    LaneLockMode getLaneLockMode (DrumBank bank, int lane) const;
    LaneLockMode getLaneLockMode (int lane) const;
    LaneLockMode getBassLockMode() const;
    bool isLanePatternLocked (DrumBank bank, int lane) const;
    bool isLaneSoundLocked (DrumBank bank, int lane) const;
    bool isBassPatternLocked() const;
    bool isBassSoundLocked() const;
    bool isLaneMuted (DrumBank bank, int lane) const;
    bool isLaneSoloed (DrumBank bank, int lane) const;
    bool isBassMuted() const;
    bool isBassSoloed() const;
    void setLaneLockMode (DrumBank bank, int lane, LaneLockMode mode);
    void setBassLockMode (LaneLockMode mode);
    void setLaneMuteEnabled (DrumBank bank, int lane, bool enabled);
    void setLaneSoloEnabled (DrumBank bank, int lane, bool enabled);
    void setBassMuteEnabled (bool enabled);
    void setBassSoloEnabled (bool enabled);

    //============================================================================== library (library)
    uint64_t getSampleLibraryRevision() const noexcept { return sampleLibraryRevision.load(); }
    bool isSampleScanInProgress() const noexcept { return sampleScanInProgress.load(); }
    float getSampleScanProgress() const noexcept { return sampleScanProgress.load(); }
    bool isSampleLibraryScanning() const noexcept { return sampleScanInProgress.load(); }
    juce::String getSampleScanCurrentFile() const;
    juce::StringArray getSampleFolders() const;
    void addSampleFolder (const juce::File& folder);
    void removeSampleFolder (const juce::String& path);
    void rescanSampleLibrary();
    void requestSampleScan();
    void runSampleScan();
    bool consumeSampleScanRequest() noexcept { return sampleScanRequested.exchange (false); }
    SampleContentAnalysis inferSampleContentForScan (const juce::String& fileNameWithoutExtension,
                                                     const SampleFeatures& features) const;
    static void refineScannedSampleContent (std::vector<SamplePoint>& points);
    static juce::Point<float> makeSpacePoint (SampleCategory category, const SampleFeatures& features,
                                              const juce::String& path);
    bool loadSampleContentModelAsset (juce::String* error = nullptr);
    bool hasSampleContentClassifier() const noexcept { return sampleContentClassifier != nullptr; }
    juce::File getPersistentSampleAnalysisCacheFile() const;
    juce::File getPersistentLibraryStateFile() const;
    void loadPersistentSampleAnalysisCache();
    void loadPersistentLibraryState();
    void savePersistentSampleAnalysisCache();
    // Saves this instance's own library-setting changes into the per-user file; every operation that
    // changes a folder, favourite, override, export folder or MIDI-output setting calls it.
    void savePersistentLibraryState();
    // Called after a restored project, preset or scene replaced the library settings in memory: they
    // become this instance's baseline, so they never reach the per-user file.
    void adoptRestoredLibrarySettings();
    tolvane::PersistentLibrarySettings capturePersistentLibrarySettings() const;
    static void writeSampleFeaturesToTree (juce::ValueTree& tree, const SampleFeatures& features);
    static SampleFeatures readSampleFeaturesFromTree (const juce::ValueTree& tree);

    //============================================================================== library queries (library)
    // 0 all samples, 1 favourites only, 2 the history in its order.
    enum class SpaceViewFilter : int { All = 0, Favourites = 1, History = 2 };

    std::vector<SamplePoint> getSamplePoints (juce::String query, SpaceViewFilter filter) const;
    std::vector<SamplePoint> copyFilteredSamplePoints (const juce::String& query, SpaceViewFilter filter) const;
    static bool sampleMatchesSearch (const SamplePoint& point, const juce::String& query);
    static float sampleDistance (const SamplePoint& a, const SamplePoint& b);
    void noteSampleInteraction (const juce::String& path);
    void toggleSampleFavourite (int64_t sampleId);
    bool isSampleFavourite (int64_t sampleId) const;
    bool setSampleContentOverride (int64_t sampleId, SampleContentType type);
    SampleContentType getSampleContentOverride (int64_t sampleId) const;
    std::vector<juce::String> getSampleHistory() const;

    //============================================================================== sample loading and assignment (library)
    using PublishedSample = tolvane::PublishedSample;

    // Decoded audio of the file (at most 8 s), shared through the path-keyed cache; empty when it cannot be
    // read. Never called on the audio thread.
    std::shared_ptr<LoadedSample> loadSampleFromPath (const juce::String& path);
    std::shared_ptr<LoadedSample> loadSampleFromId (int64_t id);
    bool findSamplePointById (int64_t id, SamplePoint& out) const;
    bool debugGetSamplePointById (int64_t id, SamplePoint& out) const { return findSamplePointById (id, out); }

    bool assignSampleToLaneInternal (DrumBank bank, int64_t sampleId, int lane, bool audition, bool select,
                                     int64_t similaritySourceId, int similarityIndex);
    bool assignSampleToLane (DrumBank bank, int64_t sampleId, int lane);
    bool assignSampleToBassInternal (int64_t sampleId, bool audition);
    bool auditionSample (int64_t sampleId, DrumBank bank, int lane, float velocity);

    juce::String getAssignedSampleName (DrumBank bank, int lane) const;
    int64_t getAssignedSampleId (DrumBank bank, int lane) const;
    juce::String getAssignedBassSampleName() const;
    int64_t getAssignedBassSampleId() const;
    LaneSampleAssignment getLaneSampleAssignment (DrumBank bank, int lane) const;
    LaneSampleAssignment getBassSampleAssignment() const;
    LaneSnapshot debugGetLaneSnapshot (DrumBank bank, int lane) const { return getLaneSnapshot (bank, lane); }

    void setSelectedLane (DrumBank bank, int lane);
    int getSelectedLane (DrumBank bank) const;
    int getSelectedLane() const { return getSelectedLane (DrumBank::Core); }

    // The sample and id a lane or the bass plays, for the audio thread: wait-free, takes no lock.
    PublishedSample getPublishedLaneSample (DrumBank bank, int lane) const noexcept;
    PublishedSample getPublishedBassSample() const noexcept;

    // The only way to change lane and bass sample records: holds the sample lock while alive and, as it
    // ends, hands every record it gave out to the audio thread. Load audio and detect pitch before making one.
    class SampleAssignmentEdit
    {
    public:
        explicit SampleAssignmentEdit (TolvaneAudioProcessor& owner);
        ~SampleAssignmentEdit();
        SampleAssignmentEdit (const SampleAssignmentEdit&) = delete;
        SampleAssignmentEdit& operator= (const SampleAssignmentEdit&) = delete;

        LaneSampleAssignment& lane (DrumBank bank, int lane); // lane clamped to 0..7
        LaneSampleAssignment& bass();
        void clearAll();                                       // every lane of both banks and the bass emptied

    private:
        TolvaneAudioProcessor& processor;
        const juce::ScopedLock lock;
        std::array<bool, tolvane::numBanks * tolvane::numLanes + 1> touched {};
    };

    //============================================================================== similarity cycles and bass pool (library)
    // Direction: negative steps back, positive forward, 0 does nothing.
    std::vector<SamplePoint> buildLaneSimilarityCycle (int lane, int64_t sourceId, int maxCount) const;
    std::vector<SamplePoint> buildBassSimilarityCycle (int64_t sourceId, int maxCount) const;
    std::vector<SamplePoint> buildBassLibraryPool() const;
    bool stepLaneSampleSimilarityInternal (DrumBank bank, int lane, int direction, bool audition, bool select);
    bool stepLaneSampleSimilarity (DrumBank bank, int lane, int direction);
    bool stepKitSampleSimilarity (DrumBank bank, int direction);
    bool stepBassSampleSimilarity (int direction);
    bool stepBassLibrarySample (int direction);

    //============================================================================== styled kit choice (library)
    // A library sample for the lane under the style, drawn by the caller's generator from the 14 best; 0 for none.
    int64_t chooseStyledSampleForLane (int lane, GenerationStyle style, const std::set<int64_t>& avoidIds,
                                       juce::Random& random) const;

    //============================================================================== pitch summaries and tuning (library)
    bool getLaneDominantMidiNote (DrumBank bank, int lane, int& note) const;
    bool getLaneDominantMidiNote (int lane, int& note) const;
    juce::String getLanePitchSummary (DrumBank bank, int lane) const;
    static juce::String midiNoteToPitchClass (int note);
    static int semitoneShiftToPitchClass (int note, int pitchClass);
    bool tuneAllLanesToPitchClass (int pitchClass, int octaveShift);
    bool tuneAllLanesToSelectedLane (int octaveShift);
    bool getAssignedBassRootMidiNote (int& note) const;
    juce::String getAssignedBassPitchSummary() const;
    int getBassStepDisplayMidiNote (int slot, int step) const;
    int getBassStepDisplayMidiNote (int step) const;
    void setBassStepTargetMidiNote (int slot, int step, int midiNote);

    //============================================================================== generation (generation)
    bool loadGrooveCvaeModelAsset();
    bool hasGrooveDecoder() const noexcept { return grooveCvaeModel != nullptr && grooveCvaeModel->isLoaded(); }
    bool debugLoadGrooveCvaeModelText (juce::StringRef json); // test hook: replaces the decoder (kept only when it loads)
    bool isGrooveGenerationPending() const;

    // GENERATE GROOVE (variation false) and MUTATE (true): served on the generation thread, or at once in the
    // isolated runtime mode. Requests made during a run coalesce into one further run with the newest flags.
    void requestGrooveGeneration (bool variation);
    void requestGrooveGeneration (DrumBank bank, bool variation);
    void setShadowEnabled (bool enabled);
    // SHADOW ASSIST: turns the Shadow bank on and derives it from the Core lanes of the edit slot (every
    // enabled slot with full-timeline generation on); seeds an empty Shadow bank from Core first. Locked
    // Shadow lanes keep their steps and settings (pattern) or sample (sound). Message thread.
    void generateShadowAssist();
    // Every Shadow lane that is not sound-locked gets its Core lane's sample (none when the Core lane has none).
    void copyCoreSamplesToShadow();
    // Synchronous forms of the requests, on the calling thread.
    void randomizeGroove (bool variation);
    void randomizeGroove (DrumBank bank, bool variation);
    void mutateGroove();
    void mutateGroove (DrumBank bank);
    // Rewrites one lane of the edit slot from an archetype of its role, on the calling thread. False, with
    // nothing changed, for a lane outside 0..7, while a generation is pending, for a pattern-locked lane or
    // when the new steps equal the old ones.
    bool rerollLanePattern (DrumBank bank, int lane);

    void runGrooveGeneration (bool variation);
    void runGrooveGeneration (DrumBank bank, bool variation);
    // Core: grooves in slots 0, 1 and 2 and the song 0, 1, 0, 1, 2; ends on edit slot 0. Shadow: one groove.
    void runFullTimelineGeneration (bool variation);
    void runFullTimelineGeneration (DrumBank bank, bool variation);
    void applyGrooveGenerationResult (const GrooveGenerationResult& result, bool variation);
    void applyGrooveGenerationResult (DrumBank bank, const GrooveGenerationResult& result, bool variation);
    // True on the worker while it serves a request that a later state apply has overtaken.
    bool isGrooveResultStale() const;

    // A run's kit: writes the result's sample ids, levels, decays and tones from the library; a fresh groove
    // also records the kit in the kit history (newest first, at most 40 kits).
    void chooseGeneratedKit (const GrooveRunContext& context, juce::Random& random, GrooveGenerationResult& result);
    std::vector<std::array<long long, tolvane::numLanes>> copyKitHistory() const;

    // The candidates a run draws; set it only while no generation is pending.
    void setGrooveCandidateSource (GrooveCandidateSource source);
    const GrooveCandidateSource& getGrooveCandidateSource() const noexcept { return grooveCandidateSource; }
    std::vector<RecentGrooveSignature> copyRecentSignatures (DrumBank bank) const;

    // Reseeds the shared random generator; the seeds of the following runs follow from it.
    void debugSetGrooveSeed (int64_t seed);
    // One draw of the shared random generator, serialised against every other thread's draws.
    int nextSharedRandomInt();
    bool nextSharedRandomBool();
    float nextSharedRandomFloat();

    //============================================================================== Lab (lab)
    // Parameter readers: one atomic load each, safe on any thread; missing parameters read as their fallbacks.
    static LabEffectType getLabEffectTypeForSlot (const LabSlotParameterRefs& refs) noexcept;
    static LabTarget getLabTargetForSlot (const LabSlotParameterRefs& refs) noexcept;
    static LabRoutingMode getLabRoutingModeForSlot (const LabSlotParameterRefs& refs) noexcept;
    LabRoutingMode getLabRoutingModeForSlot (int slot) const noexcept;
    static LabSpectralShapeSource getLabSpectralShapeSourceForSlot (const LabSlotParameterRefs& refs) noexcept;
    const LabSlotParameterRefs& getLabSlotParameterRefs (int slot) const; // slot clamped to 0..2
    bool isLabEnabled() const;
    bool slotIsLabAudible (int slot) const;
    LabVisualState getLabVisualState (int slot) const;

    // Writers, message thread: through the parameter tree with host notification.
    void setLabEnabled (bool on);
    void setLabSlotConfig (int slot, bool enable, LabEffectType effect, LabTarget target, LabRoutingMode routing,
                           LabSpectralShapeSource shapeSource, float amount, float motion, float mix);
    void clearLabChain();
    // The Lab dice, message thread: a new chain for every unlocked slot from the generation settings; the Lab is
    // switched on unless all three slots are locked.
    void randomizeLabChain();

    // Wet base of a mix value and the wet gain of an audible slot on its bus's crowd.
    static float labWetBase (float mix) noexcept;
    static float labWetGain (LabEffectType effect, LabTarget target, LabRoutingMode routing, float wetBase, float crowd) noexcept;

    // The effective amount and motion of an effect in a slot: the controls scaled by target and effect trims.
    struct LabEffectControls
    {
        float amount = 0.0f, motion = 0.0f;
    };
    LabEffectControls getLabEffectControls (int slot, LabEffectType effect) const noexcept;
    LabEffectControls getLabEffectControls (int slot, LabEffectType effect, LabTarget target) const noexcept;

    // Whether an effect has its processing yet; a slot running one that has not leaves its bus unchanged.
    static bool labEffectIsAvailable (LabEffectType effect) noexcept;

    // Audio thread (or a render holding the render lock): processes one slot's buffer in place with its effect.
    void processLabSlotBuffer (int slot, LabEffectType effect, juce::AudioBuffer<float>& buffer, int numSamples,
                               double bpm, const juce::AudioBuffer<float>* shapeSource);

    //============================================================================== beatbox (beatbox)
    // Capture: the message thread arms, stops and imports; the audio thread counts in and records.
    void startBeatboxCapture (int bars, int countInBars);
    void stopBeatboxCapture() noexcept;
    bool importBeatboxAudioFile (const juce::File& file);
    int getBeatboxCaptureState() const noexcept { return beatboxCaptureState.load(); }
    juce::String getBeatboxCaptureStatusText() const;
    int getBeatboxCountInBeatsRemaining() const noexcept { return beatboxCountInBeatsRemaining.load(); }
    uint32_t getBeatboxMetronomePulseSerial() const noexcept { return beatboxMetronomePulseSerial.load(); }
    float getBeatboxCaptureProgress() const noexcept { return beatboxCaptureProgress.load(); }
    int getBeatboxCaptureBars() const noexcept { return beatboxCaptureBars.load(); }
    void setBeatboxCaptureBars (int bars) noexcept;
    bool hasBeatboxCapture() const noexcept { return beatboxHasCapture.load(); }
    bool hasBeatboxInputBus() const;
    bool consumeBeatboxAutoGenerateRequest() noexcept { return beatboxAutoGenerateRequested.exchange (false); }
    // True while a take is requested, armed, counting in or recording (exports and imports wait for it).
    bool isBeatboxCaptureRunning() const noexcept;
    int getBeatboxCaptureLength() const noexcept { return beatboxCaptureLength.load(); }
    double getBeatboxCaptureSampleRate() const noexcept { return beatboxCaptureSampleRate.load(); }

    // Analysis (any thread but the audio thread) and transcription into the edit slot's Core pattern.
    BeatboxAnalysisResult analyseBeatboxCapture (double tempo) const;
    BeatboxAnalysisResult analyseBeatboxCaptureForGrid (double tempo, PatternStepGrid grid) const;
    bool transcribeBeatboxCaptureToPattern();
    bool transcribeBeatboxAnalyses (const BeatboxAnalysisResult& straight, const BeatboxAnalysisResult& triplet);

    void resetBeatboxCaptureForPrepare();
    bool shouldMuteGroovePlaybackForBeatboxCapture() const noexcept;

    //============================================================================== arrangement and MIDI output (arrangement)
    bool isPatternSlotEnabled (int slot) const;
    int getActivePatternSlot() const noexcept { return activePatternSlot.load(); }
    void setActivePatternSlot (int slot);
    // Copies the edit slot's Core bank and bass into the slot (clamped 0..8) and enables it; nothing onto itself.
    void copyActivePatternTo (int slot);
    int getArrangementBarCount() const noexcept { return arrangementBarCount.load(); }
    void addArrangementBar();
    int getArrangementPatternSlot (int bar) const;
    // Moves a song bar (0..15) on to the next enabled slot, wrapping; a bar outside 0..15 is ignored.
    void cycleArrangementPatternSlot (int bar);
    int getCurrentArrangementBar() const noexcept { return currentArrangementBar.load(); }
    int getCurrentPlaybackPatternSlot() const noexcept { return currentPlaybackSlot.load(); }

    static juce::File getDefaultExportFolder();
    juce::File getExportFolder() const;
    void setExportFolder (const juce::File& folder);

    bool isMidiOutputEnabled() const noexcept { return midiOutputEnabled.load(); }
    MidiOutputMap getMidiOutputMap() const;
    int getMidiOutputChannel() const;
    void setMidiOutputEnabled (bool enabled);
    void setMidiOutputMap (MidiOutputMap map);
    void setMidiOutputChannel (int channel);
    void setCustomMidiOutputNote (int lane, int note, bool bass);
    static int customMidiOutputTargetIndex (int lane, bool isBass) noexcept; // 8 for the bass, else lane clamped 0..7
    int getCustomMidiOutputNote (int lane, bool isBass) const;
    static juce::Identifier customMidiOutputNotePropertyId (int index);
    static std::array<int, 9> makeDefaultCustomMidiOutputNotes();
    int midiNoteForLane (MidiOutputMap map, int lane, bool isBass) const;

    //============================================================================== song render and export (arrangement)
    // Every trigger of one pass of the song, sorted; mute and solo not applied.
    std::vector<ArrangementEvent> collectArrangementEvents (double sampleRate, double bpm) const;
    static juce::String stemFileLabelForEvent (DrumBank bank, int lane, bool isBass);
    // One pass of the song, 2 channels, tails of the earlier pass included; holds the render lock throughout.
    // A sink is handed each finished stretch of the song in order while the rest still renders.
    bool renderArrangementAudioBuffer (juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                                       const ArrangementEventFilter& filter, const ArrangementRenderSink& sink = {});
    int getArrangementRenderCount() const noexcept { return arrangementRenderCount.load(); }
    // The threads an offline render starts beside the caller; negative (the default) for as many as the machine
    // suggests. The render is the same to the bit on any number.
    void setOfflineRenderThreadCount (int threads) noexcept { offlineRenderThreads = threads; }

    // Message thread. Each returns false with a one-sentence reason on failure and never leaves a partial file.
    bool exportFullArrangementWav (juce::File& outFile, juce::String& error);
    bool exportArrangementStemWavs (juce::StringArray& outPaths, juce::String& error);
    bool exportArrangementMidiFile (juce::File& outFile, juce::String& error);
    bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                       juce::String& error) const;
    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile, juce::String& error) const;
    bool renderWavFile (tolvane::StagedExportFile& file, juce::AudioBuffer<float>& buffer,
                        const ArrangementEventFilter& filter, juce::String& error);
    static int midiFileTempoMicroseconds (double bpm) noexcept;
    // Replaces the file streams of the exports (tests make writes fail with it); empty restores files.
    void setExportStreamFactory (ExportStreamFactory factory);

    //============================================================================== audio callback (engine)
    int getMainOutputChannelCount() const;
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    int getCurrentBlockSize() const noexcept { return currentBlockSize.load(); }

    double getTempoScaleFactor() const noexcept { return tempoHalved.load() ? 0.5 : 1.0; }
    double getEffectiveSongPpqPosition (double ppq) const noexcept;
    bool isTempoHalved() const noexcept { return tempoHalved.load(); }
    void setTempoHalved (bool halved);
    void refreshDisplayedTempo();
    double getTrackedTempoBpm() const;
    double getDisplayTempo() const noexcept { return displayTempoBpm.load(); }
    bool isStandaloneTransportRunning() const noexcept { return standaloneTransportRunning.load(); }
    void setStandaloneTransportRunning (bool running) noexcept { standaloneTransportRunning.store (running); }
    void resetSequencerPlaybackState();
    InputMeterState getInputMeterState() const noexcept { return { inputPeakMeter.load(), inputRmsMeter.load() }; }
    OutputMeterState getOutputMeterState() const noexcept { return { outputPeakMeter.load(), outputRmsMeter.load(), outputClipMeter.load() }; }
    float getBassDuckMeter() const noexcept { return bassDuckMeter.load(); }

    //============================================================================== sequencer window (engine)
    void processSequencerWindow (juce::AudioBuffer<float>& buffer, juce::MidiBuffer* midiOut, int startSample,
                                 int numSamples, double bpm, double ppq);
    int getSongBarIndexForPpq (double ppq) const;
    int getPlaybackPatternSlotForBar (int bar) const;
    int getCurrentStep() const noexcept { return currentStep.load(); }
    double getPlayheadProgress() const noexcept { return barPosition.load(); }

    //============================================================================== lane triggering (engine)
    void triggerLaneAtPpq (DrumBank bank, int slot, int lane, float velocity, double ppq);
    void triggerLane (DrumBank bank, int lane, float velocity);
    void auditionLane (DrumBank bank, int lane, float velocity);
    void auditionLane (int lane, float velocity);
    void triggerBass (int slot, int noteOffset, float velocity);
    void auditionBass (int noteOffset, float velocity);
    void startBassVoice (int slot, int noteOffset, float velocity, bool audition);

    // The bass part's settings, clamped; the slot forms read the same parameters.
    float getBassLevel (int slot) const;
    float getBassLevel() const;
    float getBassPan() const;
    float getBassLength (int slot) const;
    float getBassLength() const;
    float getBassTune() const;
    float getBassAttackSeconds() const;
    float getBassTone (int slot) const;
    float getBassTone() const;
    float getBassDrive() const;
    float getBassStartOffset() const;
    float getBassEndOffset() const;
    float getBassGlideSeconds() const;
    BassPlaybackMode getBassPlaybackMode() const;
    bool getBassRetrigger() const;
    void triggerLoadedSample (DrumBank bank, int lane, float velocity, std::shared_ptr<LoadedSample> sample, int64_t sampleId);
    bool laneIsAudible (DrumBank bank, int lane) const;
    bool anySoloed (DrumBank bank) const;
    bool bassIsAudible() const;
    bool isShadowEnabled() const;
    PanMode getPanMode() const;
    BinauralHrtfProfile getBinauralHrtfProfile() const;
    void noteSpaceSampleTrigger (DrumBank bank, int lane, int64_t sampleId, float velocity);
    void noteBassSpaceSampleTrigger (int64_t sampleId, float velocity);
    std::array<SpaceTriggerVisualState, tolvane::numLanes> getSpaceTriggerVisualStates (DrumBank bank) const;
    LaneSnapshot getLaneSnapshot (DrumBank bank, int lane) const;
    LaneSnapshot getLaneSnapshot (int lane) const { return getLaneSnapshot (DrumBank::Core, lane); }
    LaneSnapshot getLanePlaybackSnapshotAtPpq (DrumBank bank, int slot, int lane, double ppq) const;
    SampleCategory getAssignedSampleCategory (DrumBank bank, int lane) const;
    const DrumVoice& getDrumVoice (DrumBank bank, int lane) const;
    const BassVoice& getBassVoice() const noexcept { return bassVoice; }

    //============================================================================== voice mixing and depth (engine)
    void renderActiveVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double ppq);
    static int getDirectOutputBusIndexForLane (DrumBank bank, int lane);
    static int getDirectOutputBusIndexForBass() { return 10; }
    static void applyBridgeDepthToScratch (juce::AudioBuffer<float>& scratch, int numSamples, float depth,
                                           BridgeDepthLaneRuntime& state);
    static void configureBridgeDepthReverb (tolvane::RoomReverb& reverb);
    static bool processBridgeDepthReverbSend (juce::AudioBuffer<float>& send, tolvane::RoomReverb& reverb,
                                              juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                              bool tailRinging);
    float getShadowMix() const;

    //============================================================================== bridge movement (engine)
    double getCurrentBridgePpq() const;
    BridgeMovementState getLaneBridgeMovementState (DrumBank bank, int lane) const;
    float getLaneDepth (DrumBank bank, int lane) const;
    LaneBridgePlacement getLaneBridgePlacement (DrumBank bank, int lane, double ppq) const;
    LaneBridgePlacement getLaneBridgePlacement (DrumBank bank, int lane) const;
    void setLaneRearHemisphere (DrumBank bank, int lane, bool rear);
    void setLaneBridgeMovementEnabled (DrumBank bank, int lane, bool enabled);
    void setLaneBridgeMovementTimeIndex (DrumBank bank, int lane, int index);
    void setLaneBridgeMovementSignature (DrumBank bank, int lane, int signature);
    void setLaneBridgeMovementAmount (DrumBank bank, int lane, float amount);
    void setLaneBridgeMovementLeftRight (DrumBank bank, int lane, float depth);
    void setLaneBridgeMovementFrontBack (DrumBank bank, int lane, float depth);
    void generateBridgeMovementForLane (DrumBank bank, int lane);
    void generateBridgeMovementForBank (DrumBank bank);

    //============================================================================== MIDI input and output (engine)
    int findLaneForMidiNote (int note) const;
    void captureIncomingMidiMessage (const juce::MidiMessage& message, int samplePosition, double songPpq, double tempoBpm);
    void addMidiOutputEvent (juce::MidiBuffer& midi, int samplePosition, int lane, float velocity, bool isBass);

private:
    //============================================================================== helpers
    static float readRaw (const std::atomic<float>* ref, float fallback) noexcept
    {
        return ref != nullptr ? ref->load() : fallback;
    }

    // The value, or the fallback when the parameter is missing or its value is not finite.
    static float readFinite (const std::atomic<float>* ref, float fallback) noexcept
    {
        const auto value = readRaw (ref, fallback);
        return std::isfinite (value) ? value : fallback;
    }

    void resolveParameterReferences();
    void writeParameterValue (const juce::String& parameterId, float value, bool asGesture);
    void writeLaneParameter (DrumBank bank, int lane, const char* key, float value, bool asGesture);
    void prepareLabScratchBuffer (juce::AudioBuffer<float>& buffer, int numSamples);
    void prepareBinauralPlacement();
    void markPatternSlotUsed (DrumBank bank, int slot) noexcept;
    void redetectAssignedRoots (const juce::String& path, SampleCategory category);
    bool loadLibrarySample (int64_t id, SamplePoint& point, std::shared_ptr<LoadedSample>& sample);
    bool assignBassAndWalk (int64_t sampleId, int64_t sourceId, int index);
    int bassRootOrDefault() const;

    // state tree
    void readPatternLane (const juce::ValueTree& node, DrumBank bank, int slot, int position);
    void readBassPattern (const juce::ValueTree& node, int slot);
    void readExportSettings (const juce::ValueTree& node);
    void readSampleAssignment (const juce::ValueTree& node);
    void stepHistory (std::deque<HistorySnapshot>& from, std::deque<HistorySnapshot>& to);

    // playback engine
    using PlayPosition = juce::Optional<juce::AudioPlayHead::PositionInfo>;
    void processBlockStretch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const PlayPosition& position);
    PlayPosition positionAfter (const PlayPosition& position, int samples) const;
    void processHostClock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples, double tempo,
                           const juce::AudioPlayHead::PositionInfo& position);
    void processStoppedHostTransport (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                      const PlayPosition& position);
    void advanceInternalClock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples, double tempo);
    void publishPlayhead (double songPpq);
    void silenceAfterStop();
    void runPendingAuditions();
    bool isOnAudioCallbackThread() const noexcept;
    void handleIncomingMidi (juce::MidiBuffer& midi, double songPpq, double tempo, int numSamples);
    void renderStretch (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double ppq,
                        double samplesPerQuarter);
    void startRemainingMidiAuditions();
    void flushPendingMidiNotes (juce::MidiBuffer& midi, int numSamples);
    void addMidiNoteAt (juce::MidiBuffer& midi, int position, int channel, int note, float velocity);
    void applyMasterStage (juce::AudioBuffer<float>& buffer, int numSamples);
    float readMasterGain() const noexcept;
    void updateInputMeter (const juce::AudioBuffer<float>& input, int channels, int numSamples);
    void processSequencerWindowRange (juce::AudioBuffer<float>& buffer, juce::MidiBuffer* midiOut, int startSample,
                                      int numSamples, double ppqStart, double ppqEnd);
    bool collectWindowEvents (int numSamples, double ppqStart, double ppqEnd);
    // The probability and lane-condition gate of one step or retrigger, shared by playback and the song render.
    bool patternEventPasses (DrumBank bank, int slot, int songBar, int barCount, int lane, int hashIndex,
                             float velocity) const;
    // The voice scratch holds a slice (the main bus's channel count) for each drum voice and the bass.
    static constexpr int maxMixedVoices = 2 * tolvane::numLanes + 1;
    void prepareVoiceScratch (int channels, int numSamples);
    DrumVoice& drumVoiceFor (DrumBank bank, int lane);
    // Live playback and the song render share these: each drives the voice set it is given.
    VoiceSetRefs liveVoices() noexcept;
    void prepareVoiceSet (VoiceSetRefs voices, double sampleRate);
    void mixVoices (VoiceSetRefs voices, juce::AudioBuffer<float>& buffer, const VoiceMixSpan& span);
    void startDrumHit (VoiceSetRefs voices, DrumBank bank, int slot, int lane, float velocity, double ppq,
                       std::shared_ptr<LoadedSample> sample, double tempo);
    void startBassNote (BassVoice& voice, int slot, int noteOffset, float velocity, std::shared_ptr<LoadedSample> sample);
    tolvane::DrumHitPlan planDrumHit (DrumBank bank, int slot, int lane, float velocity, double ppq,
                                      std::shared_ptr<LoadedSample> sample, double tempo) const;
    tolvane::BassNotePlan planBassNote (int slot, int noteOffset, float velocity, std::shared_ptr<LoadedSample> sample) const;
    // The depth a lane's voice is mixed at, at a song position.
    float getLaneMixDepth (DrumBank bank, int lane, double ppq) const;
    // The depth stage of rendered drum voices, filtered in place side by side; sets each one's room send.
    void runDepthStage (VoiceSetRefs voices, tolvane::DepthStageVoice* drums, int drumCount, int numSamples, double ppq);
    void mixVoiceSources (VoiceSetRefs voices, juce::AudioBuffer<float>& buffer, const VoiceMixSpan& span,
                          const tolvane::MixSource* drums, int drumCount, const float* const* bass);
    void prepareOfflineRenderScratch (double sampleRate, int blockLength);

    // groove generation
    void serveOutstandingGrooveGenerations (const juce::Thread* worker);
    void runRequestedGeneration (DrumBank bank, bool variation, bool fullTimeline);
    void copyCoreSlotToShadow (int slot);
    void writeShadowStep (int slot, int lane, int step, float velocity, float timing);
    void deriveShadowLane (int slot, int lane);
    GrooveRunContext readGrooveRunContext (DrumBank bank, bool variation, juce::Random& random) const;
    struct DecodedLaneSample
    {
        SamplePoint point;
        std::shared_ptr<LoadedSample> sample;
        std::pair<int, float> pitch { -1, 0.0f };
    };
    using DecodedLaneSamples = std::array<DecodedLaneSample, tolvane::numLanes>;
    DecodedLaneSamples decodeGeneratedLaneSamples (DrumBank bank, const GrooveGenerationResult& result);
    // Replaces a lane's assignment with an already decoded sample (the lane-assignment lock is taken inside).
    void storeLaneSampleAssignment (DrumBank bank, int lane, const SamplePoint& point, std::shared_ptr<LoadedSample> sample,
                                    std::pair<int, float> pitch, int64_t similaritySourceId, int similarityIndex);

    // Lab chain and beatbox capture steps of the audio callback.
    void applyLabProcessing (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double tempoBpm);
    void runLabPass (juce::AudioBuffer<float>& out, int outStart, int busStart, int numSamples, double bpm);
    void decayLabVisualState (int slot) noexcept;
    void resetLabSlotRuntimes() noexcept;
    const juce::AudioBuffer<float>* resolveLabShapeSource (int slot, LabTarget target, int numSamples) const noexcept;
    struct LabLevel
    {
        float peak = 0.0f, rms = 0.0f;
    };
    static LabLevel measureLabBuffer (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;
    // One runtime's effect over a buffer in a given configuration, with the slot's amount and motion; returns the
    // effect's activity and movement.
    struct LabEffectReport
    {
        float activity = 0.0f, movement = 0.0f;
    };
    LabEffectReport processLabVoice (int slot, LabSlotRuntime& runtime, const tolvane::LabSlotConfig& config,
                                     juce::AudioBuffer<float>& buffer, int numSamples, double bpm,
                                     const juce::AudioBuffer<float>* shapeSource);
    void updateLabVisualState (int slot, const LabLevel& level, const LabEffectReport& report) noexcept;
    // The chain's part for one runtime of a slot: its bus through the effect into the bus or the returns.
    void runLabVoice (int slot, LabSlotRuntime& runtime, const tolvane::LabSlotConfig& config, bool audible, float crowd,
                      int n, double bpm);
    LabSlotRuntime& labSlotRuntime (int slot) noexcept { return labSlotVoices[static_cast<size_t> (slot)].current(); }
    static float readLabControl (const std::atomic<float>* ref, float fallback) noexcept;
    void processBeatboxCapture (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples,
                                double tempoBpm, const PlayPosition& position, bool hostPlaying);
    bool armBeatboxCapture (int countIn, int bars, double samplesPerBeat, const PlayPosition& position, bool hostPlaying) noexcept;
    void processHostSyncedBeatboxBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples,
                                        int countIn, double samplesPerBeat, double ppq, int stateAtStart) noexcept;
    void processFreeRunningBeatboxBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples,
                                         int countIn, int bars, double samplesPerBeat) noexcept;
    bool recordBeatboxSamples (const juce::AudioBuffer<float>& input, int first, int count) noexcept;
    void cancelBeatboxCapture() noexcept;
    void finalizeBeatboxCapture() noexcept;
    void triggerBeatboxMetronomePulse (int beatsRemaining) noexcept;
    void renderBeatboxMetronomeClick (juce::AudioBuffer<float>& output, int startSample, bool accent) noexcept;
    void setBeatboxAudioStatus (int code) noexcept;
    void setBeatboxStatusText (const juce::String& text);
    void resetBeatboxTakeCounters() noexcept;
    void enterBeatboxState (int state, int statusCode) noexcept;

    //============================================================================== members, in construction order
    RuntimeMode runtimeMode = 0;
    juce::AudioProcessorValueTreeState parameters;
    tolvane::BinauralHrirLoadTrigger binauralHrirLoadTrigger { parameters };

    template <typename Cell>
    using SlotLaneStepArray = std::array<std::array<std::array<Cell, tolvane::numSteps>, tolvane::numLanes>, tolvane::numPatternSlots>;

    std::array<SlotLaneStepArray<PatternCell>, tolvane::numBanks> patternCells;
    std::array<std::array<BassPatternCell, tolvane::numSteps>, tolvane::numPatternSlots> bassPatternCells;
    SlotLaneStepArray<std::array<BeatboxRetriggerCell, 1>> beatboxRetriggerCells;
    std::array<std::array<GrooveMacroState, tolvane::numPatternSlots>, tolvane::numBanks> grooveMacroStates;
    std::array<std::array<std::atomic<int>, tolvane::numPatternSlots>, tolvane::numBanks> patternStepGrids {};

    std::array<DrumVoice, tolvane::numLanes> coreDrumVoices;
    std::array<DrumVoice, tolvane::numLanes> shadowDrumVoices;

    juce::AudioBuffer<float> voiceScratchBuffer, labSlotBuffer, labDryInputBuffer;
    std::array<juce::AudioBuffer<float>, tolvane::numLabTargets> labDryBuses, labProcessedBuses, labReturnBuses;
    juce::AudioBuffer<float> roomSendBuffer;

    BassVoice bassVoice;

    std::array<std::array<LaneParameterRefs, tolvane::numLanes>, tolvane::numBanks> laneParameterRefs {};
    std::array<std::array<LaneParameterDefaults, tolvane::numLanes>, tolvane::numBanks> laneParameterDefaults {};
    BassParameterRefs bassParameterRefs;
    std::array<LabSlotParameterRefs, tolvane::numLabSlots> labSlotParameterRefs {};
    std::array<tolvane::LabSlotVoices, tolvane::numLabSlots> labSlotVoices;
    std::array<bool, tolvane::numLabTargets> labBusUsable {}, labBusTouched {}; // per Lab pass
    std::array<LabVisualStateAtomic, tolvane::numLabSlots> labVisualStates;
    std::atomic<bool> labResetRequested { false }; // set by clearLabChain, carried out by the next Lab pass
    std::array<std::array<BridgeDepthLaneRuntime, tolvane::numLanes>, tolvane::numBanks> bridgeDepthRuntimes {};
    tolvane::RoomReverb roomReverb;
    std::array<juce::ValueTree, numSceneSlots> sceneSlots;
    GlobalParameterRefs globalParameterRefs;

    std::array<std::atomic<int>, tolvane::numBanks> selectedLanes {};
    std::atomic<int> currentStep { -1 };
    std::atomic<double> barPosition { 0.0 };
    std::atomic<double> trackedTempoBpm { 120.0 };
    std::atomic<double> displayTempoBpm { 120.0 };
    std::atomic<bool> tempoHalved { false };
    std::atomic<bool> standaloneTransportRunning { true };

    std::atomic<float> bassDuckMeter { 0.0f };
    std::atomic<float> inputPeakMeter { 0.0f }, inputRmsMeter { 0.0f };
    std::atomic<float> outputPeakMeter { 0.0f }, outputRmsMeter { 0.0f }, outputClipMeter { 0.0f };

    std::array<std::atomic<bool>, tolvane::numPatternSlots> patternSlotEnabled {};
    std::array<std::atomic<int>, tolvane::numSongBars> arrangementBarSlots {};
    std::atomic<int> arrangementBarCount { 4 };
    std::atomic<int> activePatternSlot { 0 };
    std::atomic<int> currentArrangementBar { 0 };
    std::atomic<int> currentPlaybackSlot { 0 };

    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<int> currentBlockSize { 512 };

    juce::SmoothedValue<float> masterGainSmoother, shadowMixSmoother;
    double internalSongPpq = 0.0;
    bool transportWasRunning = false;

    // Playback engine, audio thread only unless atomic.
    bool captureMuteLatched = false;
    bool roomReverbRinging = false;
    bool hostWindowValid = false;       // the previous block ran the host clock; its window ended at hostWindowEndPpq
    double hostWindowEndPpq = 0.0;
    std::vector<ScheduledLaneEvent> scheduledEvents;   // reserved by the constructor, never grown while playing
    // The scheduler's step timings, kept from block to block (on the heap: it is large).
    std::unique_ptr<tolvane::LaneTimingCache> laneTimingCache = std::make_unique<tolvane::LaneTimingCache>();

    // Lane notes of this block's MIDI input, started at their own sample while the block renders.
    struct PendingMidiAudition
    {
        int position = 0, lane = 0;
        float velocity = 0.0f;
    };
    static constexpr int maxPendingMidiAuditions = 256;
    std::array<PendingMidiAudition, maxPendingMidiAuditions> pendingMidiAuditions {};
    int numPendingMidiAuditions = 0, nextPendingMidiAudition = 0;
    tolvane::AuditionQueue auditionQueue;
    juce::MidiBuffer splitMidiStretch, splitMidiOutput; // sized by prepareToPlay
    std::atomic<juce::Thread::ThreadID> audioCallbackThread { nullptr };

    // MIDI output that falls past the end of its block, sent at its place in the following block.
    struct PendingMidiNote
    {
        int channel = 1, note = 0, samplesUntilDue = 0;
        float velocity = 0.0f; // 0 for a note-off
    };
    static constexpr int maxPendingMidiNotes = 512;
    std::array<PendingMidiNote, maxPendingMidiNotes> pendingMidiNotes {};
    int numPendingMidiNotes = 0;
    int midiOutputBlockLength = std::numeric_limits<int>::max();

    juce::Random processorRandom;
    juce::CriticalSection processorRandomLock;   // held for one draw at a time

    juce::CriticalSection presetLock;
    juce::String currentPresetName { "-- init --" };
    juce::CriticalSection historyLock;
    juce::CriticalSection recentGrooveLock, kitHistoryLock;
    juce::CriticalSection renderLock;
    juce::ReadWriteLock libraryLock;
    juce::CriticalSection sampleAssignmentLock;
    juce::CriticalSection sampleScanLock, scanFileLock;

    std::vector<SamplePoint> samplePoints;
    juce::StringArray sampleFolders;
    std::map<juce::String, SampleAnalysisCacheEntry> sampleAnalysisCache;
    std::map<juce::String, SampleContentType> sampleContentOverrides;
    tolvane::SampleContentPrototypeBank sampleContentPrototypes = tolvane::makeResetSampleContentPrototypeBank();
    tolvane::LoadedSampleCache loadedSampleCache;
    size_t loadedSampleCacheBudget = tolvane::LoadedSampleCache::defaultByteBudget;
    std::set<juce::String> favouriteSamplePaths;
    std::deque<juce::String> sampleHistory;
    std::deque<std::array<long long, tolvane::numLanes>> kitHistory;
    juce::String currentScanFile;

    std::array<std::array<LaneSampleAssignment, tolvane::numLanes>, tolvane::numBanks> laneSampleAssignments;
    LaneSampleAssignment bassSampleAssignment;
    static constexpr size_t bassHandOffSlot = tolvane::numBanks * tolvane::numLanes;
    tolvane::SampleHandOff<bassHandOffSlot + 1> sampleHandOff;

    std::array<std::array<SpaceTriggerVisualStateAtomic, tolvane::numLanes>, tolvane::numBanks> spaceTriggerStates;
    SpaceTriggerVisualStateAtomic bassSpaceTriggerState;

    std::unique_ptr<GrooveCvaeModel> grooveCvaeModel;
    std::unique_ptr<SampleContentClassifierModel> sampleContentClassifier;
    std::unique_ptr<SampleScanThread> sampleScanThread;
    std::unique_ptr<GrooveGenerationThread> grooveGenerationThread;

    tolvane::PersistentLibrarySettings libraryStateBaseline; // the settings last loaded, restored or saved
    std::atomic<bool> sampleAnalysisCacheUnsaved { false };
    std::set<juce::String> sampleAnalysisCacheWrittenPaths; // the entries this instance last wrote to the cache file

    std::atomic<uint64_t> sampleLibraryRevision { 0 };
    std::atomic<bool> sampleScanInProgress { false };
    std::atomic<float> sampleScanProgress { 0.0f };
    std::atomic<bool> sampleScanRequested { false };

    std::atomic<uint64_t> generationRequestSerial { 0 };
    std::atomic<uint64_t> generationCompletedSerial { 0 };
    std::atomic<bool> generationPending { false };
    std::atomic<int> generationBank { 0 };
    std::atomic<bool> generationVariation { false };
    std::atomic<bool> generationFullTimeline { false };
    // Every state apply counts itself; a generation requested before the latest one is stale when it finishes.
    juce::CriticalSection stateApplyLock; // held by a state apply and by the apply of a generated groove
    std::atomic<uint64_t> stateApplySerial { 0 };
    std::atomic<uint64_t> generationRequestStateSerial { 0 }, servedRequestStateSerial { 0 };
    GrooveCandidateSource grooveCandidateSource = tolvane::makeProceduralCandidateSource(); // neural too once the decoder loads

    // Beatbox capture. The audio thread writes the capture buffer only while beatboxBufferWriting is set, which it
    // sets only when no message-side holder (an analysis copy or an import) uses the buffer.
    juce::CriticalSection beatboxLock;
    juce::AudioBuffer<float> beatboxCaptureBuffer;
    juce::AudioBuffer<float> beatboxCaptureInputBuffer;
    std::atomic<int> beatboxCaptureBars { 1 };
    std::atomic<int> beatboxCountInBars { 1 };
    std::atomic<int> beatboxCountInBeatsRemaining { 0 };
    std::atomic<int> beatboxCapturedSamples { 0 };
    std::atomic<int> beatboxCaptureLength { 0 };
    std::atomic<double> beatboxCaptureSampleRate { 44100.0 };
    std::atomic<float> beatboxCaptureProgress { 0.0f };
    std::atomic<int> beatboxCaptureState { 0 };
    std::atomic<bool> beatboxHasCapture { false };
    std::atomic<bool> beatboxAutoGenerateRequested { false };
    std::atomic<bool> beatboxArmRequested { false };
    std::atomic<bool> beatboxStopRequested { false };
    std::atomic<uint32_t> beatboxMetronomePulseSerial { 0 };
    juce::String beatboxStatusText { "Beatbox capture idle." };
    bool beatboxHostSynced = false;
    double beatboxRecordStartPpq = -1.0;
    double beatboxRecordEndPpq = -1.0;
    double beatboxCountInStartPpq = -1.0;
    double beatboxCountInSamplesRemaining = 0.0;
    double beatboxRecordSamplesRemaining = 0.0;
    double beatboxSamplesToNextBeat = 0.0;
    int beatboxBeatIndex = -1;
    double beatboxClickPhase = 0.0;
    float beatboxClickGain = 0.0f;
    std::atomic<int> beatboxTakeBars { 1 };            // bars of the capture in the buffer
    mutable std::atomic<int> beatboxBufferHolders { 0 };     // message-side users of the buffer right now
    std::atomic<bool> beatboxBufferWriting { false };  // the audio thread owns the buffer for a take
    std::atomic<uint64_t> beatboxStatusSequence { 0 };
    std::atomic<uint64_t> beatboxAudioStatus { 0 };    // sequence << 8 | code of the audio thread's last status
    uint64_t beatboxStatusTextSequence = 0;            // sequence of beatboxStatusText, under beatboxLock

    // MIDI output settings
    std::atomic<bool> midiOutputEnabled { false };
    std::atomic<int> midiOutputMap { 0 };
    std::atomic<int> midiOutputChannel { 10 };
    std::array<std::atomic<int>, 9> customMidiOutputNotes {};

    juce::CriticalSection exportFolderLock;
    juce::File exportFolder;
    ExportStreamFactory exportStreamFactory;
    std::atomic<int> arrangementRenderCount { 0 };
    int offlineRenderThreads = -1;

    std::deque<HistorySnapshot> undoStack, redoStack;
    std::array<std::deque<RecentGrooveSignature>, tolvane::numBanks> recentGrooveSignatures;
    bool historyTransactionOpen = false;
    bool historyTransactionPushed = false;
    bool applyingHistory = false;

    friend class tolvane::SampleScanThread;
    friend class tolvane::GrooveGenerationThread;
    friend struct SampleLibraryTestAccess;
    friend struct LabTestAccess;
    friend struct StateTestAccess;
    friend struct BeatboxTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneAudioProcessor)
};
