// The Lab chain: parameter readers and writers, wet gains, tails, the reset hand-off and the faults of the
// audio path (stale dry buses, over-long blocks, the de-click ramp, the engines' sample rate).
#include "LabTestSupport.h"

#include "lab/LabEffects.h"

using namespace labtest;
using Refs = Processor::LabSlotParameterRefs;

namespace
{
    // A processor prepared at 48 kHz for 256-sample blocks with the Lab on, a short drum loop and a block for it.
    struct LabRig
    {
        Processor p;
        const DrumLoop loop;
        juce::AudioBuffer<float> block { 2, 256 };

        explicit LabRig (double loopSeconds) : loop (makeDrumLoop (48000.0, loopSeconds))
        {
            prepare (p, 48000.0, 256);
            setParameter (p, "lab_enable", 1.0f);
        }

        // Plays the loop's block at start through the Lab.
        void play (int start = 0) { runLabBlock (p, loop, start, 256, block); }
    };
}

TEST (LabParameters, RawValuesConvertWithClamps)
{
    std::atomic<float> effect { 0.0f }, target { 0.0f }, routing { 0.0f }, source { 0.0f };
    Refs refs;
    refs.effect = &effect;
    refs.target = &target;
    refs.routing = &routing;
    refs.shapeSource = &source;

    struct Case { float value; int effect, target, routing, source; };
    const Case cases[] {
        { 57.6f, 57, 4, 0, 6 },  // above every range: clamped, and 57.6 rounds to 58 -> 57
        { -0.7f, 0, 0, 0, 0 },
        { 1.2f, 1, 1, 1, 1 },    // only a value rounding to exactly 1 is Insert
        { 0.6f, 1, 1, 1, 1 },
        { 2.0f, 2, 2, 0, 2 },
        { 3.4f, 3, 3, 0, 3 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        effect = target = routing = source = c.value;
        EXPECT_EQ (static_cast<int> (Processor::getLabEffectTypeForSlot (refs)), c.effect) << c.value;
        EXPECT_EQ (static_cast<int> (Processor::getLabTargetForSlot (refs)), c.target) << c.value;
        EXPECT_EQ (static_cast<int> (Processor::getLabRoutingModeForSlot (refs)), c.routing) << c.value;
        EXPECT_EQ (static_cast<int> (Processor::getLabSpectralShapeSourceForSlot (refs)), c.source) << c.value;
    }

    EXPECT_EQ (tolvane::labRoutingModeToChoiceIndex (LabRoutingMode::Insert), 1);
    EXPECT_EQ (tolvane::labRoutingModeToChoiceIndex (static_cast<LabRoutingMode> (5)), 0);
    EXPECT_EQ (tolvane::labSpectralShapeSourceToChoiceIndex (LabSpectralShapeSource::Internal), 6);
    EXPECT_EQ (tolvane::labSpectralShapeSourceToChoiceIndex (static_cast<LabSpectralShapeSource> (9)), 0);
}

TEST (LabParameters, MissingParametersReadAsTheirFallbacks)
{
    const Refs none;
    EXPECT_EQ (Processor::getLabEffectTypeForSlot (none), LabEffectType::Off);
    EXPECT_EQ (Processor::getLabTargetForSlot (none), LabTarget::FullKit);
    EXPECT_EQ (Processor::getLabRoutingModeForSlot (none), LabRoutingMode::Parallel);
    EXPECT_EQ (Processor::getLabSpectralShapeSourceForSlot (none), LabSpectralShapeSource::AutoShape);

    Processor p;
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::TapeHeat, LabTarget::Shells, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE (p.slotIsLabAudible (0));
    EXPECT_EQ (p.getLabRoutingModeForSlot (0), LabRoutingMode::Insert);
    EXPECT_EQ (p.getLabRoutingModeForSlot (3), LabRoutingMode::Parallel);

    auto& refs = LabTestAccess::refs (p, 0);
    const auto saved = refs;
    refs = Refs {};
    refs.enable = saved.enable;
    refs.mix = saved.mix;
    refs.effect = saved.effect;

    // Amount 0.45 and motion 0.40 on Full Kit, scaled by the target factors and the Tape Heat trims.
    const auto controls = p.getLabEffectControls (0, LabEffectType::TapeHeat);
    EXPECT_NEAR (controls.amount, 0.45f * 0.84f * 0.86f, 1.0e-6f);
    EXPECT_NEAR (controls.motion, 0.40f * 0.72f * 0.84f, 1.0e-6f);
    EXPECT_EQ (p.getLabRoutingModeForSlot (0), LabRoutingMode::Parallel);

    refs.enable = nullptr;
    EXPECT_FALSE (p.slotIsLabAudible (0));
    refs.enable = saved.enable;
    refs.mix = nullptr;
    EXPECT_FALSE (p.slotIsLabAudible (0));
    refs = saved;

    auto& labEnable = LabTestAccess::labEnableRef (p);
    const auto savedEnable = labEnable;
    labEnable = nullptr;
    EXPECT_FALSE (p.isLabEnabled());
    EXPECT_FALSE (p.slotIsLabAudible (0));
    labEnable = savedEnable;
    EXPECT_TRUE (p.slotIsLabAudible (0));
}

TEST (LabParameters, EffectiveControlsFollowTargetAndEffectTrims)
{
    Processor p;
    configureSlot (p, 0, LabEffectType::MotionChorus, LabTarget::FullKit, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    auto controls = p.getLabEffectControls (0, LabEffectType::MotionChorus);
    EXPECT_NEAR (controls.amount, 0.6384f, 1.0e-5f);
    EXPECT_NEAR (controls.motion, 0.5616f, 1.0e-5f);

    configureSlot (p, 0, LabEffectType::Tilt, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR (p.getLabEffectControls (0, LabEffectType::Tilt).amount, 1.06f, 1.0e-6f);
    EXPECT_NEAR (p.getLabEffectControls (0, LabEffectType::FlangeLift).amount, 0.92f, 1.0e-6f);
    EXPECT_NEAR (p.getLabEffectControls (0, LabEffectType::BitRift).amount, 0.86f, 1.0e-6f);
    EXPECT_NEAR (p.getLabEffectControls (0, LabEffectType::BodySmith).amount, 0.94f, 1.0e-6f);
    EXPECT_EQ (p.getLabEffectControls (5, LabEffectType::Tilt).amount, 0.0f);
}

TEST (LabParameters, SlotConfigWritesClampedValuesAndLeavesTheLock)
{
    Processor p;
    setParameter (p, "lab_slot_2_lock", 1.0f);
    auto snapshot = [&p]
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    };

    const auto before = snapshot();
    p.setLabSlotConfig (3, true, LabEffectType::Noise, LabTarget::Shadow, LabRoutingMode::Insert,
                        LabSpectralShapeSource::Internal, 1.0f, 1.0f, 1.0f);
    p.setLabSlotConfig (-1, true, LabEffectType::Noise, LabTarget::Shadow, LabRoutingMode::Insert,
                        LabSpectralShapeSource::Internal, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (snapshot(), before);

    p.setLabSlotConfig (1, true, static_cast<LabEffectType> (99), static_cast<LabTarget> (9), LabRoutingMode::Insert,
                        LabSpectralShapeSource::Shadow, 1.7f, -0.4f, 0.25f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_enable"), 1.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_effect"), 57.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_target"), 4.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_routing"), 1.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_shape_source"), 5.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_amount"), 1.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_motion"), 0.0f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_mix"), 0.25f);
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "lab_slot_2_lock"), 1.0f);
}

