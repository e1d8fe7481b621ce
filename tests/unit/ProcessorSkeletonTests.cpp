/*
 * Pins down what a host, the editor and saved state can see of the processor: its parameter list,
 * defaults, buses, setters, lock decoding, MIDI notes and tail length. Apart from the
 * lane-matching checks, each test builds its own processor, so nothing carries over from one to
 * the next. Values go in through setParameter or the processor's setters and come back through
 * rawValue or its getters, which checks that the parameters and the typed interface agree. Only
 * the last test prepares the processor and renders a block.
 */
#include <gtest/gtest.h>

#include "TestParameters.h"
#include "lab/LabSlotRuntime.h"

using namespace tolvane;
using Processor = TolvaneAudioProcessor;
using testparams::setParameter;
using testparams::rawValue;

namespace
{
    // Counts the host notifications of one parameter.
    struct ChangeCounter : juce::AudioProcessorParameter::Listener
    {
        // A complete gesture adds two to gestures, one call for its begin and one for its end.
        int values = 0, gestures = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
    };
}

TEST (ParameterLayout, OrderCountAndNames)
{
    Processor p;
    const auto& params = p.getParameters();
    // An exact count, so adding or removing a parameter fails here. It is an ASSERT because the
    // loop below indexes up to the last entry.
    ASSERT_EQ (params.size(), 437);

    // Positions count from 1. Each lane takes 23 parameters per bank, Core before Shadow: 43 + 23
    // = 66 and 66 + 23 = 89. Eight lanes in two banks fill 16 * 23 = 368 places, and 43 + 368 =
    // 411 is where the lab slots begin. Inserting a parameter earlier shifts everything after it.
    const std::pair<int, const char*> positions[] {
        { 1, "master_gain" }, { 28, "bass_level" }, { 43, "lane0_level" }, { 66, "shadow_lane0_level" },
        { 89, "lane1_level" }, { 411, "lab_slot_1_enable" }, { 437, "lab_slot_3_mix" },
    };
    for (const auto& [position, id] : positions)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[position - 1]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), id) << "position " << position;
    }

    const std::pair<const char*, const char*> names[] {
        { "swing", "Groove Amount" }, { "shadow_enable", "Shadow Orbit Enable" }, { "lane0_level", "THUMP Level" },
        { "shadow_lane0_level", "THUMP Shadow Level" }, { "lane7_nudge", "TEXTURE Shift" },
        { "lab_slot_2_shape_source", "LAB 2 Shape Source" }, { "bass_lock_mode", "Bass Lock Mode" },
        { "full_timeline_generation", "Full Arrangement Generation" },
    };
    for (const auto& [id, name] : names)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The limit of 100 characters keeps getName from shortening the longer names.
        EXPECT_EQ (parameter->getName (100), name);
    }
}

TEST (ParameterLayout, Defaults)
{
    Processor p;
    // Values are in each parameter's own units, not 0 to 1. The banks have separate defaults for
    // the same lane: lane 0's level is 0.95 in Core and 0.82 in Shadow.
    const std::pair<const char*, float> defaults[] {
        { "lane0_level", 0.95f }, { "lane2_level", 0.82f }, { "shadow_lane0_level", 0.82f },
        { "shadow_lane7_level", 0.72f }, { "lane4_pan", -0.2f }, { "shadow_lane4_pan", 0.16f },
        { "lane5_choke", 1.0f }, { "lane6_choke", 0.0f }, { "lane4_groove", 1.0f }, { "lane3_groove", 0.0f },
        { "shadow_lane3_decay", 0.5f }, { "lane3_decay", 0.55f }, { "lane0_movement_time", 2.0f },
        { "lab_slot_1_target", 0.0f }, { "lab_slot_2_target", 2.0f }, { "lab_slot_3_target", 4.0f },
        { "master_gain", 0.85f }, { "tempo", 120.0f }, { "bass_duck_auto", 1.0f }, { "bass_retrigger", 1.0f },
        { "bass_duck_attack", 0.006f }, { "lane1_depth", 0.20f }, { "shadow_lane7_depth", 0.82f },
        { "lane5_elevation", 34.0f }, { "lane6_tone", 0.72f }, { "lane0_tone", 0.52f },
    };
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (rawValue (p, id), value, 1.0e-5f) << id;
}

