/*
 * Builds and tears down one plug-in instance and answers the host's basic questions about it:
 * buses, programs, editor and generation settings. The constructor looks each parameter up once by
 * its string id and keeps the raw atomic pointers, so the getters below need a single atomic load
 * and no lookup. Writes take the other path, by id through the parameter tree, so that the host is
 * notified. Construction order matters: pointers first, then an empty pattern store, the models,
 * the worker threads, and last the state kept on disk. Destruction stops the workers before
 * anything else goes.
 */
#include "core/PluginProcessor.h"

#include "core/UserFiles.h"
#include "editor/PluginEditor.h"
#include "generation/GrooveGenerationThread.h"
#include "library/SampleScanThread.h"

#include <mutex>

using namespace tolvane;

namespace
{
    constexpr size_t scheduledEventCapacity = 192; // both banks; the Core bank alone needs 96

    // The order must match GlobalParameterRefs member for member, 27 in both. Add, remove or move
    // an entry in the two places together.
    constexpr const char* globalParameterIds[] {
        "master_gain", "tempo", "global_groove", "swing", "density", "humanize", "accent", "generation_mode",
        "generation_style", "generation_substyle", "generation_morph_style", "generation_morph_substyle",
        "generation_morph_blend", "generation_feel", "generation_rhythm_mode", "pan_mode",
        "binaural_hrtf_profile", "full_timeline_generation", "midi_record_enable", "shadow_enable",
        "shadow_mix", "lab_enable", "bass_duck_enable", "bass_duck_amount", "bass_duck_auto",
        "bass_duck_attack", "bass_duck_release"
    };

    constexpr const char* bassParameterKeys[] {
        "level", "length", "tune", "attack", "tone", "drive", "start", "end", "glide", "mode", "retrigger",
        "lock_mode", "lock", "mute", "solo"
    };

    constexpr const char* laneParameterKeys[] {
        "level", "pan", "depth", "elevation", "rear", "movement", "movement_time", "movement_signature",
        "movement_amount", "movement_lr", "movement_fb", "tune", "decay", "tone", "groove", "nudge",
        "probability", "condition", "choke", "lock_mode", "lock", "mute", "solo"
    };

    constexpr const char* labSlotParameterKeys[] {
        "enable", "lock", "effect", "target", "routing", "shape_source", "amount", "motion", "mix"
    };

    // The reference structs are plain runs of pointers in creation order; fill them in that order.
    template <typename Refs, size_t N, typename MakeId>
    void resolveRefs (juce::AudioProcessorValueTreeState& tree, Refs& refs, const char* const (&keys)[N], MakeId&& makeId)
    {
        // Catches a missing or surplus key at compile time, but not two keys in swapped order:
        // those would compile and leave two members reading each other's parameter.
        static_assert (sizeof (Refs) == N * sizeof (std::atomic<float>*), "one pointer per key");
        auto* slots = reinterpret_cast<std::atomic<float>**> (&refs);

        // An id the tree does not know gives a null pointer, which readRaw later turns into the
        // caller's fallback instead of dereferencing it.
        for (size_t i = 0; i < N; ++i)
            slots[i] = tree.getRawParameterValue (makeId (keys[i]));
    }
}

namespace
{
    // Temporary files of saves that a crash cut off, in every folder this program saves into; once per run, and
    // only those untouched for a minute, so that a save running in another instance keeps its file.
    void removeSaveLeftovers (const TolvaneAudioProcessor& processor)
    {
        // A function-local static is shared by the instances in one process, so the first one
        // constructed does the sweep and later ones skip it.
        static std::once_flag once;
        std::call_once (once, [&processor]
        {
            tolvane::removeStaleSaveLeftovers (processor.getPersistentLibraryStateFile().getParentDirectory());
            tolvane::removeStaleSaveLeftovers (processor.getUserPresetFolder());

            const auto exports = processor.getExportFolder();
            tolvane::removeStaleSaveLeftovers (exports);
            // The search is not recursive: it looks only at stem folders lying directly in the
            // export folder.
            for (const auto& stems : exports.findChildFiles (juce::File::findDirectories, false, "Tolvane Meridune Stems*"))
                tolvane::removeStaleSaveLeftovers (stems);
        });
    }
}