// clearLabChain turns everything off at once; the runtimes, which the audio thread owns, are reset by the next
// Lab pass and not by the caller.
TEST (LabParameters, ClearChainResetsRuntimesAtTheNextPass)
{
    LabRig rig (0.1);
    auto& p = rig.p;
    for (int slot = 0; slot < 3; ++slot)
    {
        configureSlot (p, slot, LabEffectType::FlangeLift, LabTarget::FullKit, LabRoutingMode::Insert, 0.7f, 0.6f, 0.9f);
        setParameter (p, "lab_slot_" + juce::String (slot + 1) + "_lock", 1.0f);
    }

    rig.play();
    ASSERT_EQ (LabTestAccess::runtime (p, 2).activeEffect, LabEffectType::FlangeLift);

    p.clearLabChain();

    for (int slot = 0; slot < 3; ++slot)
    {
        const auto prefix = "lab_slot_" + juce::String (slot + 1) + "_";
        for (const char* key : { "enable", "lock", "effect", "target", "routing", "shape_source", "amount", "motion", "mix" })
            EXPECT_FLOAT_EQ (testparams::rawValue (p, prefix + key), 0.0f) << prefix << key;

        // Untouched until the audio thread's next pass.
        EXPECT_EQ (LabTestAccess::runtime (p, slot).activeEffect, LabEffectType::FlangeLift);
        EXPECT_GT (LabTestAccess::runtime (p, slot).wetGain, 0.0f);
    }
    EXPECT_FALSE (p.isLabEnabled());

    rig.play (256);
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto& runtime = LabTestAccess::runtime (p, slot);
        EXPECT_EQ (runtime.activeEffect, LabEffectType::Off);
        EXPECT_EQ (runtime.tailSamplesRemaining, 0); // no tail of the old chain
        EXPECT_EQ (runtime.wetGain, 0.0f);
    }

    // The output is the dry loop: nothing of the old chain is heard.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (rig.block.getSample (0, i), rig.loop.full.getSample (0, 256 + i));
}

