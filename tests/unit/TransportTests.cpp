/*
 * Drives the drum processor block by block, mostly through a scripted play head, and checks when
 * hits start, what the output holds and which position is reported. The audio tests render one
 * reference pattern through fresh processors and compare the buffers, so a shifted or missing hit
 * shows as the first differing sample. The timing tests switch on MIDI output, gather notes at
 * absolute sample positions and compare them with positions worked out from the tempo. The others
 * feed blocks and then read tempo, step, bar and voice state; the stand-alone test runs on the
 * processor's own clock instead of a host's.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int oneBar = 96000; // 4 quarter notes at 120 BPM and 48 kHz

    // Builds a new processor on each call, so two renders differ only through edit or the block
    // size. edit runs after the pattern is written and can therefore remove hits from it. The
    // processor is prepared for 512 samples whatever blockSize is.
    juce::AudioBuffer<float> renderReference (const std::function<void (Processor&)>& edit, int blockSize = 512)
    {
        Processor p;
        prepare (p, rate, 512);
        writeReferencePattern (p);
        edit (p);
        TestPlayHead head;
        return renderWithHost (p, head, rate, 120.0, oneBar + 2000, [blockSize] (int) { return blockSize; });
    }
}

TEST (Transport, ReferencePatternOnsetsSitOnTheirExactSamples)
{
    const auto full = renderReference ([] (Processor&) {});
    ASSERT_TRUE (allFinite (full));
    EXPECT_EQ (firstNonSilent (full), 0);

    // Removing one hit changes the output from that hit's first sample on, and not a sample earlier.
    for (int step = 0; step < 16; ++step)
    {
        // Lane 0 is tested on steps 0, 4, 8 and 12 and lane 4 on the odd steps; steps 2, 6, 10 and
        // 14 give -1 and are skipped.
        const int lane = step % 4 == 0 ? 0 : (step % 2 == 1 ? 4 : -1);
        if (lane < 0)
            continue;

        const auto without = renderReference ([step, lane] (Processor& p) { p.setStepVelocity (DrumBank::Core, 0, lane, step, 0.0f); });
        // A bar of 96000 samples has 16 steps of 6000, so step 5 must first be heard at sample
        // 30000.
        EXPECT_EQ (firstDifference (full, without), step * 6000) << "step " << step;
    }
}

TEST (Transport, MainBusDoesNotDependOnBlockSizes)
{
    const auto reference = renderReference ([] (Processor&) {}, 512);

    // Step 1, at sample 6000, lies 368 samples into a block of 512, 16 into one of 32, 48 into one
    // of 64 and on the first sample of one of 1000. The last size also exceeds the 512 the
    // processor was prepared for.
    for (const int blockSize : { 32, 64, 1000 })
    {
        const auto other = renderReference ([] (Processor&) {}, blockSize);
        EXPECT_EQ (firstDifference (reference, other, 1.0e-6f), -1) << "block size " << blockSize;
    }

    Processor p;
    prepare (p, rate, 512);
    writeReferencePattern (p);
    TestPlayHead head;
    // The fixed seed makes a failing run repeatable; sizes go from 1 to 2048 samples.
    juce::Random sizes (1234);
    const auto varying = renderWithHost (p, head, rate, 120.0, oneBar + 2000, [&sizes] (int) { return 1 + sizes.nextInt (2048); });
    EXPECT_EQ (firstDifference (reference, varying, 1.0e-6f), -1);
}

// Every step triggers exactly once, on its sample, whatever the tempo, block size and sample rate; also when
// the host reports each block's position with some rounding noise.
TEST (Transport, NoStepTwiceOrSkippedAtAnyTempo)
{
    // jitter is the largest position error as a fraction of a block: 0.3 with 256 samples is 76.8
    // samples either way. Above 16 steps the pattern has to repeat.
    struct Case { double bpm; int blockSize; double sampleRate; int steps; double jitter; };
    const Case cases[] {
        { 1.0, 4096, 22050.0, 2, 0.0 },   { 12.0, 441, 44100.0, 4, 0.0 },  { 39.5, 512, 48000.0, 8, 0.0 },
        { 20.0, 32, 96000.0, 3, 0.0 },    { 120.0, 1000, 48000.0, 32, 0.0 }, { 999.0, 64, 44100.0, 64, 0.0 },
        { 999.0, 4096, 192000.0, 64, 0.0 }, { 30.0, 256, 48000.0, 8, 0.3 },  { 140.0, 128, 44100.0, 32, 0.3 },
    };

    for (const auto& c : cases)
    {
        Processor p;
        prepare (p, c.sampleRate, c.blockSize);
        clearToGrid (p);
        for (int step = 0; step < 16; ++step)
            p.setStepVelocity (DrumBank::Core, 0, 0, step, 0.8f);
        p.setMidiOutputEnabled (true);

        // A step is a quarter of a quarter note: at 140 BPM and 44100 Hz it lasts 4725 samples.
        const auto samplesPerStep = 0.25 * 60.0 * c.sampleRate / c.bpm;
        const auto total = static_cast<int> (std::ceil (samplesPerStep * c.steps - 1.0));
        const auto blockPpq = c.blockSize * c.bpm / (60.0 * c.sampleRate);

        TestPlayHead head;
        p.setPlayHead (&head);
        juce::Random noise (7);
        juce::AudioBuffer<float> block (2, c.blockSize);
        juce::MidiBuffer midi, all;

        for (int done = 0; done < total; done += c.blockSize)
        {
            const auto exact = done * c.bpm / (60.0 * c.sampleRate);
            // The error is spread evenly around the exact position, but the first block reports
            // exactly 0.0, so that step 0 has a definite start.
            const auto reported = done == 0 ? 0.0 : exact + (noise.nextDouble() * 2.0 - 1.0) * c.jitter * blockPpq;
            head.setPlaying (c.bpm, reported);
            midi.clear();
            p.processBlock (block, midi);
            // Event positions are relative to their block; adding done turns them into positions
            // in the whole run.
            all.addEvents (midi, 0, c.blockSize, done);
        }

        // The last block may run past the span: count every step that starts before the end of what was rendered.
        const auto rendered = static_cast<double> ((total + c.blockSize - 1) / c.blockSize * c.blockSize);
        // At 999 BPM, 192 kHz and blocks of 4096, 64 steps need 184504 samples, but 46 whole
        // blocks render 188416, so 66 steps start. The half sample leaves out a step that falls
        // right on the end, such as step 32 at sample 192000 in the 120 BPM case.
        int expectedSteps = 0;
        while (expectedSteps * samplesPerStep < rendered - 0.5)
            ++expectedSteps;

        const auto onsets = noteOnPositions (all, 36);
        // Has to stop the test on a mismatch, since the loop below indexes onsets up to
        // expectedSteps.
        ASSERT_EQ (static_cast<int> (onsets.size()), expectedSteps) << c.bpm << " BPM, block " << c.blockSize;

        for (int k = 0; k < expectedSteps; ++k)
        {
            const auto expected = static_cast<double> (k) * samplesPerStep;
            const auto tolerance = 1.0 + c.jitter * c.blockSize;
            EXPECT_NEAR (onsets[static_cast<size_t> (k)], expected, tolerance) << c.bpm << " BPM step " << k;
        }
    }
}

TEST (Transport, HalfTempoPlaysTheSongAtHalfTheHostsSpeed)
{
    Processor p;
    prepare (p, rate, 480);
    clearToGrid (p);
    p.setStepVelocity (DrumBank::Core, 0, 0, 4, 0.9f);
    p.setMidiOutputEnabled (true);
    p.setTempoHalved (true);

    TestPlayHead head;
    juce::MidiBuffer midi;
    // 2.5 host quarter notes are 72000 samples but only 1.25 song quarter notes, which reaches
    // step 4 once and ends where step 5 would begin.
    const auto total = static_cast<int> (2.5 * 60.0 / 100.0 * rate);
    renderWithHost (p, head, rate, 100.0, total, [] (int) { return 480; }, &midi);

    EXPECT_DOUBLE_EQ (p.getDisplayTempo(), 50.0);
    EXPECT_DOUBLE_EQ (p.getTrackedTempoBpm(), 100.0);

    // Song quarter note 1 (step 4) falls on host quarter note 2.
    const auto onsets = noteOnPositions (midi, 36);
    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_NEAR (onsets[0], 2.0 * 60.0 / 100.0 * rate, 1.0);

    head.setPlaying (100.0, 2.0);
    juce::AudioBuffer<float> block (2, 480);
    p.setPlayHead (&head);
    p.processBlock (block, midi);
    EXPECT_EQ (p.getCurrentStep(), 4);
    // head was declared after p and is destroyed first, so the pointer is cleared while both still
    // exist.
    p.setPlayHead (nullptr);
}

TEST (Transport, UnusableHostTempoCountsAs120)
{
    // 0.99 lies just under the 1.0 BPM that the step test plays as a real tempo. NaN compares
    // false with every number, so a plain "less than 1" check would let it through.
    for (const double bpm : { 0.0, std::numeric_limits<double>::quiet_NaN(), -5.0, 0.99 })
    {
        Processor p;
        prepare (p, rate, 256);
        TestPlayHead head;
        head.setPlaying (bpm, 0.0);
        p.setPlayHead (&head);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        EXPECT_DOUBLE_EQ (p.getTrackedTempoBpm(), 120.0) << bpm;
        EXPECT_DOUBLE_EQ (p.getDisplayTempo(), 120.0) << bpm;
        p.setPlayHead (nullptr);
    }
}

TEST (Transport, HostPlayingWithoutBarStartStillPlays)
{
    Processor p;
    prepare (p, rate, 512);
    writeReferencePattern (p);
    TestPlayHead head;
    head.setPlaying (120.0, 0.0, false);
    p.setPlayHead (&head);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 0).isActive());
    EXPECT_GT (block.getMagnitude (0, 0, 512), 0.01f);
    p.setPlayHead (nullptr);
}

TEST (Transport, StoppingSilencesVoicesAndRoomAndFollowsTheHost)
{
    Processor p;
    prepare (p, rate, 512);
    writeReferencePattern (p);
    // The long decay keeps the voice sounding after 4096 samples; otherwise the stop below would
    // have nothing to silence.
    p.setLaneDecayValue (DrumBank::Core, 0, 1.4f);
    p.setLaneDepthValue (DrumBank::Core, 0, 1.0f);

    TestPlayHead head;
    renderWithHost (p, head, rate, 120.0, 4096, [] (int) { return 512; });
    ASSERT_TRUE (p.getDrumVoice (DrumBank::Core, 0).isActive());

    p.setPlayHead (&head);
    // 6.0 quarter notes is one full bar plus two: bar 1 counted from 0, step 8, halfway through
    // the bar.
    head.setStopped (120.0, 6.0);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    EXPECT_FALSE (p.getDrumVoice (DrumBank::Core, 0).isActive());
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 0).isIdle());
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p.getCurrentStep(), 8);
    EXPECT_EQ (p.getCurrentArrangementBar(), 1);
    EXPECT_NEAR (p.getPlayheadProgress(), 0.5, 1.0e-12);

    // Moving the stopped host moves the playhead; nothing is scheduled meanwhile.
    head.setStopped (120.0, 13.0);
    // 13 quarter notes are three bars and one quarter note, hence bar 3 and step 4.
    p.processBlock (block, midi);
    EXPECT_EQ (p.getCurrentArrangementBar(), 3);
    EXPECT_EQ (p.getCurrentStep(), 4);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    p.setPlayHead (nullptr);
}

TEST (Transport, StandaloneClockNeverRunsSlowerThan40)
{
    // Declared before the processor, so the scope is in force when the processor is built and ends
    // only after it is destroyed.
    const StandaloneScope standalone;
    Processor p;
    prepare (p, rate, 480);
    clearToGrid (p);
    p.setStepVelocity (DrumBank::Core, 0, 0, 4, 0.9f);
    p.setMidiOutputEnabled (true);
    setParameter (p, "tempo", 70.0f);
    p.setTempoHalved (true);

    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi, all;
    // 100 blocks of 480 samples are exactly one second at 48 kHz.
    for (int done = 0; done < 100 * 480; done += 480)
    {
        midi.clear();
        p.processBlock (block, midi);
        all.addEvents (midi, 0, 480, done);
    }

    EXPECT_DOUBLE_EQ (p.getDisplayTempo(), 35.0);

    // One second at 40 quarter notes per minute: 2/3 of a quarter note.
    p.processBlock (block, midi);
    // Progress is a fraction of the four-quarter bar, taken at the start of the latest block. The
    // extra block above starts at sample 48000, so it reads one second.
    EXPECT_NEAR (p.getPlayheadProgress() * 4.0, 40.0 / 60.0, 1.0e-9);

    // Resumes at block 101 because the single call above used up block 100. The hit is due at
    // sample 72000, the start of block 150.
    for (int done = 101 * 480; done < 160 * 480; done += 480)
    {
        midi.clear();
        p.processBlock (block, midi);
        all.addEvents (midi, 0, 480, done);
    }

    const auto onsets = noteOnPositions (all, 36);
    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_NEAR (onsets[0], 1.0 * 60.0 / 40.0 * rate, 1.0);

    // Stopping the stand-alone transport silences the voices and holds the song position.
    p.setStandaloneTransportRunning (false);
    const auto progress = p.getPlayheadProgress();
    p.processBlock (block, midi);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 0).isIdle());
    p.processBlock (block, midi);
    EXPECT_DOUBLE_EQ (p.getPlayheadProgress(), progress);
}
