/*
 * Feeds the same bursts of noise through a reference reverb and the engine's own, block by block,
 * and demands equal samples, not merely close ones. Both work in place on their own copy of the
 * input. The change of parameters and the reset reach both at the same block boundary, so that
 * their states stay comparable.
 */
#include <gtest/gtest.h>

#include "engine/RoomReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
// Bursts of noise with silences between them, so that tails ring out towards the denormal guard.
juce::AudioBuffer<float> burstsOfNoise (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    // The fixed seed gives every run the same noise.
    juce::Random random (17);
    // The pattern repeats every 9000 frames: 0 to 2999 are noise within half a unit of zero, 3000
    // to 8999 are silent, and 9000 starts the next burst.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, (i / 3000) % 3 == 0 ? random.nextFloat() - 0.5f : 0.0f);
    return audio;
}

juce::Reverb::Parameters juceParameters (const tolvane::RoomReverb::Parameters& p)
{
    juce::Reverb::Parameters q;
    q.roomSize = p.roomSize;
    q.damping = p.damping;
    q.wetLevel = p.wetLevel;
    q.dryLevel = p.dryLevel;
    q.width = p.width;
    return q;
}
}

// The room renders exactly what juce::Reverb renders: stereo and mono, several rates, odd and long blocks, the
// glide after a change of parameters (also one made while a stretch would run), and a reset while it rings.
TEST (RoomReverb, MatchesJuceReverbExactly)
{
    struct Case { double rate; int channels; std::vector<int> blocks; };
    const Case cases[] { { 48000.0, 2, { 64 } }, { 44100.0, 2, { 17, 333, 1, 64, 250 } }, { 96000.0, 2, { 128, 5 } },
                         { 48000.0, 1, { 64, 31 } }, { 22050.0, 1, { 200 } } };
    const tolvane::RoomReverb::Parameters room { 0.34f, 0.62f, 1.0f, 0.0f, 0.76f };
    const tolvane::RoomReverb::Parameters other { 0.8f, 0.2f, 0.5f, 0.3f, 0.3f };
    constexpr int frames = 24000;

    for (const auto& c : cases)
    {
        juce::Reverb expected;
        tolvane::RoomReverb actual;
        expected.setSampleRate (c.rate);
        expected.reset();
        expected.setParameters (juceParameters (room));
        actual.prepare (c.rate);
        actual.reset();
        actual.setParameters (room);

        auto want = burstsOfNoise (c.channels, frames);
        auto got = want;

        bool changed = false, wasReset = false;
        for (int done = 0, block = 0; done < frames; ++block)
        {
            // The block list is cycled and the last block cut to fit. The five sizes of the second
            // case add up to 665, so 36 rounds reach 23940; then come 17 frames and 43 instead of
            // 333.
            const auto n = std::min (c.blocks[static_cast<size_t> (block) % c.blocks.size()], frames - done);
            if (! changed && done >= frames / 3)
            {
                changed = true;
                expected.setParameters (juceParameters (other));
                actual.setParameters (other);
            }
            // With blocks of 64 the reset falls exactly on frame 16000. The input is silent from
            // 12000 to 17999, so a sound straight after the reset could only be tail left behind
            // by it.
            if (! wasReset && done >= 2 * frames / 3)
            {
                wasReset = true;
                expected.reset();
                actual.reset();
            }

            if (c.channels == 2)
            {
                expected.processStereo (want.getWritePointer (0, done), want.getWritePointer (1, done), n);
                actual.processStereo (got.getWritePointer (0, done), got.getWritePointer (1, done), n);
            }
            else
            {
                expected.processMono (want.getWritePointer (0, done), n);
                actual.processMono (got.getWritePointer (0, done), n);
            }
            done += n;
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            int firstDifference = -1;
            for (int i = 0; i < frames && firstDifference < 0; ++i)
                if (want.getSample (ch, i) != got.getSample (ch, i))
                    firstDifference = i;

            EXPECT_EQ (firstDifference, -1) << c.rate << " Hz, " << c.channels << " channels, channel " << ch;
            // Two silent outputs would match as well; this level check rules that out.
            EXPECT_GT (got.getMagnitude (ch, 0, frames), 0.01f);
        }
    }
}