// Text typed for a value (a slider's text box, a host's field) is read like the state's numbers: an
// exponent too long for the framework's reader saturates instead of wrapping round.
TEST (ParameterLayout, TypedValuesSaturate)
{
    Processor p;
    auto* tempo = p.getValueTreeState().getParameter ("tempo");
    ASSERT_NE (tempo, nullptr);
    // 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits. "1e4294967297" would then read as 10
    // and land on the lower limit of 70, whereas saturating gives the upper limit of 174. The last
    // case shows that a long exponent made of leading zeros is still just 2.
    const std::pair<const char*, float> cases[] {
        { "96", 96.0f }, { "1.1e2", 110.0f }, { "1e4294967297", 174.0f }, { "-1e4294967297", 70.0f },
        { "1.3e-4294967297", 70.0f }, { "1.3e000000000000000002", 130.0f },
    };
    // The text becomes a normalised value and is converted back to a tempo, so rounding on the way
    // calls for a tolerance.
    for (const auto& [text, value] : cases)
        EXPECT_NEAR (tempo->convertFrom0to1 (tempo->getValueForText (text)), value, 1.0e-3f) << text;
}

TEST (Processor, NewInstanceState)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Tolvane Meridune");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "-- init --");
    // The index plays no part with a single program: 7 gives the same name as 0, and selecting
    // program 3 below leaves 0 current.
    EXPECT_EQ (p.getProgramName (7), "-- init --");
    // An empty name does not stick; the placeholder is still reported.
    p.changeProgramName (0, {});
    EXPECT_EQ (p.getProgramName (0), "-- init --");
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Night Drive");
    EXPECT_EQ (p.getProgramName (0), "Night Drive");

    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    EXPECT_TRUE (p.isPatternSlotEnabled (0));
    for (int slot = 1; slot < numPatternSlots; ++slot)
        EXPECT_FALSE (p.isPatternSlotEnabled (slot));
    EXPECT_EQ (p.getArrangementBarCount(), 4);
    // Covers every song bar, including those beyond the four in use, so lengthening the song
    // starts from slot 0 too.
    for (int bar = 0; bar < numSongBars; ++bar)
        EXPECT_EQ (p.getArrangementPatternSlot (bar), 0);
    EXPECT_EQ (p.getActivePatternSlot(), 0);
    EXPECT_EQ (p.getBeatboxCaptureStatusText(), "Beatbox capture idle.");
    EXPECT_FALSE (p.isMidiOutputEnabled());
    EXPECT_EQ (p.getMidiOutputChannel(), 10);
    EXPECT_EQ (p.getExportFolder(), Processor::getDefaultExportFolder());
    EXPECT_FALSE (p.isGrooveGenerationPending());
    EXPECT_TRUE (p.hasGrooveDecoder()); // the embedded decoder loads in the constructor
}

TEST (Processor, Buses)
{
    Processor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    // Main, eight lanes, Shadow and Rumble make 11. The counts are ASSERTs because the bus
    // pointers below are used without a null check.
    ASSERT_EQ (p.getBusCount (false), 11);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::mono());

    const juce::StringArray names { "Main", "THUMP", "KNOCK", "STRIKE", "SLAP", "TICK", "SPARK", "GLITCH", "TEXTURE", "Shadow", "Rumble" };
    for (int i = 0; i < names.size(); ++i)
    {
        const auto* bus = p.getBus (false, i);
        EXPECT_EQ (bus->getName(), names[i]);
        // Only Main starts enabled; the other outputs stay off until the host turns them on.
        EXPECT_EQ (bus->isEnabled(), i == 0) << names[i];
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }

    // Starts from the current layout, widens the input to stereo and switches on output 3, STRIKE.
    // Once that is accepted, only Main changes, so the refusal must come from its mono layout.
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout));
}

TEST (Processor, MidiRecordingFlagIsStrictlyAboveHalf)
{
    Processor p;
    // Checks both ends of the switch: a new instance reads as off, and 1.0 as on.
    EXPECT_FALSE (p.isMidiRecordingEnabled());
    setParameter (p, "midi_record_enable", 1.0f);
    EXPECT_TRUE (p.isMidiRecordingEnabled());
}

