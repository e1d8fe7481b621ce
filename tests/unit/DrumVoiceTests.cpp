/*
 * Checks drum voices by rendering hits into plain buffers and measuring their level, length and
 * smoothness, and checks the underlying arithmetic against simpler reference forms. Small helpers
 * build a lane snapshot, a constant sample and a cleared output buffer, so a typical test prepares
 * a voice, starts a hit and renders it. A voice is prepared with its sample rate before its first
 * hit, and it carries its state from one render call to the next. Many length limits assume 48
 * kHz, where the de-click fade takes 72 frames. The last test plays the same hits batched and
 * singly and demands equal samples.
 */
#include <gtest/gtest.h>

#include "engine/Voices.h"

using namespace tolvane;

namespace
{
    // Fields not set here keep the defaults of LaneSnapshot. The defaulted arguments mean middle
    // tone, no transposition and centre pan, so a test names only what it varies.
    LaneSnapshot snapshotWith (float level, float decay, float tone = 0.5f, float tune = 0.0f, float pan = 0.0f)
    {
        LaneSnapshot s;
        s.level = level;
        s.decay = decay;
        s.tone = tone;
        s.tune = tune;
        s.pan = pan;
        return s;
    }

    // A constant waveform has no movement of its own, so changes in the output come from what the
    // voice does to it: envelope, fades, gains.
    std::shared_ptr<LoadedSample> constantSample (int channels, int frames, float value, double rate = 48000.0)
    {
        auto sample = std::make_shared<LoadedSample>();
        sample->buffer.setSize (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (sample->buffer.getWritePointer (ch), value, frames);
        sample->sampleRate = rate;
        return sample;
    }

    // The buffer starts silent, so what a test finds in it came from this call. The voice is taken
    // by reference and moves on by the rendered samples, which is why its state can be checked
    // afterwards.
    juce::AudioBuffer<float> render (DrumVoice& voice, int samples, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, samples);
        out.clear();
        voice.render (out, 0, samples);
        return out;
    }

    // Index one past the last non-zero sample.
    int soundingLength (const juce::AudioBuffer<float>& buffer)
    {
        // Scans backwards and stops at the first frame where some channel is non-zero, so zeros
        // inside the hit do not shorten the result. The decrement sits in the condition, so an
        // empty or silent buffer falls through to 0.
        for (int i = buffer.getNumSamples(); --i >= 0;)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (buffer.getSample (ch, i) != 0.0f)
                    return i + 1;
        return 0;
    }
}

TEST (DrumVoice, DeClickLengthAndLaneFrequencies)
{
    // The first two lengths are 1.5 ms: 48000 * 0.0015 = 72. The same rule would give 12 at 8 kHz
    // and 144 at 96 kHz, so the expected 32 and 128 pin a lower and an upper limit.
    const std::pair<double, int> fades[] { { 44100.0, 66 }, { 48000.0, 72 }, { 8000.0, 32 }, { 96000.0, 128 }, { 192000.0, 128 } };
    for (const auto& [rate, samples] : fades)
        EXPECT_EQ (deClickFadeSampleCount (rate), samples) << rate;

    const float frequencies[] { 49.0f, 63.0f, 184.0f, 220.0f, 460.0f, 510.0f, 132.0f, 376.0f };
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (laneFrequencyFor (lane), frequencies[lane]);
    // Lanes outside 0 to 7 on either side fall back to 220 Hz, the same frequency as lane 3.
    EXPECT_EQ (laneFrequencyFor (8), 220.0f);
    EXPECT_EQ (laneFrequencyFor (-1), 220.0f);
}