// The parameter tree is built in the initialiser list with a reference to this processor;
// everything that reads parameters through cached pointers has to wait for
// resolveParameterReferences in the body.
TolvaneAudioProcessor::TolvaneAudioProcessor (RuntimeMode mode)
    : juce::AudioProcessor (createBusProperties()),
      runtimeMode (mode),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    // Set before the persistent library state is loaded further down, so that the default stands
    // only where that load leaves it alone.
    exportFolder = getDefaultExportFolder();

    const auto defaultNotes = makeDefaultCustomMidiOutputNotes();
    for (size_t i = 0; i < defaultNotes.size(); ++i)
        customMidiOutputNotes[i].store (defaultNotes[i]);

    // Until this has run every cached pointer is null and the getters return their fallbacks. The
    // pointers stay valid as long as the parameter tree lives, so once is enough.
    resolveParameterReferences();

    // A render before the first prepare (some hosts do that) schedules every event too.
    scheduledEvents.reserve (scheduledEventCapacity);

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        // Only slot 0 starts enabled, though all slots are cleared.
        patternSlotEnabled[static_cast<size_t> (slot)].store (slot == 0);
        clearPatternSlot (slot);
    }

    // With every bar on slot 0 and the bar count at 4, a new instance holds a four-bar song that
    // repeats the first pattern.
    for (auto& barSlot : arrangementBarSlots)
        barSlot.store (0);

    arrangementBarCount.store (4);
    activePatternSlot.store (0);
    currentArrangementBar.store (0);
    currentPlaybackSlot.store (0);

    clearGroove();

    // Both models are held in plain unique_ptrs, so they are loaded before a worker thread exists
    // that could look at them during the change.
    loadGrooveCvaeModelAsset();
    loadSampleContentModelAsset();

    sampleScanThread = std::make_unique<SampleScanThread> (*this);
    sampleScanThread->startThread (juce::Thread::Priority::low);

    // In the isolated runtime mode generation runs on the requesting thread.
    if (runtimeMode == 0)
    {
        // In any other mode this pointer stays null, so code that uses the thread must allow for
        // that.
        grooveGenerationThread = std::make_unique<GrooveGenerationThread> (*this);
        grooveGenerationThread->startThread (juce::Thread::Priority::low);
    }

    loadPersistentSampleAnalysisCache();
    loadPersistentLibraryState();
    // Runs after the library state is loaded, because the sweep asks for the export folder and
    // should see the one now in force.
    removeSaveLeftovers (*this);
}

TolvaneAudioProcessor::~TolvaneAudioProcessor()
{
    // The workers hold a reference to this object, and several atomics are declared after them in
    // the class. Left to the implicit member destruction, those atomics would go first while a
    // thread might still run. Resetting here also means that no scan is changing the analysis
    // cache while it is saved below.
    grooveGenerationThread.reset();
    sampleScanThread.reset();

    // The library-state file is written by the operations that change it, never here: an instance that
    // closes must not overwrite what another instance saved since.
    if (sampleAnalysisCacheUnsaved.load())
        savePersistentSampleAnalysisCache();
}

