/*
 * Builds the list of parameters the processor offers to the host: a global block, a bass block, a
 * Core and a Shadow block for each drum lane, and a block for each LAB slot. Small helpers wrap
 * each entry and append it to one shared list, so the order of the calls is the order of the
 * parameters. Values are saved and looked up by ID, so changing an ID cuts existing sessions off
 * from its value, while the name is only shown. An ID may occur only once in the whole list.
 */
#include "core/PluginProcessor.h"
#include "core/StateValues.h"

using namespace tolvane;

namespace
{
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    // The default has to lie within start..end, and values snap to multiples of interval counted
    // from start. Typed text passes through readTyped and is then limited to the range, so 500
    // typed for the tempo ends at 174.
    void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
                   float start, float end, float interval, float defaultValue)
    {
        // Typed values are read with the exponent bound of the state readers (the framework's reader overflows).
        const auto readTyped = [] (const juce::String& text) { return state::boundedNumberText (text).getFloatValue(); };
        list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id },
                                                                     name,
                                                                     juce::NormalisableRange<float> (start, end, interval),
                                                                     defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withValueFromStringFunction (readTyped)));
    }

    // The value is an index into choices, so reordering the list changes what a saved index
    // selects. Host automation is normalised over the list's length: index 1 of three choices is
    // 0.5, but index 1 of four is about 0.33, so even appending a choice shifts existing
    // automation.
    void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id }, name, choices, defaultIndex));
    }

    void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id }, name, defaultValue));
    }

    void addGlobalParameters (ParameterList& list)
    {
        addFloat  (list, "master_gain", "Master Gain", 0.0f, 1.3f, 0.001f, 0.85f);
        // The default of 120 is also the fallback that transcribeBeatboxCaptureToPattern passes
        // when it reads this parameter.
        addFloat  (list, "tempo", "Tempo", 70.0f, 174.0f, 0.01f, 120.0f);
        addChoice (list, "global_groove", "Global Groove", getGlobalGrooveChoices(), 0);
        // The ID and the shown name differ here, and code has to ask for "swing".
        addFloat  (list, "swing", "Groove Amount", 0.0f, 1.0f, 0.001f, 0.0f);
        addFloat  (list, "density", "Density", 0.0f, 1.0f, 0.001f, 0.72f);
        addFloat  (list, "humanize", "Humanize", 0.0f, 1.0f, 0.001f, 0.35f);
        addFloat  (list, "accent", "Accent", 0.0f, 1.0f, 0.001f, 0.55f);
        addChoice (list, "generation_mode", "Generation Mode", getGenerationModeChoices(), 0);
        addChoice (list, "generation_style", "Generation Style", getGenerationStyleChoices(), 0);
        addChoice (list, "generation_substyle", "Generation Substyle", getGenerationSubstyleChoices(), 0);
        // The morph pair uses the same choice lists as the main style and substyle, so an index
        // means the same entry in both.
        addChoice (list, "generation_morph_style", "Generation Morph Style", getGenerationStyleChoices(), 0);
        addChoice (list, "generation_morph_substyle", "Generation Morph Substyle", getGenerationSubstyleChoices(), 0);
        addFloat  (list, "generation_morph_blend", "Generation Morph Blend", 0.0f, 1.0f, 0.001f, 0.5f);
        addChoice (list, "generation_feel", "Generation Feel", getGenerationFeelChoices(), 0);
        addChoice (list, "generation_rhythm_mode", "Generation Rhythm Mode", getGenerationRhythmModeChoices(), 0);
        addChoice (list, "pan_mode", "Pan Mode", getPanModeChoices(), 0);
        addChoice (list, "binaural_hrtf_profile", "Binaural HRTF Profile", getBinauralHrtfProfileChoices(), 0);
        addBool   (list, "full_timeline_generation", "Full Arrangement Generation", false);
        addBool   (list, "midi_record_enable", "MIDI Record Enable", false);
        addBool   (list, "shadow_enable", "Shadow Orbit Enable", false);
        addFloat  (list, "shadow_mix", "Shadow Mix", 0.0f, 1.0f, 0.001f, 0.34f);
        addBool   (list, "lab_enable", "LAB Enable", false);
        addBool   (list, "bass_duck_enable", "Bass Duck Enable", false);
        addFloat  (list, "bass_duck_amount", "Bass Duck Amount", 0.0f, 1.0f, 0.001f, 0.55f);
        addBool   (list, "bass_duck_auto", "Bass Duck Auto", true);
        // The step is a tenth of the usual 0.001 because the range begins at 0.001, where a
        // coarser step would double the value at once.
        addFloat  (list, "bass_duck_attack", "Bass Duck Attack", 0.001f, 0.05f, 0.0001f, 0.006f);
        addFloat  (list, "bass_duck_release", "Bass Duck Release", 0.05f, 0.45f, 0.0001f, 0.18f);
    }

    // The IDs come from makeBassParameterId, so a lookup has to build its key with the same
    // function rather than spell it out.
    void addBassParameters (ParameterList& list)
    {
        addFloat  (list, makeBassParameterId ("level"), "Bass Level", 0.0f, 1.2f, 0.001f, 0.88f);
        addFloat  (list, makeBassParameterId ("length"), "Bass Length", 0.2f, 10.0f, 0.001f, 1.8f);
        addFloat  (list, makeBassParameterId ("tune"), "Bass Tune", -24.0f, 24.0f, 0.01f, 0.0f);
        addFloat  (list, makeBassParameterId ("attack"), "Bass Attack", 0.0f, 0.6f, 0.0005f, 0.0f);
        addFloat  (list, makeBassParameterId ("tone"), "Bass Tone", 0.0f, 1.0f, 0.001f, 0.5f);
        addFloat  (list, makeBassParameterId ("drive"), "Bass Drive", 0.0f, 1.0f, 0.001f, 0.28f);
        // Start and End have independent ranges, so the host can set Start to 0.8 while End is
        // 0.3; nothing in the layout ties them together.
        addFloat  (list, makeBassParameterId ("start"), "Bass Start", 0.0f, 0.99f, 0.001f, 0.0f);
        addFloat  (list, makeBassParameterId ("end"), "Bass End", 0.0f, 1.0f, 0.001f, 1.0f);
        addFloat  (list, makeBassParameterId ("glide"), "Bass Glide", 0.0f, 0.6f, 0.0005f, 0.0f);
        addChoice (list, makeBassParameterId ("mode"), "Bass Mode", getBassPlaybackModeChoices(), 0);
        addBool   (list, makeBassParameterId ("retrigger"), "Bass Retrigger", true);
        addChoice (list, makeBassParameterId ("lock_mode"), "Bass Lock Mode", getLaneLockModeChoices(), 0);
        addBool   (list, makeBassParameterId ("lock"), "Bass Lock", false);
        addBool   (list, makeBassParameterId ("mute"), "Bass Mute", false);
        addBool   (list, makeBassParameterId ("solo"), "Bass Solo", false);
    }

    // Adds the same 23 parameters for either bank; only IDs, names and some defaults depend on
    // bank and lane. The lane indexes the descriptor table directly, so it must be a valid lane
    // number.
    void addLaneParameters (ParameterList& list, DrumBank bank, int lane)
    {
        const bool shadow = isShadowBank (bank);
        // Lanes 0 to 3 share one set of decay, tone and groove defaults and the later lanes
        // another. The level default splits elsewhere, after lane 1.
        const bool shell = lane < 4;
        // Core names carry no bank, so the suffix is what tells the two banks apart in a host's
        // parameter list.
        const auto prefix = juce::String (getLaneDescriptors()[static_cast<size_t> (lane)].name) + (shadow ? " Shadow" : "");
        const auto id = [bank, lane] (const char* key) { return makeLaneParameterId (bank, lane, key); };

        const float level = lane < 2 ? (shadow ? 0.82f : 0.95f) : (shadow ? 0.72f : 0.82f);
        // Lanes 4 and 5 start on opposite sides, and the Shadow bank mirrors them more narrowly:
        // lane 4 is at -0.2 in Core and at 0.16 in Shadow. The other lanes start in the centre.
        const float pan = lane == 4 ? (shadow ? 0.16f : -0.2f) : lane == 5 ? (shadow ? -0.16f : 0.2f) : 0.0f;
        const float decay = shell ? (shadow ? 0.5f : 0.55f) : 0.24f;
        const auto choke = (lane == 4 || lane == 5) ? LaneChokeGroup::Hats : LaneChokeGroup::Off;

        addFloat  (list, id ("level"), prefix + " Level", 0.0f, 1.2f, 0.001f, level);
        addFloat  (list, id ("pan"), prefix + " Pan", -1.0f, 1.0f, 0.001f, pan);
        addFloat  (list, id ("depth"), prefix + " Depth", 0.0f, 1.0f, 0.001f, defaultBridgeDepthForLane (lane, shadow));
        // The default depends on the lane alone, so both banks start at the same elevation, unlike
        // the depth above, which also takes the bank into account.
        addFloat  (list, id ("elevation"), prefix + " Elevation", -45.0f, 45.0f, 0.01f, laneElevationDegreesForSpatialScene (lane));
        addBool   (list, id ("rear"), prefix + " Rear Hemisphere", false);
        addBool   (list, id ("movement"), prefix + " Bridge Movement", false);
        // The default is the third entry, so this list must keep at least three choices.
        addChoice (list, id ("movement_time"), prefix + " Bridge Movement Time", getBridgeMovementTimeChoices(), 2);
        addChoice (list, id ("movement_signature"), prefix + " Bridge Movement Signature", getBridgeMovementSignatureChoices(), 0);
        addFloat  (list, id ("movement_amount"), prefix + " Bridge Movement Amount", 0.0f, 1.0f, 0.001f, 0.55f);
        addFloat  (list, id ("movement_lr"), prefix + " Bridge Movement Left Right", 0.0f, 1.0f, 0.001f, 0.72f);
        addFloat  (list, id ("movement_fb"), prefix + " Bridge Movement Front Back", 0.0f, 1.0f, 0.001f, 0.46f);
        addFloat  (list, id ("tune"), prefix + " Tune", -12.0f, 12.0f, 0.01f, 0.0f);
        addFloat  (list, id ("decay"), prefix + " Decay", 0.08f, 1.4f, 0.001f, decay);
        addFloat  (list, id ("tone"), prefix + " Tone", 0.0f, 1.0f, 0.001f, shell ? 0.52f : 0.72f);
        // Lanes from 4 up start on the second groove choice; a beatbox transcription puts the
        // unlocked Core lanes on choice 0 instead.
        addChoice (list, id ("groove"), prefix + " Groove", getGrooveChoices(), shell ? 0 : 1);
        addFloat  (list, id ("nudge"), prefix + " Shift", -1.0f, 1.0f, 0.001f, 0.0f);
        addFloat  (list, id ("probability"), prefix + " Probability", 0.0f, 1.0f, 0.001f, 1.0f);
        addChoice (list, id ("condition"), prefix + " Condition", getLaneConditionChoices(), 0);
        // The group is converted to its place in the choice list, so the default does not rely on
        // the enum's own numbering.
        addChoice (list, id ("choke"), prefix + " Choke Group", getLaneChokeGroupChoices(), laneChokeGroupToChoiceIndex (choke));
        addChoice (list, id ("lock_mode"), prefix + " Lock Mode", getLaneLockModeChoices(), 0);
        addBool   (list, id ("lock"), prefix + " Lock", false);
        addBool   (list, id ("mute"), prefix + " Mute", false);
        addBool   (list, id ("solo"), prefix + " Solo", false);
    }

    void addLabSlotParameters (ParameterList& list, int slotIndex)
    {
        // One default target for each slot, giving the three slots different starting targets. A
        // fourth slot needs a fourth entry here, or the index below reads past the end; the target
        // list itself needs at least five choices.
        static constexpr int defaultTargets[] { 0, 2, 4 };
        // Shown names count from 1 while the ID gets the zero-based index, so slotIndex 0 appears
        // as "LAB 1".
        const auto prefix = "LAB " + juce::String (slotIndex + 1);
        const auto id = [slotIndex] (const char* key) { return makeLabSlotParameterId (slotIndex, key); };

        addBool   (list, id ("enable"), prefix + " Enable", false);
        addBool   (list, id ("lock"), prefix + " Lock", false);
        addChoice (list, id ("effect"), prefix + " Effect", getLabEffectChoices(), 0);
        addChoice (list, id ("target"), prefix + " Target", getLabTargetChoices(), defaultTargets[slotIndex]);
        addChoice (list, id ("routing"), prefix + " Routing", getLabRoutingModeChoices(), 0);
        addChoice (list, id ("shape_source"), prefix + " Shape Source", getLabSpectralShapeSourceChoices(), 0);
        addFloat  (list, id ("amount"), prefix + " Amount", 0.0f, 1.0f, 0.001f, 0.45f);
        addFloat  (list, id ("motion"), prefix + " Motion", 0.0f, 1.0f, 0.001f, 0.4f);
        addFloat  (list, id ("mix"), prefix + " Mix", 0.0f, 1.0f, 0.001f, 0.45f);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout TolvaneAudioProcessor::createParameterLayout()
{
    ParameterList list;
    // With eight lanes and three LAB slots the total is 27 global + 15 bass + 16 x 23 lane + 3 x 9
    // LAB = 437. The number only avoids reallocation: a wrong count would still give a complete
    // list, but it should follow any added parameter.
    list.reserve (437);

    addGlobalParameters (list);
    addBassParameters (list);

    // The banks alternate lane by lane. After the 42 global and bass entries each lane takes 46
    // places, so lane 3 begins at index 42 + 138 = 180 in Core and at 203 in Shadow. A parameter
    // inserted in a block moves all later indices, which matters to hosts that address parameters
    // by position.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        addLaneParameters (list, DrumBank::Core, lane);
        addLaneParameters (list, DrumBank::Shadow, lane);
    }

    for (int slot = 0; slot < numLabSlots; ++slot)
        addLabSlotParameters (list, slot);

    // The layout moves the pointers out of the list and takes ownership, so the list holds only
    // empty pointers afterwards and must not be used again.
    return { list.begin(), list.end() };
}
