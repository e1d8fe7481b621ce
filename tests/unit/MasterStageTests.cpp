/*
 * Tests the end of the audio path: the safety shaper, the accepted bus layouts, the ramp of the
 * master gain, and the input and output meters. The shaper is called directly, while the other
 * tests run a processor, which has to be prepared before it renders. Meter values carry over from
 * block to block, so the expected numbers depend on how many blocks have run.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;

TEST (MasterStage, SafetyShaperValues)
{
    // Up to 0.92 the value passes unchanged. Above it the rest is bent by 0.08 x tanh ((x - 0.92)
    // / 0.08), so 1.0 gives 0.92 + 0.08 x tanh (1), about 0.981. Negative input is mirrored.
    const std::pair<float, float> rows[] { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 0.92f, 0.92f }, { -0.92f, -0.92f },
                                           { 1.0f, 0.92f + 0.08f * std::tanh (1.0f) }, { 1.5f, 0.9999999f }, { -3.0f, -1.0f } };
    for (const auto& [in, out] : rows)
        EXPECT_NEAR (tolvane::applyMasterSafetyShaper (in), out, 1.0e-7f) << in;

    EXPECT_NEAR (tolvane::applyMasterSafetyShaper (1.0f), 0.9809f, 1.0e-4f);
    // The limit itself is allowed, since for large input tanh rounds to exactly 1 in float.
    for (float x = -10.0f; x <= 10.0f; x += 0.01f)
        EXPECT_LE (std::abs (tolvane::applyMasterSafetyShaper (x)), 1.0f);

    // Slope 1 at the knee: no corner.
    const auto below = tolvane::applyMasterSafetyShaper (0.92f) - tolvane::applyMasterSafetyShaper (0.9199f);
    // Two equal steps of 0.0001, one on each side of the knee, must rise by nearly the same
    // amount.
    const auto above = tolvane::applyMasterSafetyShaper (0.9201f) - tolvane::applyMasterSafetyShaper (0.92f);
    EXPECT_NEAR (above / below, 1.0f, 0.01f);
}

TEST (MasterStage, BusLayouts)
{
    Processor p;
    // Each case below copies this accepted layout and changes one bus, so a refusal can only come
    // from that bus.
    auto layout = p.getBusesLayout();
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));

    auto monoMain = layout;
    monoMain.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (p.checkBusesLayoutSupported (monoMain));

    auto surroundLane = layout;
    surroundLane.outputBuses.getReference (4) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (p.checkBusesLayoutSupported (surroundLane));

    auto stereoInput = layout;
    stereoInput.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.checkBusesLayoutSupported (stereoInput));
}

// Changing the master gain ramps the main output linearly over 0.02 s, across block boundaries.
TEST (MasterStage, GainRampsAcrossBlocks)
{
    // Both runs are identical except for the gain change, so dividing one by the other leaves just
    // the gain.
    auto run = [] (bool change)
    {
        Processor p;
        setParameter (p, "master_gain", 1.0f);
        prepare (p, 48000.0, 256);
        writeReferencePattern (p);
        for (int lane : { 0, 4 })
            p.setLaneLevelValue (DrumBank::Core, lane, 0.4f);

        TestPlayHead head;
        int blocks = 0;
        return renderWithHost (p, head, 48000.0, 120.0, 4096, [&] (int)
        {
            // Four blocks of 256 samples are done at this point, so the change falls on sample
            // 1024.
            if (change && blocks == 4)
                setParameter (p, "master_gain", 0.0f);
            ++blocks;
            return 256;
        });
    };

    const auto steady = run (false);
    const auto faded = run (true);
    // Below 0.92 the shaper changes nothing. Louder material would be bent, and the ratio of the
    // two runs would no longer equal the gain.
    ASSERT_LT (steady.getMagnitude (0, 2048), 0.92f);

    // The change lands with the fifth block (sample 1024); the gain then falls by 1/960 per sample.
    EXPECT_EQ (firstDifference (steady, faded), 1025);
    // The ramp lasts 0.02 x 48000 = 960 samples. Sample 1024 still has full gain, so the first
    // difference is at 1025; sample 1724 has 1 - 700 / 960, about 0.27.
    for (int i = 1024; i < 1024 + 960; i += 7)
    {
        // Near silence the division would magnify rounding errors, so those samples are skipped.
        if (std::abs (steady.getSample (0, i)) > 1.0e-3f)
        {
            EXPECT_NEAR (faded.getSample (0, i) / steady.getSample (0, i), 1.0f - static_cast<float> (i - 1024) / 960.0f, 1.0e-4f) << i;
        }
    }

    // Once the ramp ends the output must be exactly zero, not merely quiet.
    EXPECT_EQ (faded.getMagnitude (1024 + 960, 4096 - 1024 - 960), 0.0f);
}

TEST (MasterStage, MetersAndClipDecay)
{
    Processor p;
    // The raised master gain and lane level, with the lane panned fully left, drive one channel
    // into the shaper, so the clip light comes on while the output stays within 1.
    setParameter (p, "master_gain", 1.3f);
    prepare (p, 48000.0, 512);
    writeReferencePattern (p);
    setParameter (p, "lane0_level", 1.2f);
    p.setLanePanValue (DrumBank::Core, 0, -1.0f);
    p.setLaneDepthValue (DrumBank::Core, 0, 0.0f);

    TestPlayHead head;
    const auto loud = renderWithHost (p, head, 48000.0, 120.0, 512, [] (int) { return 512; });
    EXPECT_LE (loud.getMagnitude (0, 512), 1.0f);
    EXPECT_FLOAT_EQ (p.getOutputMeterState().clip, 1.0f);
    EXPECT_GT (p.getOutputMeterState().peak, 0.985f);
    EXPECT_GT (p.getOutputMeterState().rms, 0.0f);

    // Stopping silences the output; the clip light then fades by 0.94 per block and the peak by 0.82.
    p.setPlayHead (&head);
    head.setStopped (120.0, 0.1);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Read before the silent blocks, because each of them lowers it. After three it is 0.82 cubed,
    // about 0.55 of this value.
    const auto peak = p.getOutputMeterState().peak;
    float expectedClip = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
        expectedClip *= 0.94f;
        EXPECT_NEAR (p.getOutputMeterState().clip, expectedClip, 1.0e-6f);
    }
    EXPECT_NEAR (p.getOutputMeterState().peak, peak * 0.82f * 0.82f * 0.82f, 1.0e-6f);
    // The play head is destroyed before the processor, so the pointer to it is cleared first.
    p.setPlayHead (nullptr);

    EXPECT_FLOAT_EQ (p.getInputMeterState().peak, 0.0f);
}

TEST (MasterStage, InputMeterReadsTheInputBus)
{
    Processor p;
    prepare (p, 48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    EXPECT_FLOAT_EQ (p.getInputMeterState().peak, 0.5f);
    // One sample of 0.5 in 256 gives an RMS of 0.03125. The first block moves the meter by 0.22 of
    // that, to about 0.0069.
    EXPECT_NEAR (p.getInputMeterState().rms, 0.22f * std::sqrt (0.25f / 256.0f), 1.0e-6f);
    // The input shares its channel with the main output, which is cleared before the voices render.
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

// The input meter's peak is the largest magnitude of the block wherever it sits, four at a time or in the few left
// over, and a NaN sample never becomes the peak.
TEST (MasterStage, InputMeterPeakOfEveryBlockLength)
{
    // A nanAt of -1 means no NaN. The rows put the peak and the NaN both in full groups of four
    // and in the remainder: with length 67 the remainder is 64 to 66 and the peak is at 65.
    struct Row { int length, loudest, nanAt; };
    const Row rows[] { { 1, 0, -1 }, { 3, 2, -1 }, { 4, 1, -1 }, { 7, 6, -1 }, { 64, 37, -1 }, { 67, 65, -1 },
                       { 8, 5, 0 }, { 5, 4, 2 }, { 6, 1, 5 } };

    for (const auto& row : rows)
    {
        // A new processor for each row, so no meter value is left from the row before.
        Processor p;
        prepare (p, 48000.0, 256);
        juce::AudioBuffer<float> block (2, row.length);
        block.clear();
        double sumOfSquares = 0.0;
        for (int i = 0; i < row.length; ++i)
        {
            // The peak is negative, so a meter that looked only for the largest signed value would
            // miss it. The other samples change sign and grow slowly but stay far below 0.9.
            const auto value = i == row.loudest ? -0.9f : (i % 2 == 0 ? 0.01f : -0.02f) * static_cast<float> (i + 1) / 8.0f;
            block.setSample (0, i, value);
            sumOfSquares += static_cast<double> (value) * value;
        }
        // Written after the loop and never at the loudest position, so the expected peak is still
        // in the block.
        if (row.nanAt >= 0)
            block.setSample (0, row.nanAt, std::numeric_limits<float>::quiet_NaN());

        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        EXPECT_FLOAT_EQ (p.getInputMeterState().peak, 0.9f) << row.length;
        // The sum still counts the value that the NaN replaced, so the RMS is compared only for
        // rows without one.
        if (row.nanAt < 0)
        {
            EXPECT_NEAR (p.getInputMeterState().rms, 0.22f * std::sqrt (sumOfSquares / row.length), 1.0e-6f) << row.length;
        }
    }
}