// Fills every cached parameter pointer, and for each lane of both banks the default values that
// stand in when a parameter holds a non-finite number.
void TolvaneAudioProcessor::resolveParameterReferences()
{
    resolveRefs (parameters, globalParameterRefs, globalParameterIds, [] (const char* id) { return juce::String (id); });
    resolveRefs (parameters, bassParameterRefs, bassParameterKeys, [] (const char* key) { return makeBassParameterId (key); });

    for (int lane = 0; lane < numLanes; ++lane)
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            resolveRefs (parameters, laneParameterRefs[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)],
                         laneParameterKeys, [bank, lane] (const char* key) { return makeLaneParameterId (bank, lane, key); });

            auto defaultOf = [this, bank, lane] (const char* key, float fallback)
            {
                // getDefaultValue is normalised to 0..1, while the stored defaults are in the
                // parameter's own units, hence the conversion.
                const auto* parameter = parameters.getParameter (makeLaneParameterId (bank, lane, key));
                return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : fallback;
            };

            auto& defaults = laneParameterDefaults[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)];
            // Each member's initial value from the struct serves as the fallback, so a missing
            // parameter leaves it unchanged.
            defaults.level = defaultOf ("level", defaults.level);
            defaults.pan = defaultOf ("pan", defaults.pan);
            defaults.depth = defaultOf ("depth", defaults.depth);
            // Elevation is the exception: its fallback depends on the lane's place in the spatial
            // scene, not on the struct's 0.
            defaults.elevation = defaultOf ("elevation", laneElevationDegreesForSpatialScene (lane));
            defaults.tune = defaultOf ("tune", defaults.tune);
            defaults.decay = defaultOf ("decay", defaults.decay);
            defaults.tone = defaultOf ("tone", defaults.tone);
            defaults.probability = defaultOf ("probability", defaults.probability);
        }

    for (int slot = 0; slot < numLabSlots; ++slot)
        resolveRefs (parameters, labSlotParameterRefs[static_cast<size_t> (slot)], labSlotParameterKeys,
                     [slot] (const char* key) { return makeLabSlotParameterId (slot, key); });
}

// Takes the value in the parameter's own units. An unknown id is ignored, so callers need not
// check first.
void TolvaneAudioProcessor::writeParameterValue (const juce::String& parameterId, float value, bool asGesture)
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // The host interface works in 0..1; passing the plain value on would set the wrong position
    // for any parameter whose range is not 0..1.
    const auto normalised = parameter->convertTo0to1 (value);

    // Begin and end must stay paired around the write, since hosts use them to tell when a user's
    // automation move starts and stops. Callers already inside a gesture, or writing without one,
    // pass false.
    if (asGesture)
        parameter->beginChangeGesture();

    parameter->setValueNotifyingHost (normalised);

    if (asGesture)
        parameter->endChangeGesture();
}

void TolvaneAudioProcessor::writeLaneParameter (DrumBank bank, int lane, const char* key, float value, bool asGesture)
{
    if (isValidLane (lane))
        writeParameterValue (makeLaneParameterId (bank, lane, key), value, asGesture);
}

// The order of the outputs is fixed by the code that routes to them by index: Main is 0, the eight
// lanes are 1 to 8, Shadow is 9 and Rumble is 10, the number getDirectOutputBusIndexForBass
// returns. Inserting a bus in the middle would shift those after it.
TolvaneAudioProcessor::BusesProperties TolvaneAudioProcessor::createBusProperties()
{
    auto properties = BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Main", juce::AudioChannelSet::stereo(), true);

    // withOutput returns a changed copy, so the result has to be assigned back. The lane outputs
    // start disabled until the host turns them on.
    for (const auto& lane : getLaneDescriptors())
        properties = properties.withOutput (lane.name, juce::AudioChannelSet::stereo(), false);

    return properties.withOutput ("Shadow", juce::AudioChannelSet::stereo(), false)
                     .withOutput ("Rumble", juce::AudioChannelSet::stereo(), false);
}

