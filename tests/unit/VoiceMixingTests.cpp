/*
 * Checks how a drum voice reaches the outputs: the dry level, room send and low-pass that follow
 * from a lane's depth, the bus it is sent to, the shadow mix and the room's tail. The first tests
 * call the depth functions directly with figures that can be worked out by hand. The later ones
 * audition a lane on a prepared processor and measure the blocks it renders. There the order
 * counts: parameters and prepare come first, then the audition, then processBlock.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;

TEST (VoiceMixing, DepthFigures)
{
    struct Row { float depth, dry, send, coeff; };
    // The figures run in a straight line between depth 0 and 1, so at 0.5 the dry gain is 1 - 0.52
    // * 0.5 = 0.74. Depths of -2 and 3 give the same figures as 0 and 1.
    const Row rows[] { { 0.0f, 1.0f, 0.0f, 0.82f }, { 0.5f, 0.74f, 0.17f, 0.4375f }, { 1.0f, 0.48f, 0.34f, 0.055f },
                       { -2.0f, 1.0f, 0.0f, 0.82f }, { 3.0f, 0.48f, 0.34f, 0.055f } };

    for (const auto& row : rows)
    {
        EXPECT_NEAR (tolvane::bridgeDryGainForDepth (row.depth), row.dry, 1.0e-6f) << row.depth;
        EXPECT_NEAR (tolvane::bridgeRoomSendForDepth (row.depth), row.send, 1.0e-6f) << row.depth;
        EXPECT_NEAR (tolvane::bridgeLowPassCoeffForDepth (row.depth), row.coeff, 1.0e-6f) << row.depth;
    }

    float state = 0.0f;
    EXPECT_FLOAT_EQ (tolvane::applyOnePoleLowPass (1.0f, 0.25f, state), 0.25f);
    // The high-pass goes on from the state the low-pass left: 0.25 + 0.25 * (1 - 0.25) = 0.4375,
    // which is then taken off the input.
    EXPECT_FLOAT_EQ (tolvane::applyOnePoleHighPass (1.0f, 0.25f, state), 1.0f - 0.4375f);
    state = 0.0f;
    // A coefficient of 5 acts as 1, so the output reaches the input at once instead of
    // overshooting.
    EXPECT_FLOAT_EQ (tolvane::applyOnePoleLowPass (1.0f, 5.0f, state), 1.0f);
}

TEST (VoiceMixing, DepthStage)
{
    juce::AudioBuffer<float> scratch (2, 4000);
    juce::Random noise (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            scratch.setSample (ch, i, noise.nextFloat() - 0.5f);

    juce::AudioBuffer<float> copy (scratch);
    tolvane::BridgeDepthLaneRuntime state;
    // Depth 0 has to skip the filter altogether: its coefficient there is 0.82, which would still
    // change noise.
    Processor::applyBridgeDepthToScratch (scratch, 4000, 0.0f, state);
    EXPECT_EQ (firstDifference (scratch, copy), -1);

    // Depth 1 on a steady signal: the low-passed copy settles on the signal, and the level drops to 0.48.
    juce::AudioBuffer<float> steady (2, 4000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (steady.getWritePointer (ch), 0.5f, 4000);
    tolvane::BridgeDepthLaneRuntime deep;
    Processor::applyBridgeDepthToScratch (steady, 4000, 1.0f, deep);
    // The filter starts from zero, so its first output is 0.5 * 0.055 = 0.0275. Mixing in 88
    // percent of it gives 0.0842, and the dry gain of 0.48 brings that to about 0.0404.
    EXPECT_NEAR (steady.getSample (0, 0), (0.5f + 0.88f * (0.5f * 0.055f - 0.5f)) * 0.48f, 1.0e-6f);
    EXPECT_NEAR (steady.getSample (1, 3999), 0.24f, 1.0e-5f);
}

TEST (VoiceMixing, BusIndices)
{
    // Core lanes have a bus each, at lane + 1, while Shadow lanes share bus 9. A lane outside the
    // bank gives -1, which callers must not use as an index.
    EXPECT_EQ (Processor::getDirectOutputBusIndexForLane (DrumBank::Core, 0), 1);
    EXPECT_EQ (Processor::getDirectOutputBusIndexForLane (DrumBank::Core, 7), 8);
    EXPECT_EQ (Processor::getDirectOutputBusIndexForLane (DrumBank::Shadow, 3), 9);
    EXPECT_EQ (Processor::getDirectOutputBusIndexForLane (DrumBank::Core, 8), -1);
    EXPECT_EQ (Processor::getDirectOutputBusIndexForLane (DrumBank::Shadow, -1), -1);
    EXPECT_EQ (Processor::getDirectOutputBusIndexForBass(), 10);
}

// Lane 2 goes to bus 3 and the main bus; a Shadow lane to the Shadow bus; a disabled bus gets nothing.
TEST (VoiceMixing, LaneAndShadowBusRouting)
{
    Processor p;
    auto layout = p.getBusesLayout();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (9) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 512);
    setParameter (p, "shadow_mix", 1.0f);
    p.prepareToPlay (48000.0, 512);

    const auto channels = p.getTotalNumOutputChannels();
    // The main bus and the two enabled above, in stereo, make 6 channels. Disabled buses take up
    // none, so a channel's position has to be asked for and cannot be worked out from the bus
    // number.
    ASSERT_EQ (channels, 6);
    const auto lane2 = p.getChannelIndexInProcessBlockBuffer (false, 3, 0);
    const auto shadow = p.getChannelIndexInProcessBlockBuffer (false, 9, 0);

    for (const auto& [bank, lane, expectLane2, expectShadow] : { std::tuple { DrumBank::Core, 2, true, false },
                                                                 std::tuple { DrumBank::Core, 0, false, false },
                                                                 std::tuple { DrumBank::Shadow, 5, false, true } })
    {
        // Silences what the previous round started, so that its voice cannot show up on a bus
        // checked in this one.
        p.resetSequencerPlaybackState();
        // At depth 0 the room send is 0, which leaves only the dry voice to be measured.
        p.setLaneDepthValue (bank, lane, 0.0f);
        p.auditionLane (bank, lane, 1.0f);
        juce::AudioBuffer<float> buffer (channels, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.001f) << lane;
        EXPECT_EQ (buffer.getMagnitude (lane2, 0, 512) > 0.0f, expectLane2) << lane;
        EXPECT_EQ (buffer.getMagnitude (shadow, 0, 512) > 0.0f, expectShadow) << lane;
    }
}

TEST (VoiceMixing, ShadowMixGatesAndFadesShadowVoices)
{
    Processor p;
    setParameter (p, "shadow_mix", 0.0f);
    prepare (p, 48000.0, 256);
    // The long decay keeps the hit loud enough to measure once the mix has been opened and faded
    // in.
    p.setLaneDecayValue (DrumBank::Shadow, 7, 1.4f);
    p.auditionLane (DrumBank::Shadow, 7, 1.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
        p.processBlock (buffer, midi);

    // Not rendered at all: silent and still waiting at its first sample.
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Shadow, 7).isActive());

    setParameter (p, "shadow_mix", 1.0f);
    // Collects 16 blocks of 256 samples, since the fade and the stretch measured after it, up to
    // sample 2960, span several blocks.
    juce::AudioBuffer<float> faded (2, 4096);
    for (int start = 0; start < 4096; start += 256)
    {
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            faded.copyFrom (ch, start, buffer, ch, 0, 256);
    }

    // 0.02 s at 48 kHz: the first samples are faint, the hit is at full level after 960 samples.
    EXPECT_LT (faded.getMagnitude (0, 0, 64), 0.05f);
    EXPECT_GT (faded.getMagnitude (0, 960, 2000), 0.05f);
}

// The room's tail rings out after the send has gone silent, instead of stopping with the last voice.
TEST (VoiceMixing, RoomTailRingsOutAfterTheSendStops)
{
    Processor p;
    prepare (p, 48000.0, 512);
    p.setLaneDepthValue (DrumBank::Core, 4, 1.0f);
    // A short decay ends the voice soon, while depth 1 gives the room its largest send.
    p.setLaneDecayValue (DrumBank::Core, 4, 0.08f);
    p.auditionLane (DrumBank::Core, 4, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int block = 0;
    // Stops at the block in which the voice goes idle. The limit of 100 blocks is about 1.07 s at
    // 48 kHz, and block is declared outside the loop so that the assertion can tell whether it was
    // reached.
    for (; block < 100 && ! p.getDrumVoice (DrumBank::Core, 4).isIdle(); ++block)
        p.processBlock (buffer, midi);
    ASSERT_LT (block, 100);

    // The voice is idle before this block starts, so whatever sounds in it comes from the room.
    p.processBlock (buffer, midi);
    const auto tailLevel = buffer.getMagnitude (0, 512);
    EXPECT_GT (tailLevel, 1.0e-4f);

    // It decays and eventually stops; nothing but silence follows.
    float level = tailLevel;
    for (int i = 0; i < 2000 && level > 0.0f; ++i)
    {
        p.processBlock (buffer, midi);
        level = buffer.getMagnitude (0, 512);
    }
    // The level has to be exactly zero within 2000 blocks, about 21 s. A tail that only kept
    // getting smaller would run into the loop's limit and fail here.
    EXPECT_EQ (level, 0.0f);
}
