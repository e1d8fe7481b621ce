/*
 * Drives the processor block by block with a known input and checks the metronome clicks it puts
 * out and the samples it keeps, both to the exact sample. A test arms a take, then render() feeds
 * it audio and gathers the output, moving a play head along when the take should follow a host.
 * clickStarts() turns that output back into beat positions, while BeatboxTestAccess reads the
 * stored take to compare with inputAt(). The order matters: a processor is prepared first, then
 * armed, and the take advances only as blocks are processed.
 */
#include "BeatboxTestSupport.h"

using namespace beatboxtest;
using playbacktest::TestPlayHead;

namespace
{
// At the 120 BPM used here a beat is 24000 samples and a 4/4 bar 96000; the literal positions
// below rest on these.
constexpr double rate = 48000.0;

// A recognisable input: every sample differs from its neighbours.
float inputAt (int i)
{
    // Depends on the index alone, so a captured sample can be compared exactly with the input at
    // its absolute position, and a shift of one sample shows.
    return 0.3f * (float) std::sin (0.0131 * i) + 0.001f * (float) (i % 17);
}

struct Run
{
    juce::AudioBuffer<float> output;
};

// Renders blocks with the input on channel 0; a play head, when given, plays from startPpq at bpm.
Run render (Processor& p, int total, int blockSize, TestPlayHead* head = nullptr, double bpm = 120.0, double startPpq = 0.0,
            const std::function<float (int)>& input = inputAt)
{
    Run run;
    run.output.setSize (2, total);
    run.output.clear();
    p.setPlayHead (head);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += blockSize)
    {
        const auto n = std::min (blockSize, total - done);
        // A total that is not a multiple of blockSize ends with a shorter block; the storage is
        // reused, not reallocated.
        block.setSize (2, n, false, false, true);
        // The block still holds the previous output, which would otherwise be fed back in as input
        // on channel 1.
        block.clear();
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, input (done + i));
        // At 120 BPM a sample is 1/24000 of a quarter note, so a block of 2400 moves the head by
        // 0.1. The position is worked out from done each time, so rounding does not add up.
        if (head != nullptr)
            head->setPlaying (bpm, startPpq + done * bpm / (60.0 * rate));
        midi.clear();
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            run.output.copyFrom (ch, done, block, ch, 0, n);
    }

    // The head belongs to the caller and in these tests is destroyed before the processor, which
    // must not keep a pointer to it.
    p.setPlayHead (nullptr);
    return run;
}

float peakOf (const juce::AudioBuffer<float>& b, int start, int length)
{
    return b.getMagnitude (0, start, length);
}

int zeroCrossings (const juce::AudioBuffer<float>& b, int start, int length)
{
    // A sine crosses zero twice a cycle, so the count divided by twice the duration gives its
    // frequency. An exact zero counts as positive.
    int count = 0;
    for (int i = start + 1; i < start + length; ++i)
        if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
            ++count;
    return count;
}

// Positions where a click starts: its first sample is sin 0, so one before the first non-zero sample after at
// least 100 silent ones.
std::vector<int> clickStarts (const juce::AudioBuffer<float>& b)
{
    std::vector<int> starts;
    // Starting at 100 lets a click at position 0 count: sample 0 is silent, sample 1 is not, and 0
    // is stored. Exact zeros inside a click make runs far shorter than 100, so they do not split
    // it.
    int silent = 100;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (b.getSample (0, i) != 0.0f && silent >= 100)
            starts.push_back (i - 1);
        silent = b.getSample (0, i) == 0.0f ? silent + 1 : 0;
    }
    return starts;
}

// The default block of 2400 is a tenth of a beat, so beats land on block boundaries; pass another
// size to have them fall inside a block. Gain and tempo are pinned because the tests compare
// absolute peaks and positions.
std::unique_ptr<Processor> makeProcessor (int blockSize = 2400)
{
    auto p = std::make_unique<Processor>();
    testparams::setParameter (*p, "master_gain", 1.0f);
    testparams::setParameter (*p, "tempo", 120.0f);
    playbacktest::prepare (*p, rate, blockSize);
    return p;
}
} // namespace