bool TolvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A disabled main output fails here too, as its empty channel set is not stereo.
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    // Starts at 1 because bus 0 was tested above with the stricter rule; the direct outputs may
    // also be off.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }

    // The input is declared mono, but a stereo source is accepted as well, and so is none.
    for (const auto& set : layouts.inputBuses)
        if (! set.isDisabled() && set != juce::AudioChannelSet::mono() && set != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

const juce::String TolvaneAudioProcessor::getName() const { return "Tolvane Meridune"; }
bool TolvaneAudioProcessor::acceptsMidi() const { return true; }
bool TolvaneAudioProcessor::producesMidi() const { return true; }
bool TolvaneAudioProcessor::isMidiEffect() const { return false; }
bool TolvaneAudioProcessor::hasEditor() const { return true; }
// One program is reported rather than none because some hosts cope badly with zero. Its name is
// the current preset's, whatever index is asked for.
int TolvaneAudioProcessor::getNumPrograms() { return 1; }
int TolvaneAudioProcessor::getCurrentProgram() { return 0; }
void TolvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String TolvaneAudioProcessor::getProgramName (int) { return getCurrentPresetName(); }

void TolvaneAudioProcessor::changeProgramName (int, const juce::String& newName)
{
    // An empty name from the host is dropped, so the preset keeps the name it has.
    if (newName.isNotEmpty())
        setCurrentPresetNameInternal (newName);
}

juce::AudioProcessorEditor* TolvaneAudioProcessor::createEditor()
{
    return new TolvaneAudioProcessorEditor (*this);
}

bool TolvaneAudioProcessor::isMidiRecordingEnabled() const
{
    // The raw value of a switch is a float, so it is compared with the midpoint; a missing
    // parameter reads as off.
    return readRaw (globalParameterRefs.midiRecordEnable, 0.0f) > 0.5f;
}

TolvaneAudioProcessor::GenerationMode TolvaneAudioProcessor::getGenerationMode() const
{
    // This getter and the choice getters after it read 0 when their parameter is missing, and
    // leave turning the number into an enum value to the shared converters.
    return generationModeFromChoiceValue (readRaw (globalParameterRefs.generationMode, 0.0f));
}

TolvaneAudioProcessor::GenerationStyle TolvaneAudioProcessor::getGenerationStyle() const
{
    return generationStyleFromChoiceValue (readRaw (globalParameterRefs.generationStyle, 0.0f));
}

TolvaneAudioProcessor::GenerationSubstyle TolvaneAudioProcessor::getGenerationSubstyle() const
{
    return generationSubstyleFromChoiceValue (readRaw (globalParameterRefs.generationSubstyle, 0.0f));
}

TolvaneAudioProcessor::GenerationStyle TolvaneAudioProcessor::getGenerationMorphStyle() const
{
    return generationStyleFromChoiceValue (readRaw (globalParameterRefs.generationMorphStyle, 0.0f));
}

TolvaneAudioProcessor::GenerationSubstyle TolvaneAudioProcessor::getGenerationMorphSubstyle() const
{
    return generationSubstyleFromChoiceValue (readRaw (globalParameterRefs.generationMorphSubstyle, 0.0f));
}

TolvaneAudioProcessor::GenerationFeel TolvaneAudioProcessor::getGenerationFeel() const
{
    return generationFeelFromChoiceValue (readRaw (globalParameterRefs.generationFeel, 0.0f));
}

TolvaneAudioProcessor::GenerationRhythmMode TolvaneAudioProcessor::getGenerationRhythmMode() const
{
    return generationRhythmModeFromChoiceValue (readRaw (globalParameterRefs.generationRhythmMode, 0.0f));
}

float TolvaneAudioProcessor::getGenerationMorphBlend() const
{
    const auto blend = readRaw (globalParameterRefs.generationMorphBlend, 0.5f);
    // The finite test must come before the clamp, because jlimit compares and would let a NaN
    // through. So 1.3 becomes 1.0, but NaN and infinity both become the even blend 0.5.
    return std::isfinite (blend) ? juce::jlimit (0.0f, 1.0f, blend) : 0.5f;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plug-in wrapper calls this once per instance and takes ownership. Mode 0 gives the
    // instance its own generation thread.
    return new TolvaneAudioProcessor (0);
}