TEST (DrumVoice, StereoPlacementGains)
{
    // At the centre both sides get cos(pi/4), about 0.7071, which keeps the summed power at 1.
    // Plain stereo placement also uses no taps.
    const auto centre = makePanRenderConfig (0.0f, 0.3f, 0.0f, false, PanMode::Stereo, BinauralHrtfProfile::MitNormal, 48000.0, false, 0.0f, 0.0f);
    EXPECT_NEAR (centre.leftGain, 0.70710678f, 1.0e-6f);
    EXPECT_NEAR (centre.rightGain, 0.70710678f, 1.0e-6f);
    EXPECT_EQ (centre.tapCount, 0);

    // Hard left stops 0.12 radians short of the end of the pan curve, so the right side still gets
    // sin(0.12), about 0.12, rather than silence.
    const auto left = makePanRenderConfig (-1.0f, 0.0f, 0.0f, false, PanMode::Stereo, BinauralHrtfProfile::MitNormal, 48000.0, false, 0.0f, 0.0f);
    EXPECT_NEAR (left.leftGain, std::cos (0.12f), 1.0e-6f);
    EXPECT_NEAR (left.rightGain, std::sin (0.12f), 1.0e-6f);

    // A pan of 3 is limited to 1, giving the mirror image of hard left.
    const auto beyond = makePanRenderConfig (3.0f, 0.0f, 0.0f, false, PanMode::Stereo, BinauralHrtfProfile::MitNormal, 48000.0, false, 0.0f, 0.0f);
    EXPECT_NEAR (beyond.rightGain, std::cos (0.12f), 1.0e-6f);
}