TEST (BeatboxCapture, FreeRunningTakeCountsInOneBarAndRecordsTheNext)
{
    auto p = makeProcessor();
    p->startBeatboxCapture (1, 1);
    EXPECT_EQ (p->getBeatboxCaptureState(), 1);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox count-in armed.");

    // One bar of count-in, one bar of take and 48000 samples more, to show what happens after the
    // end.
    const auto run = render (*p, 240000, 2400);

    std::vector<int> expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back (k * 24000);
    EXPECT_EQ (clickStarts (run.output), expected);

    for (int k = 0; k < 8; ++k)
    {
        const auto start = k * 24000;
        const bool accent = k % 4 == 0;
        SCOPED_TRACE (k);
        // A click lasts 0.045 s, which is 2160 samples, so 2159 is its last one. The input is not
        // zero, so the silence up to the next beat also shows that it is not passed to the output.
        EXPECT_NE (run.output.getSample (0, start + 2159), 0.0f);
        EXPECT_EQ (peakOf (run.output, start + 2160, 24000 - 2160), 0.0f);
        EXPECT_NEAR (peakOf (run.output, start, 2160), accent ? 0.114f : 0.078f, 0.003f);
        EXPECT_LE (peakOf (run.output, start, 2160), accent ? 0.114f : 0.078f);
        // 1760 Hz over 0.045 s gives 158.4 crossings and 1320 Hz gives 118.8, which tells the
        // accent from the other beats by pitch.
        EXPECT_NEAR (zeroCrossings (run.output, start, 2160), 2.0 * (accent ? 1760.0 : 1320.0) * 0.045, 2.0);
        EXPECT_EQ (run.output.getSample (1, start + 100), run.output.getSample (0, start + 100));
    }
    EXPECT_EQ (peakOf (run.output, 192000, 48000), 0.0f);

    EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    EXPECT_EQ (p->getBeatboxCaptureLength(), 96000);
    EXPECT_DOUBLE_EQ (p->getBeatboxCaptureSampleRate(), rate);
    // The stride of 997 stops at 95712, hence the separate check of the last sample.
    for (int i = 0; i < 96000; i += 997)
        ASSERT_EQ (BeatboxTestAccess::captureSample (*p, i), inputAt (96000 + i)) << i;
    EXPECT_EQ (BeatboxTestAccess::captureSample (*p, 95999), inputAt (191999));
    EXPECT_EQ (p->getBeatboxMetronomePulseSerial(), 8u);
    EXPECT_EQ (p->getBeatboxCountInBeatsRemaining(), 0);
    EXPECT_FLOAT_EQ (p->getBeatboxCaptureProgress(), 1.0f);
    EXPECT_TRUE (p->hasBeatboxCapture());
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox capture ready.");
    EXPECT_TRUE (p->consumeBeatboxAutoGenerateRequest());
    EXPECT_FALSE (p->consumeBeatboxAutoGenerateRequest());
}

TEST (BeatboxCapture, StopDuringCountInGoesIdleAndDuringRecordingKeepsTheTake)
{
    auto p = makeProcessor();
    p->startBeatboxCapture (1, 1);
    render (*p, 48000, 2400);
    p->stopBeatboxCapture();
    // The state is read after one more block, so the test does not demand that a stop acts at
    // once.
    render (*p, 2400, 2400);
    EXPECT_EQ (p->getBeatboxCaptureState(), 0);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox capture idle.");
    EXPECT_FALSE (p->hasBeatboxCapture());

    p->startBeatboxCapture (1, 1);
    // 120000 samples less the 96000 of count-in leave 24000 recorded; the block after the stop
    // must add nothing to that.
    render (*p, 120000, 2400);
    p->stopBeatboxCapture();
    render (*p, 2400, 2400);
    EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    EXPECT_EQ (p->getBeatboxCaptureLength(), 24000);
    EXPECT_TRUE (p->consumeBeatboxAutoGenerateRequest());
}

TEST (BeatboxCapture, HostSyncedArmingOnABarLineCountsInFromTheNext)
{
    auto p = makeProcessor();
    TestPlayHead head;
    p->startBeatboxCapture (1, 1);
    // The head starts exactly on a bar line, yet that bar stays without clicks. The render ends at
    // quarter note 16.5, just past the take.
    const auto run = render (*p, 300000, 2400, &head, 120.0, 4.0);

    // Count-in from quarter note 8 (sample 96000), recording from 12 to 16 (samples 192000..288000).
    std::vector<int> expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back (96000 + k * 24000);
    EXPECT_EQ (clickStarts (run.output), expected);
    EXPECT_NEAR (peakOf (run.output, 192000, 2160), 0.114f, 0.003f);
    EXPECT_EQ (p->getBeatboxMetronomePulseSerial(), 8u);
    EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    EXPECT_EQ (p->getBeatboxCaptureLength(), 96000);
    EXPECT_EQ (BeatboxTestAccess::captureSample (*p, 0), inputAt (192000));
    EXPECT_EQ (BeatboxTestAccess::captureSample (*p, 95999), inputAt (287999));
}