TEST (Processor, GenerationGetters)
{
    Processor p;
    EXPECT_FLOAT_EQ (p.getGenerationMorphBlend(), 0.5f);
    // Choices are written as a plain index held in a float, and the getters turn that index into
    // the enum. Reordering a choice list or its enum would break this pairing.
    setParameter (p, "generation_style", 15.0f);
    setParameter (p, "generation_substyle", 57.0f);
    setParameter (p, "generation_feel", 6.0f);
    setParameter (p, "generation_morph_blend", 1.0f);
    EXPECT_EQ (p.getGenerationStyle(), GenerationStyle::MinimalHipHop);
    EXPECT_EQ (p.getGenerationSubstyle(), TolvaneAudioProcessor::GenerationSubstyle::NewOrleansShuffle);
    EXPECT_EQ (p.getGenerationFeel(), GenerationFeel::HalfTime);
    EXPECT_FLOAT_EQ (p.getGenerationMorphBlend(), 1.0f);
}

TEST (LaneSettings, SetterClamps)
{
    Processor p;
    using B = DrumBank;
    struct Case { std::function<void()> write; const char* id; float expected; };
    // Each write is a lambda, so it runs in the loop just before its own check. Numbers go to the
    // nearest limit, as with groove 20 to 14, but an unknown condition or choke group becomes 0. A
    // probability of 0.1234 snaps to 0.123. NaN ends at the lower limit of -1, and as lane6_nudge
    // held 0.25 from the row before, that result has to come from a real write.
    const Case cases[] {
        { [&] { p.setLaneLevelValue (B::Core, 0, 1.15f); }, "lane0_level", 1.0f },
        { [&] { p.setLaneDecayValue (B::Shadow, 2, 0.02f); }, "shadow_lane2_decay", 0.08f },
        { [&] { p.setLaneDecayValue (B::Shadow, 3, 2.0f); }, "shadow_lane3_decay", 1.4f },
        { [&] { p.setLaneGrooveChoiceValue (B::Core, 4, 20); }, "lane4_groove", 14.0f },
        { [&] { p.setLaneGrooveChoiceValue (B::Core, 5, -3); }, "lane5_groove", 0.0f },
        { [&] { p.setLaneTuneValue (B::Core, 1, 13.0f); }, "lane1_tune", 12.0f },
        { [&] { p.setLaneElevationDegrees (B::Shadow, 7, -60.0f); }, "shadow_lane7_elevation", -45.0f },
        { [&] { p.setLaneProbabilityValue (B::Core, 3, 0.1234f); }, "lane3_probability", 0.123f },
        { [&] { p.setLaneConditionValue (B::Core, 2, static_cast<LaneCondition> (9)); }, "lane2_condition", 0.0f },
        { [&] { p.setLaneConditionValue (B::Core, 1, LaneCondition::FillBar); }, "lane1_condition", 3.0f },
        { [&] { p.setLaneChokeGroupValue (B::Core, 4, static_cast<LaneChokeGroup> (6)); }, "lane4_choke", 0.0f },
        { [&] { p.setLanePanValue (B::Shadow, 1, -3.0f); }, "shadow_lane1_pan", -1.0f },
        { [&] { p.setLaneNudgeFromUi (B::Core, 6, 0.25f); }, "lane6_nudge", 0.25f },
        { [&] { p.setLaneNudgeValue (B::Core, 6, std::numeric_limits<float>::quiet_NaN()); }, "lane6_nudge", -1.0f },
        { [&] { p.setLaneDepthValue (B::Core, 0, 1.5f); }, "lane0_depth", 1.0f },
        { [&] { p.setLaneToneValue (B::Core, 0, -0.5f); }, "lane0_tone", 0.0f },
    };
    for (const auto& c : cases)
    {
        c.write();
        EXPECT_NEAR (rawValue (p, c.id), c.expected, 1.0e-5f) << c.id;
    }

    // The host can still take a level to 1.2.
    setParameter (p, "lane0_level", 1.2f);
    EXPECT_NEAR (rawValue (p, "lane0_level"), 1.2f, 1.0e-5f);
}