TEST (LabGains, OneFullKitParallelSlotTakesTheBoostedWetGain)
{
    LabRig rig (0.1);
    auto& p = rig.p;
    configureSlot (p, 0, LabEffectType::TapeHeat, LabTarget::FullKit, LabRoutingMode::Parallel, 0.5f, 0.5f, 0.45f);
    rig.play();

    const auto w = std::pow (0.45f, 0.86f);
    EXPECT_NEAR (w, 0.503f, 0.001f);
    EXPECT_NEAR (LabTestAccess::runtime (p, 0).wetGain, w * 1.02f * 0.98f * 1.10f, 1.0e-5f);
    EXPECT_NEAR (LabTestAccess::runtime (p, 0).wetGain, 0.553f, 0.001f);

    // Insert lifts by 1.04; a distortion effect on Shells takes its family factor 0.92 and the Shells boost.
    EXPECT_NEAR (Processor::labWetGain (LabEffectType::TapeHeat, LabTarget::FullKit, LabRoutingMode::Insert, w, w),
                 w * 1.02f * 0.98f * 1.10f * 1.04f, 1.0e-6f);
    EXPECT_NEAR (Processor::labWetGain (LabEffectType::ValveStarve, LabTarget::Shells, LabRoutingMode::Parallel, 0.5f, 0.5f),
                 0.5f * 1.02f * 0.92f * 1.06f, 1.0e-6f);
    EXPECT_EQ (Processor::labWetGain (LabEffectType::TapeHeat, LabTarget::Topline, LabRoutingMode::Insert, 1.0f, 0.1f), 1.0f);
}