TEST (DrumVoice, EverySynthesisedLaneSoundsAndEndsInTime)
{
    // Latest end of each lane's hit in seconds, for the decay of 0.1 used below. A different decay
    // in the snapshot would need other numbers.
    const float endTimes[] { 0.22f, 0.18f, 0.16f, 0.18f, 0.08f, 0.16f, 0.16f, 0.18f };

    for (int lane = 0; lane < 8; ++lane)
    {
        DrumVoice voice;
        voice.prepare (48000.0);
        // A fixed seed per lane makes the noise, and so the measured levels and lengths, repeat
        // from run to run.
        voice.setNoiseSeed (lane + 1);
        voice.startSynth (lane, snapshotWith (1.0f, 0.1f), 1.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
        ASSERT_TRUE (voice.isActive());

        // One second is well past the longest end time of 0.22 s plus its fade, so each voice must
        // be idle afterwards.
        const auto out = render (voice, 48000);
        EXPECT_GT (out.getMagnitude (0, 0, 4800), 0.01f) << lane;
        EXPECT_TRUE (voice.isIdle()) << lane;

        // The hit ends by its end time at the latest, then fades over the de-click length.
        EXPECT_LE (soundingLength (out), static_cast<int> (std::ceil (endTimes[lane] * 48000.0f)) + 72 + 1) << lane;

        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
    }
}

TEST (DrumVoice, VelocityTuneAndRate)
{
    DrumVoice voice;
    voice.prepare (44100.0);

    // Velocity is held to 0.05 to 1 before it scales the level: 0.01 counts as 0.05 and gives 0.8
    // * 0.05 = 0.04, while 3.0 below counts as 1 and leaves 0.8.
    voice.startSynth (0, snapshotWith (0.8f, 0.5f), 0.01f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    EXPECT_FLOAT_EQ (voice.getGain(), 0.8f * 0.05f);
    voice.startSynth (0, snapshotWith (0.8f, 0.5f), 3.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    EXPECT_FLOAT_EQ (voice.getGain(), 0.8f);

    // Tune is in semitones, so 12 doubles lane 2's 184 Hz to 368 Hz.
    voice.startSynth (2, snapshotWith (1.0f, 0.5f, 0.5f, 12.0f), 1.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    EXPECT_NEAR (voice.getSynthFrequency(), 368.0f, 1.0e-3f);

    // With no tuning the playback rate is the sample's rate over the voice's, 48000 / 44100 or
    // about 1.088, which keeps the recorded pitch.
    voice.startSample (0, snapshotWith (1.0f, 0.5f), 1.0f, constantSample (1, 1000, 0.5f, 48000.0), PanMode::Stereo,
                       BinauralHrtfProfile::MitNormal);
    EXPECT_TRUE (voice.isPlayingSample());
    EXPECT_NEAR (voice.getPlaybackRate(), 48000.0 / 44100.0, 1.0e-12);

    // Matching sample rates leave only the tuning, so an octave up reads two source frames per
    // output frame.
    voice.startSample (0, snapshotWith (1.0f, 0.5f, 0.5f, 12.0f), 1.0f, constantSample (1, 1000, 0.5f, 44100.0),
                       PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    EXPECT_NEAR (voice.getPlaybackRate(), 2.0, 1.0e-12);

    // An empty sample plays the built-in sound instead.
    voice.startSample (3, snapshotWith (1.0f, 0.5f), 1.0f, std::make_shared<LoadedSample>(), PanMode::Stereo,
                       BinauralHrtfProfile::MitNormal);
    EXPECT_TRUE (voice.isActive());
    EXPECT_FALSE (voice.isPlayingSample());
}

TEST (DrumVoice, StereoSampleUsesTheBalanceLaw)
{
    DrumVoice voice;
    voice.prepare (48000.0);
    // A two-channel source panned to 0.5 keeps its right side and has its left scaled by 1 - 0.5.
    // The test compares the ratio of the sides because level and envelope cancel out of it.
    voice.startSample (1, snapshotWith (1.0f, 1.4f, 1.0f, 0.0f, 0.5f), 1.0f, constantSample (2, 4800, 0.5f),
                       PanMode::Stereo, BinauralHrtfProfile::MitNormal);

    const auto out = render (voice, 1000);
    for (const int i : { 100, 500, 999 })
    {
        // Guards the division below and shows that the hit is still sounding at this frame.
        ASSERT_GT (out.getSample (1, i), 0.1f);
        EXPECT_NEAR (out.getSample (0, i) / out.getSample (1, i), 0.5f, 1.0e-5f);
    }
}

TEST (DrumVoice, OneChannelBufferGetsBothSides)
{
    DrumVoice stereo, mono;
    // Both voices get the same hit, so the channel count of the output buffer is the only
    // difference. The pan is off centre so that the two sides differ.
    for (auto* voice : { &stereo, &mono })
    {
        voice->prepare (48000.0);
        voice->startSample (1, snapshotWith (1.0f, 1.0f, 1.0f, 0.0f, -0.4f), 1.0f, constantSample (1, 4800, 0.5f),
                            PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    }

    // The single channel must hold left plus right, not their average or the left side alone.
    const auto two = render (stereo, 500, 2);
    const auto one = render (mono, 500, 1);
    for (int i = 0; i < 500; ++i)
        EXPECT_NEAR (one.getSample (0, i), two.getSample (0, i) + two.getSample (1, i), 1.0e-6f);
}

TEST (DrumVoice, ShortSamplesAndSilentStops)
{
    // The shortest possible sources, where there is hardly a second frame to interpolate towards.
    for (const int frames : { 1, 2 })
    {
        DrumVoice voice;
        voice.prepare (48000.0);
        voice.startSample (0, snapshotWith (1.0f, 1.0f, 1.0f), 1.0f, constantSample (1, frames, 0.9f), PanMode::Stereo,
                           BinauralHrtfProfile::MitNormal);
        const auto out = render (voice, 200);

        EXPECT_NE (out.getSample (0, 0), 0.0f) << frames;
        EXPECT_FALSE (voice.isActive());
        // One sample of the hit, then the de-click fade from it.
        EXPECT_LE (soundingLength (out), 1 + 72) << frames;
        EXPECT_TRUE (voice.isIdle());
    }

    DrumVoice silent;
    silent.prepare (48000.0);
    // With level 0 the last output was already zero, so there is nothing to fade and stopping must
    // make the voice idle at once, without rendering a tail.
    silent.startSynth (0, snapshotWith (0.0f, 0.5f), 1.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    render (silent, 10);
    silent.stopWithTailOff();
    EXPECT_TRUE (silent.isIdle());
}

TEST (DrumVoice, SampleDecayLimitsTheHit)
{
    // The limit is 2.3 times the decay: 0.08 * 2.3 = 0.184 s and 1.4 * 2.3 = 3.22 s.
    for (const auto& [decay, seconds] : { std::pair<float, float> { 0.08f, 0.184f }, { 1.4f, 3.22f } })
    {
        DrumVoice voice;
        voice.prepare (48000.0);
        // Eight seconds of sample outlast the four rendered, so only the decay limit can end the
        // hit. For the short decay that means at most 8832 + 74 = 8906 frames.
        voice.startSample (0, snapshotWith (1.0f, decay, 1.0f), 1.0f, constantSample (1, 48000 * 8, 0.9f), PanMode::Stereo,
                           BinauralHrtfProfile::MitNormal);
        const auto out = render (voice, 48000 * 4);
        EXPECT_TRUE (voice.isIdle());
        EXPECT_LE (soundingLength (out), static_cast<int> (seconds * 48000.0f) + 72 + 2) << decay;
    }
}

// A waveform passes through zero all the time: a hit ends when its level has fallen silent, not at the
// first sample near a zero crossing once the minimum time has passed.
TEST (DrumVoice, ZeroCrossingsDoNotEndAHit)
{
    // At 40 Hz one cycle takes 1200 frames and crosses zero every 600, giving an end-of-hit test
    // on single samples many chances to stop too early.
    auto sine = std::make_shared<LoadedSample>();
    sine->buffer.setSize (1, 48000);
    for (int i = 0; i < 48000; ++i)
        sine->buffer.setSample (0, i, 0.8f * std::sin (juce::MathConstants<float>::twoPi * 40.0f * static_cast<float> (i) / 48000.0f));
    sine->sampleRate = 48000.0;

    DrumVoice sampleVoice;
    sampleVoice.prepare (48000.0);
    sampleVoice.startSample (0, snapshotWith (1.0f, 1.4f, 1.0f), 1.0f, sine, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    const auto sampleOut = render (sampleVoice, 48000);
    // The 2400 frames measured span two full cycles, so they contain peaks wherever the window
    // falls in the wave.
    EXPECT_GT (sampleOut.getMagnitude (0, 24000, 2400), 0.05f); // still ringing at 0.5 s
    EXPECT_GE (soundingLength (sampleOut), 47000);

    DrumVoice synthVoice;
    synthVoice.prepare (48000.0);
    synthVoice.startSynth (0, snapshotWith (1.0f, 1.4f), 1.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    const auto synthOut = render (synthVoice, 48000);
    EXPECT_GT (soundingLength (synthOut), static_cast<int> (0.3 * 48000)); // past the 0.14 s minimum and many crossings
}

// A retrigger fades the old hit out while the new one fades in: no jump in the output.
TEST (DrumVoice, RetriggerCrossfadesWithoutAJump)
{
    DrumVoice voice;
    voice.prepare (48000.0);
    const auto sample = constantSample (1, 48000, 0.8f);
    const auto snapshot = snapshotWith (1.0f, 1.4f, 1.0f);
    voice.startSample (0, snapshot, 1.0f, sample, PanMode::Stereo, BinauralHrtfProfile::MitNormal);

    // Both renders write into one buffer, one after the other, so the retrigger falls on the seam
    // at frame 1000 and a jump there shows between neighbouring frames.
    juce::AudioBuffer<float> out (2, 2000);
    out.clear();
    voice.render (out, 0, 1000);
    voice.startSample (0, snapshot, 1.0f, sample, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
    voice.render (out, 1000, 1000);

    float largestStep = 0.0f;
    // Starting at 200 leaves out the attack of the first hit, whose rise is not what is being
    // tested.
    for (int i = 200; i < 2000; ++i)
        largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));

    EXPECT_LT (largestStep, 0.02f);
    // Without this, an output that had faded to silence would also pass the step limit.
    EXPECT_GT (out.getSample (0, 1500), 0.3f);
}

// The chunked forms of the voices' noise, decays and timed ends against their one-at-a-time definitions.
TEST (VoiceMath, ChunkedNoiseDecaysAndEndsMatchTheSerialForms)
{
    // Counts below, at and above multiples of four, up to 64, exercise full groups as well as
    // leftovers. A count must fit in the maxFill values of the buffer below.
    for (const auto count : { 1, 3, 4, 7, 63, 64 })
    {
        juce::Random random (1234 + count);
        VoiceNoise chunked, serial;
        // Reads the generator's seed without drawing from it, so all three sequences begin at the
        // same point.
        chunked.seed = serial.seed = random.getSeed();
        // Repeated fills show that the seed left by one chunk continues the sequence in the next.
        for (int pass = 0; pass < 3; ++pass)
        {
            float values[VoiceNoise::maxFill];
            chunked.fillBipolar (values, count);
            for (int i = 0; i < count; ++i)
            {
                const auto expected = 2.0f * random.nextFloat() - 1.0f;
                ASSERT_EQ (values[i], expected) << count << " " << pass << " " << i;
                ASSERT_EQ (2.0f * serial.next() - 1.0f, expected);
            }
            ASSERT_EQ (chunked.seed, random.getSeed());
            // Jumping ahead must land on the same seed as single steps. The steps run on a copy,
            // so the serial generator stays level with the others for the next pass.
            ASSERT_EQ (VoiceNoise::advance (random.getSeed(), count + pass), [&] {
                auto stepped = serial;
                for (int i = 0; i < count + pass; ++i)
                    stepped.next();
                return stepped.seed;
            }());
        }
    }

    for (const auto& [rate, centre] : std::vector<std::pair<double, double>> { { 36.0, 0.0 }, { 240.0, 0.024 }, { 1.4, 0.0 } })
    {
        ExpEnvelope chunked, serial;
        chunked.start (rate, 48000.0, centre);
        serial.start (rate, 48000.0, centre);
        // 61 is not a multiple of four, so each fill has a remainder and the next one starts at an
        // uneven offset.
        float values[61];
        for (int done = 0; done < 6000; done += 61)
        {
            chunked.fill (values, 61);
            // The allowed error scales with the envelope's value, as rounding does; the tiny
            // constant covers values close to zero.
            for (int i = 0; i < 61; ++i)
                ASSERT_NEAR (values[i], serial.next(), 2.5e-7 * serial.value + 1.0e-30) << rate << " " << done + i;
        }
        EXPECT_EQ (chunked.index, serial.index);
    }

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 22050.0 })
        for (const auto seconds : { 0.0f, 0.14f, 0.18f, 0.2201f, 1.1f * 0.35f, 3.7f })
        {
            // Wants the smallest frame whose time, rounded to float, is strictly later than the
            // limit. At 48 kHz and 0.14 s, frame 6720 equals the limit, so the answer is 6721.
            const auto n = firstFrameAfter (seconds, rate);
            EXPECT_GT (static_cast<float> (static_cast<double> (n) / rate), seconds);
            if (n > 1)
            {
                EXPECT_LE (static_cast<float> (static_cast<double> (n - 1) / rate), seconds);
            }
        }
    // No time compares as greater than NaN, so the end is put at the largest frame number.
    EXPECT_EQ (firstFrameAfter (std::numeric_limits<float>::quiet_NaN(), 48000.0), std::numeric_limits<int64_t>::max());
}

// Voices rendered together, their frame-serial chains side by side, give each voice exactly what it gives alone: all
// eight synthesised lanes twice over, a pitch high enough to wrap its phase more than once a frame, a sample hit, hits
// that end by time and by silence, retriggers, and stretches of every length up to two chunks.
TEST (DrumVoice, VoicesRenderedTogetherMatchEachAlone)
{
    constexpr int voiceCount = 17;
    constexpr double rate = 48000.0;
    std::array<DrumVoice, voiceCount> together, alone;

    // Starts the same hit in both sets. Each argument is derived from the voice number alone, so a
    // retrigger repeats the same settings and only the velocity differs.
    auto start = [&] (int v, float velocity)
    {
        const auto lane = v % 8;
        // Voice 8 plays lane 0, and 125 semitones lift its 49 Hz to about 67 kHz, more than one
        // cycle per frame at 48 kHz. The others stay within 6 semitones of their lane's pitch.
        const auto tune = v == 8 ? 125.0f : static_cast<float> ((v * 5) % 13 - 6);
        const auto snapshot = snapshotWith (0.4f + 0.03f * static_cast<float> (v), 0.08f + 0.11f * static_cast<float> (v % 9),
                                            static_cast<float> ((v * 3) % 8) / 7.0f, tune, -0.8f + 0.1f * static_cast<float> (v));
        for (auto* voices : { &together, &alone })
        {
            auto& voice = (*voices)[static_cast<size_t> (v)];
            if (v == voiceCount - 1)
                voice.startSample (lane, snapshot, velocity, constantSample (2, 3000, 0.3f), PanMode::Stereo, {});
            else
                voice.startSynth (lane, snapshot, velocity, PanMode::Stereo, {});
        }
    };

    for (size_t v = 0; v < voiceCount; ++v)
    {
        // The twins share a seed, without which their noise could not match, while different
        // voices get different ones.
        for (auto* voices : { &together, &alone })
        {
            (*voices)[v].setNoiseSeed (0x5EED0000 + static_cast<juce::int64> (v));
            (*voices)[v].prepare (rate);
        }
        start (static_cast<int> (v), 0.9f);
    }

    const int lengths[] { 64, 17, 5, 3, 128, 64, 1, 100, 64, 31 };
    std::array<juce::AudioBuffer<float>, voiceCount> batch, single;
    int rendered = 0;

    for (int pass = 0; rendered < static_cast<int> (0.9 * rate); ++pass)
    {
        const auto length = lengths[pass % 10];
        std::array<DrumVoice*, voiceCount> voices;
        std::array<float* const*, voiceCount> channels;

        // The write pointers are fetched on each pass because resizing a buffer can move its
        // memory.
        for (size_t v = 0; v < voiceCount; ++v)
        {
            batch[v].setSize (2, length);
            batch[v].clear();
            single[v].setSize (2, length);
            single[v].clear();
            voices[v] = &together[v];
            channels[v] = batch[v].getArrayOfWritePointers();
            alone[v].render (single[v], 0, length);
        }

        DrumVoice::renderVoices (voices.data(), channels.data(), 2, voiceCount, length);

        // Compares exactly, with no tolerance, so the batched path must do the same arithmetic as
        // the single one. The message gives voice, channel and absolute frame.
        for (size_t v = 0; v < voiceCount; ++v)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (batch[v].getSample (ch, i), single[v].getSample (ch, i)) << v << " " << ch << " " << rendered + i;

        rendered += length;
        // Every 37th pass restarts voices 0, 3, 6, 9, 12 and 15 after the comparison. Since 37
        // shares no factor with the ten lengths, the retriggers meet different lengths.
        if (pass % 37 == 36)
            for (int v = 0; v < voiceCount; v += 3)
                start (v, 0.5f);
    }

    int sounding = 0;
    for (const auto& voice : together)
        sounding += voice.isIdle() ? 0 : 1;
    EXPECT_LT (sounding, voiceCount); // some hits ended on their own along the way
}
