/*
 * Renders drum voices with binaural panning into plain buffers and judges the samples: energy per
 * ear, sample-exact equality between two renders, and the shape of the fade at the end of a hit.
 * The fixture loads the HRIR sets before a voice starts. The last test goes through the whole
 * processor instead, where prepare has to leave the sets ready and the blocks that follow must not
 * touch the loader. Noise seeds are fixed wherever two renders are compared, since otherwise the
 * noise alone would make them differ.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"
#include "engine/Spatial.h"
#include "engine/Voices.h"

using namespace tolvane;

namespace
{
    // Level, tone and elevation are fixed here, and fields not named keep the defaults of
    // LaneSnapshot. Tests therefore differ only in pan, decay and depth.
    LaneSnapshot placedSnapshot (float pan, float decay, float depth = 0.2f)
    {
        LaneSnapshot s;
        s.level = 0.9f;
        s.decay = decay;
        s.tone = 0.6f;
        s.pan = pan;
        s.depth = depth;
        s.elevation = 10.0f;
        return s;
    }

    std::shared_ptr<LoadedSample> stereoNoiseSample (int frames)
    {
        auto sample = std::make_shared<LoadedSample>();
        sample->buffer.setSize (2, frames);
        // The fixed seed makes two samples of equal length identical. The second channel continues
        // the same random sequence, so left and right hold different noise, within about half of
        // full scale either way.
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                sample->buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        sample->sampleRate = 48000.0;
        sample->stereoWidth = 0.8f;
        return sample;
    }

    // Sums the squares without dividing by the length, so the floors used in the tests belong to
    // their buffer lengths. The sum is kept in double because small terms would get lost in a long
    // float sum.
    float channelEnergy (const juce::AudioBuffer<float>& buffer, int channel)
    {
        auto e = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            e += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
        return static_cast<float> (e);
    }

    // Searches backwards for a frame where either channel differs from exact zero, and returns -1
    // for a silent buffer. It relies on a finished voice leaving true zeros behind.
    int lastNonZero (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = buffer.getNumSamples(); --i >= 0;)
            if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
                return i;
        return -1;
    }

    // Starts the hits of one scenario; `at` is the sample index the voice has reached.
    using Starts = std::function<void (DrumVoice&, int at)>;

    // Calls starts before each block with the position reached, so a hit begins only if a block
    // boundary falls exactly on its mark. The last block is shortened to fit the total. nextLength
    // must return at least 1, or the loop would not advance. A new voice with the same seed per
    // call keeps two renders comparable.
    juce::AudioBuffer<float> renderScenario (const Starts& starts, int total, const std::function<int()>& nextLength)
    {
        DrumVoice voice;
        voice.setNoiseSeed (77);
        voice.prepare (48000.0);
        juce::AudioBuffer<float> out (2, total);
        // JUCE leaves the samples of a new buffer uninitialised.
        out.clear();

        for (int done = 0; done < total;)
        {
            starts (voice, done);
            const auto n = std::min (nextLength(), total - done);
            voice.render (out, done, n);
            done += n;
        }
        return out;
    }
}

class BinauralVoice : public ::testing::Test
{
protected:
    void SetUp() override { ensureBinauralHrirSetsLoaded(); }
};

TEST_F (BinauralVoice, HardLeftHitIsLouderInTheLeftEar)
{
    for (const bool withSample : { false, true })
    {
        DrumVoice voice;
        voice.prepare (48000.0);
        if (withSample)
            voice.startSample (2, placedSnapshot (-1.0f, 0.5f), 1.0f, stereoNoiseSample (9000), PanMode::Binaural,
                               BinauralHrtfProfile::MitNormal);
        else
            voice.startSynth (2, placedSnapshot (-1.0f, 0.5f), 1.0f, PanMode::Binaural, BinauralHrtfProfile::MitLarge);

        juce::AudioBuffer<float> out (2, 24000);
        out.clear();
        voice.render (out, 0, out.getNumSamples());

        EXPECT_TRUE (playbacktest::allFinite (out));
        // Sets a floor first, because a faint residue on the left alone would also satisfy the
        // ratio below.
        EXPECT_GT (channelEnergy (out, 0), 0.01f);
        EXPECT_GT (channelEnergy (out, 0), 2.0f * channelEnergy (out, 1)) << (withSample ? "sample" : "synth");

        // The head shadows the far ear above a few hundred hertz; low notes reach both ears almost alike.
        for (int ch = 0; ch < 2; ++ch)
            for (int stage = 0; stage < 2; ++stage)
            {
                // Two second-order filters in series make the cut steeper. A new filter for each
                // pass keeps the state of one channel out of the other. The buffer is filtered in
                // place, so the full-band checks have to come first.
                juce::IIRFilter highPass;
                highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (48000.0, 1000.0));
                highPass.processSamples (out.getWritePointer (ch), out.getNumSamples());
            }
        EXPECT_GT (channelEnergy (out, 0), 4.0f * channelEnergy (out, 1)) << (withSample ? "sample" : "synth") << " above 1 kHz";
    }
}

TEST_F (BinauralVoice, OutputDoesNotDependOnHowBlocksAreCut)
{
    const auto shortSample = stereoNoiseSample (3001);
    const Starts starts = [&] (DrumVoice& voice, int at)
    {
        // A paired stereo sample that runs off its end, then a synthesised hit that ends by time over the
        // first one's tail, then a mono-placed restart.
        if (at == 0)
            voice.startSample (1, placedSnapshot (0.3f, 1.4f, 0.6f), 0.8f, shortSample, PanMode::Binaural,
                               BinauralHrtfProfile::MitNormal);
        if (at == 4000)
            voice.startSynth (7, placedSnapshot (-0.5f, 0.5f), 1.0f, PanMode::Binaural, BinauralHrtfProfile::MitLarge);
        if (at == 20000)
            voice.startSynth (3, placedSnapshot (0.9f, 0.4f), 0.7f, PanMode::Binaural, BinauralHrtfProfile::MitNormal);
    };

    // Stretches that always stop at the start points, as the sequencer cuts blocks at events.
    const auto cutAtStarts = [] (std::function<int()> lengths)
    {
        // The returned function keeps its own count of samples handed out, which has to match the
        // position in renderScenario. That holds because renderScenario shortens only the final
        // block.
        return [lengths, position = 0]() mutable
        {
            auto n = lengths();
            // Example: at position 3990 a length of 37 would pass 4000, so it becomes 10 and the
            // next block starts on the mark.
            for (const auto mark : { 4000, 20000 })
                if (position < mark && position + n > mark)
                    n = mark - position;
            position += n;
            return n;
        };
    };

    const auto total = 36000;
    // Both marks are multiples of 4000, so this render is nine even blocks, against blocks of 1 to
    // 37 samples in the other one.
    const auto whole = renderScenario (starts, total, cutAtStarts ([] { return 4000; }));
    juce::Random random (3);
    const auto pieces = renderScenario (starts, total, cutAtStarts ([&random] { return 1 + random.nextInt (37); }));

    ASSERT_TRUE (playbacktest::allFinite (whole));
    EXPECT_GT (channelEnergy (whole, 0), 0.01f);
    // The comparison is exact, so any state advanced per block instead of per sample would show up
    // here.
    EXPECT_EQ (playbacktest::firstDifference (whole, pieces), -1);
}

// A voice keeps its last placement and plays it again for a hit made from the same inputs, through resets too;
// any other input makes a new one. Either way a hit sounds exactly as on a fresh voice.
TEST_F (BinauralVoice, KeptPlacementSoundsLikeAFreshOne)
{
    const auto near = placedSnapshot (-0.4f, 0.3f, 0.1f);
    // Only the pan changes, by 0.01, so that a kept placement cannot be reused for inputs that are
    // merely close.
    auto moved = near;
    moved.pan = -0.39f;
    const auto sample = stereoNoiseSample (6000);

    const auto renderHit = [&] (DrumVoice& voice, const LaneSnapshot& snapshot, bool withSample)
    {
        if (withSample)
            voice.startSample (4, snapshot, 0.9f, sample, PanMode::Binaural, BinauralHrtfProfile::MitNormal);
        else
            voice.startSynth (4, snapshot, 0.9f, PanMode::Binaural, BinauralHrtfProfile::MitNormal);

        juce::AudioBuffer<float> out (2, 20000);
        out.clear();
        // The hit is cut into two blocks, so the placement also has to carry over from one render
        // call to the next.
        voice.render (out, 0, 3000);
        voice.render (out, 3000, 17000);
        return out;
    };

    const auto fresh = [&] (const LaneSnapshot& snapshot, bool withSample)
    {
        DrumVoice voice;
        voice.setNoiseSeed (5);
        voice.prepare (48000.0);
        return renderHit (voice, snapshot, withSample);
    };

    DrumVoice voice;
    voice.setNoiseSeed (5);
    voice.prepare (48000.0);

    // The order matters, as a row is tested against the placement the row before it left behind.
    // The rows cover equal inputs, a reset, a small move, and changes between a mono synthesised
    // hit and a stereo sample in both directions.
    const struct { const char* name; const LaneSnapshot* snapshot; bool withSample; bool resetFirst; } hits[] {
        { "first", &near, false, false }, { "same again", &near, false, false }, { "after a reset", &near, false, true },
        { "moved a little", &moved, false, false }, { "stereo sample", &moved, true, false },
        { "back to mono", &moved, false, false }, { "stereo again", &moved, true, true },
    };

    for (const auto& hit : hits)
    {
        SCOPED_TRACE (hit.name);
        if (hit.resetFirst)
            voice.reset();

        // The noise generator moves on during a hit, so it is put back to the seed of the fresh
        // voice before the next one.
        voice.setNoiseSeed (5);
        const auto kept = renderHit (voice, *hit.snapshot, hit.withSample);
        // Two silent buffers would compare equal, so the hit has to be audible first.
        ASSERT_GT (channelEnergy (kept, 0), 0.001f);
        EXPECT_EQ (playbacktest::firstDifference (kept, fresh (*hit.snapshot, hit.withSample)), -1);
    }
}

TEST_F (BinauralVoice, EndOfHitFadesFromTheFinalBinauralOutput)
{
    const int fade = deClickFadeSampleCount (48000.0);

    // A sample that runs off its end (the tail starts from the frame before) and a synthesised hit that ends by
    // time (the tail starts from its last frame): either way the tail repeats a full filtered output and then
    // falls linearly to zero.
    for (const bool withSample : { true, false })
    {
        SCOPED_TRACE (withSample ? "sample" : "synth");
        DrumVoice voice;
        voice.prepare (48000.0);
        if (withSample)
            voice.startSample (0, placedSnapshot (-0.4f, 1.4f), 1.0f, stereoNoiseSample (2000), PanMode::Binaural,
                               BinauralHrtfProfile::MitNormal);
        else
            voice.startSynth (7, placedSnapshot (0.6f, 1.0f), 1.0f, PanMode::Binaural, BinauralHrtfProfile::MitNormal);

        juce::AudioBuffer<float> out (2, 96000);
        out.clear();
        // Blocks of 5 samples spread the end of the hit and its fade over many render calls. 96000
        // divides by 5, so the last call stays inside the buffer.
        for (int done = 0; done < out.getNumSamples(); done += 5)
            voice.render (out, done, 5);

        const auto last = lastNonZero (out);
        ASSERT_GT (last, fade);
        // The last non-zero frame is the last one of the fade, so going back by its length gives
        // the last full frame. With a fade of 4 the gains after it would be 1, 3/4, 2/4 and 1/4:
        // the first repeats the held value and the last is one part in four.
        const auto held = last - fade;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto from = out.getSample (ch, held);
            ASSERT_NE (from, 0.0f);
            EXPECT_EQ (out.getSample (ch, held + 1), from);
            EXPECT_NEAR (out.getSample (ch, last), from / static_cast<float> (fade), std::abs (from) * 1.0e-5f);
        }
        EXPECT_TRUE (voice.isIdle());
    }
}

TEST (BinauralProcessor, AuditionPlacesTheLaneWithoutLoadingOnTheAudioThread)
{
    using namespace playbacktest;
    Processor p;
    clearToGrid (p);
    setParameter (p, "pan_mode", 1.0f);
    setParameter (p, "lane4_pan", -1.0f);
    setParameter (p, "lane4_depth", 0.0f);
    setParameter (p, "lane4_movement", 0.0f);
    prepare (p, 48000.0, 256);
    ASSERT_TRUE (areBinauralHrirSetsReady());

    // Read after prepare, so loading done there is not counted and only the audition and the 40
    // blocks are.
    const auto loads = getBinauralHrirLoaderActivityCount();
    // TICK: broadband, so the head shadows the far ear clearly.
    p.auditionLane (DrumBank::Core, 4, 1.0f);

    juce::AudioBuffer<float> block (2, 256), all (2, 256 * 40);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        // The same buffers serve for 40 blocks, about 213 ms in total, and must not carry the
        // previous block's audio or events into the next.
        block.clear();
        midi.clear();
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, b * 256, block, ch, 0, 256);
    }

    EXPECT_EQ (getBinauralHrirLoaderActivityCount(), loads);
    EXPECT_TRUE (allFinite (all));
    EXPECT_GT (channelEnergy (all, 0), 0.001f);
    EXPECT_GT (channelEnergy (all, 0), 4.0f * channelEnergy (all, 1));
}