TEST (LabGains, TwoFullKitSlotsAreDampedAndAShadowSlotDoesNotCrowdThem)
{
    LabRig rig (0.1);
    auto& p = rig.p;
    setParameter (p, "shadow_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::TapeHeat, LabTarget::FullKit, LabRoutingMode::Parallel, 0.5f, 0.5f, 1.0f);
    configureSlot (p, 1, LabEffectType::Tilt, LabTarget::FullKit, LabRoutingMode::Parallel, 0.5f, 0.5f, 1.0f);
    configureSlot (p, 2, LabEffectType::Tilt, LabTarget::Shadow, LabRoutingMode::Parallel, 0.5f, 0.5f, 1.0f);
    rig.play();

    // Crowd 2 on Full Kit: no boost, damping 1 / ((2 - 1) x 0.4 + 1).
    const auto expected = 1.02f * 0.98f / 1.4f;
    EXPECT_NEAR (LabTestAccess::runtime (p, 0).wetGain, expected, 1.0e-5f);
    EXPECT_NEAR (LabTestAccess::runtime (p, 1).wetGain, expected, 1.0e-5f);
    // The Shadow slot is alone on its bus (crowd 1): no boost, no damping, and 1.02 x 1.02 clamps to 1.
    EXPECT_FLOAT_EQ (LabTestAccess::runtime (p, 2).wetGain, 1.0f);
}

// At 48 kHz a switched-off slot keeps processing for 720 samples while its wet gain falls linearly to 0;
// then it is reset.
TEST (LabTails, SwitchedOffSlotFadesOverFifteenMilliseconds)
{
    LabRig rig (0.2);
    auto& p = rig.p;
    configureSlot (p, 0, LabEffectType::TapeHeat, LabTarget::FullKit, LabRoutingMode::Parallel, 0.5f, 0.5f, 0.45f);
    rig.play();
    auto& runtime = LabTestAccess::runtime (p, 0);
    const auto wet = runtime.wetGain;

    setParameter (p, "lab_slot_1_enable", 0.0f);
    const int expectedRemaining[] { 464, 208, 0 };
    const float expectedWet[] { 464.0f / 720.0f, 208.0f / 720.0f, 0.0f };
    for (int b = 0; b < 3; ++b)
    {
        rig.play (256 * (b + 1));
        EXPECT_EQ (runtime.tailSamplesRemaining, expectedRemaining[b]) << b;
        EXPECT_NEAR (runtime.wetGain, wet * expectedWet[b], 1.0e-6f) << b;
    }
    EXPECT_EQ (runtime.activeEffect, LabEffectType::Off);
}

// While the Lab is off the voices leave the dry buses cleared, so the tail after switching it off works on
// silence: with an effect that only gates, the output after the switch-off equals a Lab that was never on.
TEST (LabTails, TailAfterSwitchOffDoesNotReplayTheLastBlock)
{
    auto render = [] (bool labOnFirst, Processor& p)
    {
        prepare (p, 48000.0, 256);
        setParameter (p, "lab_enable", labOnFirst ? 1.0f : 0.0f);
        configureSlot (p, 0, LabEffectType::PulseGate, LabTarget::FullKit, LabRoutingMode::Parallel, 1.0f, 0.5f, 1.0f);
        StandaloneScope standalone;
        p.setStandaloneTransportRunning (false);
        p.auditionLane (DrumBank::Core, 0, 1.0f);

        juce::AudioBuffer<float> block (2, 256), after (2, 256 * 6);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
        }
        setParameter (p, "lab_enable", 0.0f);
        for (int b = 0; b < 6; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                after.copyFrom (c, b * 256, block, c, 0, 256);
        }
        return after;
    };

    Processor withLab, withoutLab;
    const auto a = render (true, withLab);
    const auto b = render (false, withoutLab);
    ASSERT_GT (b.getMagnitude (0, b.getNumSamples()), 0.05f);
    EXPECT_EQ (firstDifference (a, b, 1.0e-6f), -1);

    for (auto target : { LabTarget::FullKit, LabTarget::Shells, LabTarget::Topline, LabTarget::FlexFx, LabTarget::Shadow })
        EXPECT_EQ (LabTestAccess::dryBus (withLab, target).getMagnitude (0, 256), 0.0f);
}

