// The Rumble bass voice: pitch, glide, the sample modes and their loop, start offset, ducking and block sizes.
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"
#include "engine/Spatial.h"
#include "engine/Voices.h"

#include <cmath>
#include <complex>
#include <vector>

using namespace playbacktest;
using tolvane::BassPlaybackMode;
using tolvane::BassVoice;
using tolvane::LoadedSample;

namespace
{
    constexpr double rate44 = 44100.0;

    std::shared_ptr<LoadedSample> sineSample (double frequency, double seconds, double sampleRate = rate44, int channels = 1)
    {
        auto sample = std::make_shared<LoadedSample>();
        const auto frames = static_cast<int> (seconds * sampleRate);
        sample->buffer.setSize (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                sample->buffer.setSample (ch, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
        sample->sampleRate = sampleRate;
        return sample;
    }

    BassVoice::Note longNote (float semitones = 0.0f)
    {
        BassVoice::Note note;
        note.semitones = semitones;
        note.length = 10.0f;
        note.drive = 0.0f;
        note.tone = 1.0f;
        note.retrigger = false;
        return note;
    }

    float synthFrequency (float semitones) { return 440.0f * std::pow (2.0f, (semitones + 36.0f - 69.0f) / 12.0f); }

    juce::AudioBuffer<float> renderVoice (BassVoice& voice, int samples, int from = 0, juce::AudioBuffer<float>* into = nullptr)
    {
        juce::AudioBuffer<float> out (2, samples);
        out.clear();
        auto& target = into != nullptr ? *into : out;
        voice.render (target, from, samples);
        return out;
    }

    // The strongest frequency between low and high Hz in the left channel from `start` for `length` samples
    // (Hann window; a 0.5 Hz search refined to 0.005 Hz).
    double peakFrequency (const juce::AudioBuffer<float>& buffer, int start, int length, double low, double high,
                          double sampleRate = rate44)
    {
        std::vector<double> windowed (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            windowed[static_cast<size_t> (i)] = (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1)))
                                              * buffer.getSample (0, start + i);

        auto magnitude = [&] (double f)
        {
            const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / sampleRate);
            std::complex<double> rotation (1.0, 0.0), sum;
            for (const auto x : windowed)
            {
                sum += x * rotation;
                rotation *= step;
            }
            return std::abs (sum);
        };

        auto search = [&] (double from, double to, double step)
        {
            double best = from, bestMagnitude = -1.0;
            for (double f = from; f <= to; f += step)
                if (const auto m = magnitude (f); m > bestMagnitude)
                {
                    bestMagnitude = m;
                    best = f;
                }
            return best;
        };

        const auto coarse = search (low, high, 0.5);
        return search (coarse - 0.5, coarse + 0.5, 0.005);
    }

    double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

    double blockEnergy (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        auto e = 0.0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i < start + length; ++i)
                e += static_cast<double> (buffer.getSample (ch, i)) * buffer.getSample (ch, i);
        return e;
    }
}