TEST (LaneSettings, OutOfRangeLanesAndBankIsolation)
{
    Processor p;
    ChangeCounter counter;
    // Listening to every parameter means a count of zero also rules out a bad index reaching some
    // neighbouring lane's parameter.
    for (auto* parameter : p.getParameters())
        parameter->addListener (&counter);

    p.setLaneLevelValue (DrumBank::Core, 8, 0.5f);
    p.setLanePanValue (DrumBank::Shadow, -1, 0.5f);
    p.setLaneLockMode (DrumBank::Core, 8, LaneLockMode::Both);
    p.setLaneMuteEnabled (DrumBank::Core, -1, true);
    EXPECT_EQ (counter.values, 0);

    // Getters answer an invalid lane with a neutral value: full probability, no condition, no
    // lock, not muted and not soloed.
    EXPECT_FLOAT_EQ (p.getLaneProbability (DrumBank::Core, 8), 1.0f);
    EXPECT_EQ (p.getLaneCondition (DrumBank::Shadow, -1), LaneCondition::Always);
    EXPECT_EQ (p.getLaneChokeGroup (DrumBank::Core, 4), LaneChokeGroup::Hats);
    EXPECT_EQ (p.getLaneChokeGroup (DrumBank::Core, 0), LaneChokeGroup::Off);
    EXPECT_EQ (p.getLaneLockMode (DrumBank::Core, 8), LaneLockMode::Off);
    EXPECT_FALSE (p.isLaneMuted (DrumBank::Core, 8));
    EXPECT_FALSE (p.isLaneSoloed (DrumBank::Shadow, 8));

    p.setLaneProbabilityValue (DrumBank::Shadow, 3, 0.25f);
    EXPECT_FLOAT_EQ (p.getLaneProbability (DrumBank::Shadow, 3), 0.25f);
    EXPECT_FLOAT_EQ (p.getLaneProbability (DrumBank::Core, 3), 1.0f);

    // The counter is destroyed before the processor, so it has to be removed while both still
    // exist.
    for (auto* parameter : p.getParameters())
        parameter->removeListener (&counter);
}

TEST (LaneLocks, Decoding)
{
    Processor p;
    struct Case { float mode; float lock; LaneLockMode expected; bool pattern; bool sound; };
    // A mode other than 0 decides alone; the plain lock switch counts only when the mode is 0, and
    // then means Both. So mode 1 with lock 1 is Pattern, while mode 0 with lock 1 locks pattern
    // and sound alike. The bass follows the same rule.
    const Case cases[] {
        { 0.0f, 0.0f, LaneLockMode::Off, false, false },
        { 0.0f, 1.0f, LaneLockMode::Both, true, true },
        { 2.0f, 0.0f, LaneLockMode::Sound, false, true },
        { 1.0f, 1.0f, LaneLockMode::Pattern, true, false },
        { 3.0f, 0.0f, LaneLockMode::Both, true, true },
    };
    for (const auto& c : cases)
    {
        setParameter (p, "lane2_lock_mode", c.mode);
        setParameter (p, "lane2_lock", c.lock);
        EXPECT_EQ (p.getLaneLockMode (DrumBank::Core, 2), c.expected);
        // The overload without a bank reads Core.
        EXPECT_EQ (p.getLaneLockMode (2), c.expected);
        EXPECT_EQ (p.isLanePatternLocked (DrumBank::Core, 2), c.pattern);
        EXPECT_EQ (p.isLaneSoundLocked (DrumBank::Core, 2), c.sound);

        setParameter (p, "bass_lock_mode", c.mode);
        setParameter (p, "bass_lock", c.lock);
        EXPECT_EQ (p.getBassLockMode(), c.expected);
        EXPECT_EQ (p.isBassPatternLocked(), c.pattern);
        EXPECT_EQ (p.isBassSoundLocked(), c.sound);
    }

    // Raw values off the choice grid round and clamp: 2.4 reads as Sound, 7 as Both.
    auto* raw = p.getValueTreeState().getRawParameterValue ("lane5_lock_mode");
    raw->store (2.4f);
    EXPECT_EQ (p.getLaneLockMode (DrumBank::Core, 5), LaneLockMode::Sound);
    raw->store (7.0f);
    EXPECT_EQ (p.getLaneLockMode (DrumBank::Core, 5), LaneLockMode::Both);
}

TEST (LaneLocks, SettersWriteBothSwitchesInGestures)
{
    Processor p;
    ChangeCounter modeCounter, lockCounter;
    p.getValueTreeState().getParameter ("lane3_lock_mode")->addListener (&modeCounter);
    p.getValueTreeState().getParameter ("lane3_lock")->addListener (&lockCounter);

    p.setLaneLockMode (DrumBank::Core, 3, LaneLockMode::Off);
    EXPECT_EQ (rawValue (p, "lane3_lock_mode"), 0.0f);
    EXPECT_EQ (rawValue (p, "lane3_lock"), 0.0f);
    EXPECT_EQ (modeCounter.gestures, 2); // begin and end, even when unchanged
    EXPECT_EQ (lockCounter.gestures, 2);

    // The lock switch is set along with the mode for a partial lock as well: Pattern gives mode 1
    // and lock 1, and Sound does the same for the bass below.
    p.setLaneLockMode (DrumBank::Shadow, 0, LaneLockMode::Pattern);
    EXPECT_EQ (rawValue (p, "shadow_lane0_lock_mode"), 1.0f);
    EXPECT_EQ (rawValue (p, "shadow_lane0_lock"), 1.0f);

    p.setBassLockMode (LaneLockMode::Sound);
    EXPECT_EQ (p.getBassLockMode(), LaneLockMode::Sound);
    EXPECT_EQ (rawValue (p, "bass_lock"), 1.0f);

    // Both counters go out of scope before the processor does, hence the removal here.
    p.getValueTreeState().getParameter ("lane3_lock_mode")->removeListener (&modeCounter);
    p.getValueTreeState().getParameter ("lane3_lock")->removeListener (&lockCounter);
}