// A stretch longer than the prepared block size runs as sub-blocks: the result equals the same audio passed in
// prepared-size blocks, and no working buffer grows.
TEST (LabBlocks, LongStretchEqualsPreparedSizeBlocks)
{
    const auto loop = makeDrumLoop (48000.0, 0.25);
    auto configure = [] (Processor& p)
    {
        prepare (p, 48000.0, 256);
        setParameter (p, "lab_enable", 1.0f);
        configureSlot (p, 0, LabEffectType::MotionChorus, LabTarget::FullKit, LabRoutingMode::Parallel, 0.8f, 0.7f, 0.8f);
        configureSlot (p, 1, LabEffectType::RotarySpin, LabTarget::Topline, LabRoutingMode::Insert, 0.6f, 0.9f, 1.0f);
        configureSlot (p, 2, LabEffectType::GlueLatch, LabTarget::Shells, LabRoutingMode::Parallel, 1.0f, 0.3f, 0.7f);
    };

    Processor shortBlocks, longBlocks;
    configure (shortBlocks);
    configure (longBlocks);
    for (auto target : { LabTarget::FullKit, LabTarget::Shells, LabTarget::Topline, LabTarget::FlexFx, LabTarget::Shadow })
        LabTestAccess::dryBus (longBlocks, target).setSize (2, 1024); // as a render sizes its buses for its chunk

    const auto expected = renderLoop (shortBlocks, loop, 256);
    const auto actual = renderLoop (longBlocks, loop, 1024);
    EXPECT_EQ (firstDifference (expected, actual, 1.0e-6f), -1);
    EXPECT_TRUE (allFinite (actual));
}

TEST (LabBlocks, BlockTwiceThePreparedSizePlaysCleanly)
{
    Processor p;
    prepare (p, 44100.0, 128);
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::MotionChorus, LabTarget::FullKit, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 1, LabEffectType::PhaseSweep, LabTarget::Shells, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 2, LabEffectType::RotarySpin, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    writeReferencePattern (p);

    TestPlayHead head;
    const auto out = renderWithHost (p, head, 44100.0, 120.0, 44100, [] (int) { return 256; });
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.05f);
    EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 4.0f);
}

// The fade-in after a configuration change is one ramp over 15 ms, continued across blocks. Tilt with the motion
// at its centre is a plain soft clip, so the output shows the ramp.
TEST (LabDeclick, FadeInContinuesAcrossBlocks)
{
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::Tilt, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 0.5f, 1.0f);
    const auto settled = tolvane::applySoftClip (0.5f, 1.18f);

    int sample = 0;
    juce::AudioBuffer<float> block (2, 256);
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 256);
        p.processLabSlotBuffer (0, LabEffectType::Tilt, block, 256, 120.0, nullptr);

        for (int i = 0; i < 256; ++i, ++sample)
            ASSERT_NEAR (block.getSample (1, i), settled * std::min (1.0f, static_cast<float> (sample) / 720.0f), 1.0e-5f)
                << "sample " << sample;
    }
    EXPECT_EQ (LabTestAccess::runtime (p, 0).declickSamplesRemaining, 0);

    // Changing only the routing starts a new fade from 0.
    setParameter (p, "lab_slot_1_routing", 1.0f);
    p.processLabSlotBuffer (0, LabEffectType::Tilt, block, 256, 120.0, nullptr);
    EXPECT_EQ (block.getSample (0, 0), 0.0f);
    EXPECT_EQ (LabTestAccess::runtime (p, 0).declickSamplesRemaining, 720 - 256);
}