//============================================================================== pitch
// The synthesised tone settles on its note (note 36 is C2), and offset +12 sounds exactly one octave higher, with
// the tone and with a sample.
TEST (BassVoice, NotesSettleOnTheirPitchAndOffsetTwelveIsAnOctave)
{
    const double c2 = 65.4064;

    for (const float semitones : { 0.0f, 12.0f })
    {
        BassVoice voice;
        voice.prepare (rate44);
        voice.startSynth (synthFrequency (semitones), longNote (semitones), {}, tolvane::BinauralHrtfProfile::MitNormal);
        const auto out = renderVoice (voice, 44100);
        const auto expected = c2 * std::pow (2.0, semitones / 12.0);
        const auto heard = peakFrequency (out, 8820, 22050, expected * 0.9, expected * 1.1);
        EXPECT_NEAR (cents (heard, expected), 0.0, 5.0) << "tone, offset " << semitones;
        EXPECT_FLOAT_EQ (voice.getTargetFrequency(), static_cast<float> (expected));
    }

    const auto sample = sineSample (220.0, 1.0);
    std::array<double, 2> heard {};
    for (const int offset : { 0, 12 })
    {
        BassVoice voice;
        voice.prepare (rate44);
        voice.startSample (longNote (static_cast<float> (offset)), {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
        const auto out = renderVoice (voice, 16384);
        heard[offset == 0 ? 0 : 1] = peakFrequency (out, 2048, 8192, 200.0, 460.0);
        EXPECT_DOUBLE_EQ (voice.getTargetRate(), offset == 0 ? 1.0 : 2.0);
    }
    EXPECT_NEAR (cents (heard[1], 2.0 * heard[0]), 0.0, 5.0);
    EXPECT_NEAR (cents (heard[0], 220.0), 0.0, 5.0);
}

// Through the processor: a bass step of note offset 0 plays C2, offsets beyond +-12 are clamped, tune adds.
TEST (BassVoice, StartBassVoicePitchesTheNote)
{
    struct Case { int offset; float tune; double expected; };
    for (const auto& c : { Case { 0, 0.0f, 65.4064 }, Case { 12, 0.0f, 130.8128 }, Case { 20, 0.0f, 130.8128 },
                           Case { -15, 0.0f, 32.7032 }, Case { 0, 7.0f, 97.9989 } })
    {
        Processor p;
        prepare (p, rate44, 512);
        setParameter (p, "bass_tune", c.tune);
        p.auditionBass (c.offset, 1.0f);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        EXPECT_NEAR (p.getBassVoice().getTargetFrequency(), c.expected, 0.01) << c.offset << " " << c.tune;
        EXPECT_TRUE (p.getBassVoice().isActive());
    }
}

//============================================================================== glide and legato
// A 0.1 s glide at 44.1 kHz moves linearly over 4410 samples and lands exactly on the new note, for the tone's
// frequency and a sample's rate; the first note after start-up glides from 55 Hz or rate 1.
TEST (BassVoice, GlideIsLinearAndLandsOnTheNote)
{
    auto glideNote = [] (float semitones)
    {
        auto note = longNote (semitones);
        note.glide = 0.1f;
        return note;
    };

    for (const bool withSample : { false, true })
    {
        BassVoice voice;
        voice.prepare (rate44);
        const auto sample = sineSample (110.0, 3.0);
        auto start = [&] (float semitones)
        {
            if (withSample)
                voice.startSample (glideNote (semitones), {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
            else
                voice.startSynth (synthFrequency (semitones), glideNote (semitones), {}, tolvane::BinauralHrtfProfile::MitNormal);
        };
        auto value = [&] { return withSample ? voice.getCurrentRate() : static_cast<double> (voice.getCurrentFrequency()); };

        start (0.0f);
        EXPECT_NEAR (value(), withSample ? 1.0 : 55.0, 1.0e-4) << "first note glides from the rest pitch";
        renderVoice (voice, 5000);

        start (7.0f); // legato: same sample or tone, retrigger off
        ASSERT_TRUE (voice.isActive());
        const auto from = value();
        const auto to = withSample ? std::pow (2.0, 7.0 / 12.0) : static_cast<double> (synthFrequency (7.0f));
        EXPECT_EQ (voice.getGlideRemaining(), 4410);

        juce::AudioBuffer<float> out (2, 4410);
        for (int k = 1; k <= 4410; ++k)
        {
            voice.render (out, k - 1, 1);
            const auto expected = from + (to - from) * k / 4410.0;
            ASSERT_NEAR (value(), expected, withSample ? 1.0e-9 : 5.0e-3) << "sample " << k; // the tone in float
        }
        EXPECT_EQ (voice.getGlideRemaining(), 0);
        EXPECT_EQ (value(), withSample ? to : static_cast<double> (static_cast<float> (to)));
    }
}

// Retrigger off continues the note from its position; retrigger on cuts it at once and restarts from the start.
TEST (BassVoice, LegatoContinuesAndRetriggerRestarts)
{
    const auto sample = sineSample (110.0, 2.0);

    BassVoice legato;
    legato.prepare (rate44);
    legato.startSample (longNote (0.0f), {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    renderVoice (legato, 10000);
    legato.startSample (longNote (5.0f), {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    EXPECT_NEAR (legato.getReadPosition(), 10000.0, 1.0e-6);

    BassVoice retrigger;
    retrigger.prepare (rate44);
    auto note = longNote (0.0f);
    note.retrigger = true;
    note.start = 0.3f;
    retrigger.startSample (note, {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    renderVoice (retrigger, 10000);
    retrigger.startSample (note, {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    EXPECT_DOUBLE_EQ (retrigger.getReadPosition(), retrigger.getStartPosition());
    // The cut is hard: the new note's first sample carries only its attack ramp.
    const auto out = renderVoice (retrigger, 1);
    EXPECT_LT (std::abs (out.getSample (0, 0)), 0.02f);
}

//============================================================================== region and loop
// Start offset 0.5 starts 0.5^0.62 into the sample; end offset 0 still plays the minimum length.
TEST (BassVoice, StartAndEndOffsetsShapeTheRegion)
{
    const auto sample = sineSample (110.0, 2.0);
    const auto last = static_cast<double> (sample->buffer.getNumSamples() - 2);

    BassVoice voice;
    voice.prepare (rate44);
    auto note = longNote();
    note.start = 0.5f;
    voice.startSample (note, {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    EXPECT_NEAR (voice.getStartPosition(), last * std::pow (0.5, 0.62), 0.01);
    EXPECT_NEAR (voice.getStartPosition() / last, 0.6507, 1.0e-4);
    EXPECT_DOUBLE_EQ (voice.getReadPosition(), voice.getStartPosition());
    EXPECT_DOUBLE_EQ (voice.getEndPosition(), last + 1.0);

    note.start = 0.0f;
    note.end = 0.0f;
    voice.startSample (note, {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
    EXPECT_NEAR (voice.getEndPosition() - voice.getStartPosition(), 0.015 * rate44, 1.0e-6);
}

// Stretch on a 2 s sample: a 662-frame crossfade, the loop from 5292 frames after the start to 663 frames before
// the end, held until the note's end time, then a tail; Loop loops from the start; Repitch plays the sample once.
TEST (BassVoice, StretchAndLoopSustainTheNote)
{
    const auto sample = sineSample (110.0, 2.0);
    const auto end = static_cast<double> (sample->buffer.getNumSamples() - 1);

    struct Case { BassPlaybackMode mode; double loopStart; int crossfade; };
    for (const auto& c : { Case { BassPlaybackMode::Stretch, 5292.0, 662 }, Case { BassPlaybackMode::Loop, 0.0, 662 },
                           Case { BassPlaybackMode::Repitch, 0.0, 0 } })
    {
        BassVoice voice;
        voice.prepare (rate44);
        auto note = longNote();
        note.length = 3.0f;
        note.mode = c.mode;
        voice.startSample (note, {}, sample, tolvane::BinauralHrtfProfile::MitNormal);
        EXPECT_EQ (voice.getLoopCrossfade(), c.crossfade);
        EXPECT_DOUBLE_EQ (voice.getLoopStart(), c.loopStart);
        if (c.mode != BassPlaybackMode::Repitch)
        {
            EXPECT_DOUBLE_EQ (voice.getLoopEnd(), end - 663.0);
        }

        const auto out = renderVoice (voice, static_cast<int> (3.2 * rate44));
        ASSERT_TRUE (allFinite (out));
        const bool sustains = c.mode != BassPlaybackMode::Repitch;
        EXPECT_EQ (blockEnergy (out, static_cast<int> (2.5 * rate44), 4410) > 0.0, sustains) << static_cast<int> (c.mode);
        // The note stops at its end time (3 s) with a short tail, not later.
        EXPECT_EQ (blockEnergy (out, static_cast<int> (3.01 * rate44), 4410), 0.0) << static_cast<int> (c.mode);
        EXPECT_FALSE (voice.isActive());
    }

    // A region shorter than 1.5 loops of 0.04 s loops whole, without a crossfade.
    BassVoice shortLoop;
    shortLoop.prepare (rate44);
    auto note = longNote();
    note.mode = BassPlaybackMode::Loop;
    shortLoop.startSample (note, {}, sineSample (110.0, 0.05), tolvane::BinauralHrtfProfile::MitNormal);
    EXPECT_EQ (shortLoop.getLoopCrossfade(), 0);
    EXPECT_DOUBLE_EQ (shortLoop.getLoopStart(), 0.0);
    EXPECT_GT (blockEnergy (renderVoice (shortLoop, 22050), 17640, 4410), 1.0e-3);
}

//============================================================================== ducking
// triggerDuck dips the bass to silence within its attack and gives it back after the release; the reduction meter
// follows and reads 0 when no note sounds.
TEST (BassVoice, DuckSilencesWithinTheAttackAndRecoversAfterTheRelease)
{
    auto render = [] (bool duck)
    {
        BassVoice voice;
        voice.prepare (rate44);
        voice.startSynth (synthFrequency (0.0f), longNote(), {}, tolvane::BinauralHrtfProfile::MitNormal);
        juce::AudioBuffer<float> out (2, 44100);
        out.clear();
        voice.render (out, 0, 4410);
        EXPECT_EQ (voice.getDuckReduction(), 0.0f);
        if (duck)
            voice.triggerDuck (1.0f, 0.01f, 0.2f);
        voice.render (out, 4410, 441);
        if (duck)
        {
            EXPECT_NEAR (voice.getDuckReduction(), 1.0f, 1.0e-3f);
        }
        voice.render (out, 4851, 44100 - 4851);
        return out;
    };

    const auto plain = render (false);
    const auto ducked = render (true);

    // At the end of the 10 ms attack the bass is silent; around it, far below its undisturbed level.
    EXPECT_EQ (ducked.getSample (0, 4410 + 441), 0.0f);
    EXPECT_LT (blockEnergy (ducked, 4410 + 436, 10), 1.0e-4 * blockEnergy (plain, 4410 + 436, 10));
    // Half-way through the 0.2 s release about half the level is back; after it the voice plays as if never ducked.
    const auto halfway = std::sqrt (blockEnergy (ducked, 4851 + 4410, 200) / blockEnergy (plain, 4851 + 4410, 200));
    EXPECT_NEAR (halfway, 0.5, 0.05);
    juce::AudioBuffer<float> after (2, 44100 - 14000), plainAfter (2, 44100 - 14000);
    for (int ch = 0; ch < 2; ++ch)
    {
        after.copyFrom (ch, 0, ducked, ch, 14000, after.getNumSamples());
        plainAfter.copyFrom (ch, 0, plain, ch, 14000, after.getNumSamples());
    }
    EXPECT_EQ (firstDifference (after, plainAfter, 0.0f), -1);

    BassVoice idle;
    idle.prepare (rate44);
    idle.triggerDuck (1.0f, 0.01f, 0.2f);
    EXPECT_EQ (idle.getDuckReduction(), 0.0f);
}

// Through the processor: THUMP and KNOCK duck the bass, STRIKE never does.
TEST (BassVoice, OnlyTheLowLanesDuckTheBass)
{
    auto bassOutput = [] (int lane)
    {
        Processor p;
        prepare (p, rate44, 512);
        setParameter (p, "bass_duck_enable", 1.0f);
        setParameter (p, "bass_duck_amount", 1.0f);
        setParameter (p, "bass_length", 4.0f);
        if (lane >= 0)
            setParameter (p, tolvane::makeLaneParameterId (tolvane::DrumBank::Core, lane, "level"), 0.0f);

        p.auditionBass (0, 1.0f);
        juce::AudioBuffer<float> result (2, 512 * 20), block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
        {
            if (b == 4 && lane >= 0)
                p.auditionLane (lane, 1.0f);
            block.clear();
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, b * 512, block, ch, 0, 512);
        }
        return result;
    };

    const auto plain = bassOutput (-1);
    EXPECT_GT (blockEnergy (plain, 2048 + 1024, 512), 1.0e-3);
    EXPECT_LT (blockEnergy (bassOutput (0), 2048 + 1024, 512), 0.1 * blockEnergy (plain, 2048 + 1024, 512));
    EXPECT_LT (blockEnergy (bassOutput (1), 2048 + 1024, 512), 0.1 * blockEnergy (plain, 2048 + 1024, 512));
    EXPECT_EQ (firstDifference (bassOutput (2), plain), -1);
}

//============================================================================== block sizes
// A bass line in each mode, with glide, legato and ducking, renders the same for any block size, stereo and binaural.
TEST (BassVoice, RendersTheSameForAnyBlockSize)
{
    auto render = [] (float mode, float panMode, const std::function<int (int)>& sizes, bool synth)
    {
        Processor p;
        setParameter (p, "pan_mode", panMode);
        prepare (p, 48000.0, 512);
        clearToGrid (p);
        setParameter (p, "bass_mode", mode);
        setParameter (p, "bass_glide", 0.03f);
        setParameter (p, "bass_retrigger", 0.0f);
        setParameter (p, "bass_duck_enable", 1.0f);
        setParameter (p, "bass_duck_amount", 0.7f);
        if (panMode == 0.0f) // the drums' room would make the binaural comparison depend on its own start
        {
            p.setStepVelocity (DrumBank::Core, 0, 0, 0, 0.9f);
            p.setStepVelocity (DrumBank::Core, 0, 0, 8, 0.9f);
        }
        for (int step = 0; step < 16; step += 3)
        {
            p.setBassStepVelocity (0, step, 0.8f);
            p.setBassStepNoteOffset (0, step, step % 2 == 0 ? 0 : 7);
        }
        if (! synth)
        {
            Processor::SampleAssignmentEdit edit (p);
            edit.bass().sample = sineSample (98.0, 0.7, 48000.0, 2);
            edit.bass().sampleId = 42;
        }

        TestPlayHead head;
        return renderWithHost (p, head, 48000.0, 120.0, 96000 + 2000, sizes);
    };

    for (const bool synth : { true, false })
        for (const float mode : { 0.0f, 1.0f, 2.0f })
            for (const float panMode : { 0.0f, 1.0f })
            {
                if (synth && mode > 0.0f)
                    continue;

                const auto reference = render (mode, panMode, [] (int) { return 512; }, synth);
                ASSERT_TRUE (allFinite (reference));
                EXPECT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);
                juce::Random random (7);
                for (const auto& sizes : std::vector<std::function<int (int)>> { [] (int) { return 32; }, [] (int) { return 1000; },
                                                                                 [&random] (int) { return 1 + random.nextInt (1500); } })
                    EXPECT_EQ (firstDifference (reference, render (mode, panMode, sizes, synth), 1.0e-6f), -1)
                        << (synth ? "tone" : "sample") << ", mode " << mode << ", pan mode " << panMode;
            }
}

// The voice alone, placed binaurally, renders the same however its calls are cut.
TEST (BassVoice, BinauralVoiceDoesNotDependOnHowCallsAreCut)
{
    tolvane::ensureBinauralHrirSetsLoaded();
    auto render = [] (int chunk)
    {
        BassVoice voice;
        voice.prepare (48000.0);
        BassVoice::Placement where;
        where.panMode = tolvane::PanMode::Binaural;
        voice.startSynth (65.4f, longNote(), where, tolvane::BinauralHrtfProfile::MitNormal);
        juce::AudioBuffer<float> out (2, 4000);
        out.clear();
        for (int done = 0; done < 4000; done += chunk)
            voice.render (out, done, std::min (chunk, 4000 - done));
        return out;
    };
    const auto reference = render (4000);
    for (const int chunk : { 1, 7, 32, 1000 })
        EXPECT_EQ (firstDifference (reference, render (chunk), 1.0e-6f), -1) << chunk;
}