TEST (LaneLocks, MuteAndSoloSendOnlyChanges)
{
    Processor p;
    ChangeCounter counter;
    auto* mute = p.getValueTreeState().getParameter ("lane1_mute");
    mute->addListener (&counter);

    // The lane starts unmuted, so this write changes nothing and must not notify the host. The
    // repeated true further down must stay silent likewise.
    p.setLaneMuteEnabled (DrumBank::Core, 1, false);
    EXPECT_EQ (counter.values, 0);
    p.setLaneMuteEnabled (DrumBank::Core, 1, true);
    EXPECT_EQ (counter.values, 1);
    EXPECT_TRUE (p.isLaneMuted (DrumBank::Core, 1));
    p.setLaneMuteEnabled (DrumBank::Core, 1, true);
    EXPECT_EQ (counter.values, 1);
    mute->removeListener (&counter);

    p.setLaneSoloEnabled (DrumBank::Shadow, 4, true);
    EXPECT_TRUE (p.isLaneSoloed (DrumBank::Shadow, 4));
    EXPECT_FALSE (p.isLaneSoloed (DrumBank::Core, 4));
    p.setBassMuteEnabled (true);
    p.setBassSoloEnabled (true);
    EXPECT_TRUE (p.isBassMuted());
    EXPECT_TRUE (p.isBassSoloed());
}