// The runtime's engines run at the host rate: the reverb's decay time is the same at 44.1, 48 and 96 kHz.
TEST (LabRuntime, ReverbDecayKeepsItsTimeAtEveryRate)
{
    auto decaySeconds = [] (double sampleRate)
    {
        auto runtime = std::make_unique<tolvane::LabSlotRuntime>();
        runtime->prepare (sampleRate, 512);
        const auto length = static_cast<int> (sampleRate * 3.0);
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        for (int start = 0; start < length; start += 512)
        {
            auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (static_cast<size_t> (start),
                                                                             static_cast<size_t> (std::min (512, length - start)));
            runtime->reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        // When the energy still to come (after the dry impulse) has fallen by 30 dB.
        std::vector<double> remaining (static_cast<size_t> (length) + 1, 0.0);
        for (int i = length - 1; i >= 1; --i)
            remaining[static_cast<size_t> (i)] = remaining[static_cast<size_t> (i) + 1]
                                               + static_cast<double> (buffer.getSample (0, i)) * buffer.getSample (0, i);
        for (int i = 1; i < length; ++i)
            if (remaining[static_cast<size_t> (i)] < 0.001 * remaining[1])
                return i / sampleRate;
        return 0.0;
    };

    const auto reference = decaySeconds (44100.0);
    ASSERT_GT (reference, 0.2);
    EXPECT_NEAR (decaySeconds (48000.0) / reference, 1.0, 0.1);
    EXPECT_NEAR (decaySeconds (96000.0) / reference, 1.0, 0.1);
}

TEST (LabVisualState, UnprocessedSlotDecays)
{
    LabRig rig (0.2);
    auto& p = rig.p;
    configureSlot (p, 0, LabEffectType::Crosslash, LabTarget::FullKit, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    for (int b = 0; b < 8; ++b)
        rig.play (256 * b);

    const auto before = p.getLabVisualState (0);
    EXPECT_GT (before.peak, 0.1f);
    EXPECT_GT (before.activity, 0.1f);

    setParameter (p, "lab_slot_1_enable", 0.0f);
    for (int b = 8; b < 12; ++b)
        rig.play (256 * b); // three tail blocks, then idle
    const auto idle = p.getLabVisualState (0);
    rig.play (256 * 12);
    EXPECT_NEAR (p.getLabVisualState (0).peak, 0.88f * idle.peak, 1.0e-6f);
    EXPECT_NEAR (p.getLabVisualState (0).movement, 0.90f * idle.movement, 1.0e-6f);
}

// Every effect type has its processing; slots left Off leave their bus as it is, in either routing.
TEST (LabChain, EveryEffectIsAvailableAndOffLeavesTheMixUnchanged)
{
    for (int type = 1; type <= 57; ++type)
        EXPECT_TRUE (Processor::labEffectIsAvailable (static_cast<LabEffectType> (type))) << type;
    EXPECT_FALSE (Processor::labEffectIsAvailable (LabEffectType::Off));

    Processor p;
    prepare (p, 48000.0, 256);
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::Off, LabTarget::FullKit, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 1, LabEffectType::Off, LabTarget::Shells, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    const auto loop = makeDrumLoop (48000.0, 0.1);
    const auto out = renderLoop (p, loop, 256);
    EXPECT_EQ (firstDifference (out, loop.full), -1);
}

// An Insert slot at full wet rewrites its bus, so a second slot on the same target processes its output.
TEST (LabChain, InsertSlotFeedsTheNextSlotOnItsTarget)
{
    const auto loop = makeDrumLoop (48000.0, 0.25);
    auto render = [&loop] (bool firstSlotOn)
    {
        Processor p;
        prepare (p, 48000.0, 256);
        setParameter (p, "lab_enable", 1.0f);
        configureSlot (p, 0, LabEffectType::BitRift, LabTarget::Shells, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
        setParameter (p, "lab_slot_1_enable", firstSlotOn ? 1.0f : 0.0f);
        configureSlot (p, 1, LabEffectType::PulseGate, LabTarget::Shells, LabRoutingMode::Parallel, 1.0f, 0.0f, 1.0f);
        renderLoop (p, loop, 256);
        return p.getLabVisualState (1).energy;
    };

    // The second slot's own output level follows what the first slot made of the bus.
    const auto after = render (true), alone = render (false);
    EXPECT_GT (std::abs (after - alone), 0.01f * alone);
}