TEST (BeatboxCapture, HostSyncedBlockAcrossTheRecordStartRecordsFromIt)
{
    auto p = makeProcessor (1000);
    TestPlayHead head;
    p->startBeatboxCapture (1, 1);
    // The block that starts at 190000 gives its last 200 samples, 95 whole blocks follow, and the
    // first 800 of the next complete the 96000.
    render (*p, 300000, 1000, &head, 120.0, 4.05);

    // Record start at quarter note 12: (12 - 4.05) x 24000 = 190800, inside a block of 1000.
    EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    EXPECT_EQ (p->getBeatboxCaptureLength(), 96000);
    EXPECT_EQ (BeatboxTestAccess::captureSample (*p, 0), inputAt (190800));
    EXPECT_EQ (BeatboxTestAccess::captureSample (*p, 95999), inputAt (286799));
}

TEST (BeatboxCapture, HostStoppingCancelsTheTake)
{
    auto p = makeProcessor();
    TestPlayHead head;
    p->startBeatboxCapture (1, 1);
    render (*p, 48000, 2400, &head, 120.0, 4.0);
    EXPECT_EQ (p->getBeatboxCaptureState(), 1);

    // render() would set the head playing again, so the stopped block is processed by hand, at the
    // position the head had reached: 4 + 48000 / 24000 = 6.
    head.setStopped (120.0, 6.0);
    p->setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 2400);
    block.clear();
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    p->setPlayHead (nullptr);

    EXPECT_EQ (p->getBeatboxCaptureState(), 0);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox cancelled: start the DAW transport.");
    EXPECT_FALSE (p->hasBeatboxCapture());
}

TEST (BeatboxCapture, HalfTempoKeepsHostSyncedClicksOnTheHostsBeats)
{
    auto plain = makeProcessor();
    auto halved = makeProcessor();
    // Halving must not stretch a host-synced take: the output has to match the plain processor
    // sample for sample, and the length stays 96000 instead of doubling.
    halved->setTempoHalved (true);

    TestPlayHead headA, headB;
    plain->startBeatboxCapture (1, 1);
    halved->startBeatboxCapture (1, 1);
    const auto a = render (*plain, 300000, 2400, &headA, 120.0, 4.0);
    const auto b = render (*halved, 300000, 2400, &headB, 120.0, 4.0);

    EXPECT_EQ (clickStarts (a.output), clickStarts (b.output));
    EXPECT_EQ (playbacktest::firstDifference (a.output, b.output), -1);
    EXPECT_EQ (halved->getBeatboxCaptureLength(), 96000);
}

TEST (BeatboxCapture, PrepareDropsTheTakeButKeepsAPendingStart)
{
    auto p = makeProcessor();
    p->startBeatboxCapture (1, 1);
    render (*p, 240000, 2400);
    ASSERT_TRUE (p->hasBeatboxCapture());

    playbacktest::prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getBeatboxCaptureState(), 0);
    EXPECT_FALSE (p->hasBeatboxCapture());
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox capture idle.");
    // The buffer holds 48 seconds at the newly prepared rate, 2116800 samples here, however short
    // a take is.
    EXPECT_EQ (BeatboxTestAccess::captureBufferLength (*p), 48 * 44100);

    p->startBeatboxCapture (1, 1);
    playbacktest::prepare (*p, 48000.0, 2400);
    EXPECT_TRUE (p->shouldMuteGroovePlaybackForBeatboxCapture());
    render (*p, 2400, 2400);
    EXPECT_EQ (p->getBeatboxCaptureState(), 1);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox count-in...");
    // The eight clicks of the first take are no longer counted; this is the first click of the new
    // count-in.
    EXPECT_EQ (p->getBeatboxMetronomePulseSerial(), 1u);
}

TEST (BeatboxCapture, ANewTakeReadsOnlyItsOwnSamples)
{
    auto p = makeProcessor();
    ASSERT_TRUE (importTake (*p, makeTake (rate, 120.0, 1, backbeatGroove()), rate));
    // The import must be usable first, or the unusable result below would prove nothing.
    ASSERT_TRUE (p->analyseBeatboxCapture (120.0).usable);

    // A silent take over the loud import: the old samples beyond it are never read.
    p->startBeatboxCapture (1, 1);
    render (*p, 240000, 2400, nullptr, 120.0, 0.0, [] (int) { return 0.0f; });
    ASSERT_EQ (p->getBeatboxCaptureLength(), 96000);
    const auto r = p->analyseBeatboxCapture (120.0);
    EXPECT_FALSE (r.usable);
    EXPECT_FLOAT_EQ (r.confidence, 0.0f);
    EXPECT_EQ (r.sampleCount, 96000);
}