TEST (MidiOutput, NoteMaps)
{
    Processor p;
    using M = MidiOutputMap;
    struct Case { M map; int lane; bool bass; int expected; };
    // With the bass flag set, the lane is ignored and these maps all give 35. Lane 9 still has its
    // own note in GmDrumRack, 43, while lane 12 in Tr808 and lane -1 in Tr909 fall back to 36.
    const Case cases[] {
        { M::GmDrumRack, 0, false, 36 }, { M::GmDrumRack, 6, false, 41 }, { M::GmDrumRack, 9, false, 43 },
        { M::GmDrumRack, 0, true, 35 },  { M::Tr808, 1, false, 35 },      { M::Tr808, 6, false, 45 },
        { M::Tr808, 7, false, 49 },      { M::Tr909, 6, false, 47 },      { M::Tr909, -1, false, 36 },
        { M::Tr808, 12, false, 36 },     { M::Tr909, 3, true, 35 },       { M::Custom, 2, false, 38 },
        { M::Custom, 0, true, 35 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.midiNoteForLane (c.map, c.lane, c.bass), c.expected)
            << static_cast<int> (c.map) << " lane " << c.lane << (c.bass ? " bass" : "");

    // Notes are limited to the MIDI range, so 200 is stored as 127. The bass note is written with
    // lane 0 and read with lane 5, which shows that it does not depend on the lane.
    p.setCustomMidiOutputNote (2, 200, false);
    p.setCustomMidiOutputNote (0, 40, true);
    EXPECT_EQ (p.midiNoteForLane (M::Custom, 2, false), 127);
    EXPECT_EQ (p.midiNoteForLane (M::Custom, 5, true), 40);

    // Channels count from 1 to 16, and values outside go to the nearer end.
    p.setMidiOutputChannel (0);
    EXPECT_EQ (p.getMidiOutputChannel(), 1);
    p.setMidiOutputChannel (30);
    EXPECT_EQ (p.getMidiOutputChannel(), 16);
    // An unknown map value ends up as Custom.
    p.setMidiOutputMap (static_cast<M> (9));
    EXPECT_EQ (p.getMidiOutputMap(), M::Custom);
    EXPECT_EQ (Processor::customMidiOutputNotePropertyId (8).toString(), "customMidiNote8");
}

TEST (LabTail, FollowsTheAudibleSlots)
{
    Processor p;
    struct Case { float labEnable; float slotEnable; float effect; float mix; float target; float shadow; double tail; };
    // The tail is 1.2 s unless the slot can be heard, then 2.0 s for a short effect or 4.0 s for a
    // long one. To be heard, the chain and the slot must be on, the effect must not be 0, the mix
    // must be above 0, and target 4 also needs the Shadow bank. The last two rows differ only in
    // that bank switch and give 1.2 and 4.0.
    const Case cases[] {
        { 0, 0, 0, 0.45f, 0, 0, 1.2 },
        { 1, 1, 0, 0.45f, 0, 0, 1.2 },   // "Off" is never audible
        { 1, 1, 1, 0.45f, 0, 0, 2.0 },   // "Tape Heat"
        { 1, 1, 5, 0.45f, 0, 0, 4.0 },   // "Haze Delay"
        { 1, 1, 6, 0.45f, 0, 0, 4.0 },   // "Bloom Verb"
        { 1, 1, 12, 0.45f, 0, 0, 4.0 },  // a speaker
        { 1, 1, 16, 0.45f, 0, 0, 2.0 },  // "Tilt", a short effect
        { 1, 1, 13, 0.45f, 2, 0, 4.0 },  // "Gramophone" on Topline
        { 1, 1, 12, 0.0f, 0, 0, 1.2 },   // silent mix
        { 0, 1, 12, 0.45f, 0, 0, 1.2 },  // the chain is off
        { 1, 0, 12, 0.45f, 0, 0, 1.2 },  // the slot is off
        { 1, 1, 12, 0.45f, 4, 0, 1.2 },  // a Shadow slot without the Shadow bank
        { 1, 1, 12, 0.45f, 4, 1, 4.0 },
    };
    for (const auto& c : cases)
    {
        // All six inputs are rewritten for each row, so no row depends on the one before. Row two
        // has the chain on with an "Off" effect and still gives 1.2, so the other two slots add
        // nothing at their defaults.
        setParameter (p, "lab_enable", c.labEnable);
        setParameter (p, "lab_slot_1_enable", c.slotEnable);
        setParameter (p, "lab_slot_1_effect", c.effect);
        setParameter (p, "lab_slot_1_mix", c.mix);
        setParameter (p, "lab_slot_1_target", c.target);
        setParameter (p, "shadow_enable", c.shadow);
        EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), c.tail) << "effect " << c.effect << " target " << c.target;
    }

    // Slots run from 0 to 2; an index on either side returns a zeroed state.
    EXPECT_FLOAT_EQ (p.getLabVisualState (3).peak, 0.0f);
    EXPECT_FLOAT_EQ (p.getLabVisualState (-1).movement, 0.0f);
}

TEST (LabTargets, IndexAndLaneMatch)
{
    EXPECT_EQ (labTargetIndex (LabTarget::Shadow), 4);
    // An unknown target counts as index 0 here, yet in the matching below an unknown target does
    // not match lane 0.
    EXPECT_EQ (labTargetIndex (static_cast<LabTarget> (7)), 0);
    EXPECT_TRUE (labTargetMatchesLane (LabTarget::Shells, 3));
    EXPECT_FALSE (labTargetMatchesLane (LabTarget::Shells, 4));
    EXPECT_TRUE (labTargetMatchesLane (LabTarget::Topline, 4));
    EXPECT_TRUE (labTargetMatchesLane (LabTarget::FlexFx, 6));
    EXPECT_FALSE (labTargetMatchesLane (LabTarget::FlexFx, 5));
    // Shadow does not select Core lanes by number, and even FullKit refuses lane 8, which is past
    // the last lane.
    EXPECT_FALSE (labTargetMatchesLane (LabTarget::Shadow, 0));
    EXPECT_FALSE (labTargetMatchesLane (LabTarget::FullKit, 8));
    EXPECT_FALSE (labTargetMatchesLane (static_cast<LabTarget> (5), 0));
}

TEST (Processor, PreparesAndProducesFiniteSilence)
{
    Processor p;
    p.setPlayConfigDetails (1, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    // A new AudioBuffer holds undefined samples, and a gain of exactly zero clears them. The input
    // is then a single 0.5 impulse at sample 10 of the first channel.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    // createEditor hands over ownership. Being declared after the processor, the editor is
    // destroyed first, as it must be since it refers to that processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_NE (editor, nullptr);
}
