/*
 * Tests the speaker effects from their embedded impulse responses up to a playing slot. A response
 * becomes taps for a sample rate, the partitioned convolution runs them, and a stage with filters,
 * gains and a dry blend shapes the result. Several tests compare this with an independent
 * reference: a direct sum, the framework's engine or a second render. SpeakerRig runs one effect
 * on its own runtime, while the tests with a Processor go through parameters and the whole slot.
 * The noise made here has fixed seeds, so each run sees the same samples.
 */
#include <gtest/gtest.h>

#include "LabTestSupport.h"
#include "lab/LabEffects.h"

#include <thread>

using namespace labtest;

namespace
{
    constexpr double rate = 48000.0;

    // Runs one speaker effect on a standalone runtime, as the slot frame does.
    struct SpeakerRig
    {
        // blockSize is the largest call the rig is prepared for: the dry buffer and the runtime
        // are sized to it, so run must not get a larger n.
        explicit SpeakerRig (int blockSize = 256) : block (2, blockSize), dry (2, blockSize)
        {
            runtime.prepare (rate, blockSize);
        }

        // Works in place: buffer holds the input before the call and the effect's output after it.
        // It may be the rig's own block or a view into a longer signal.
        float run (LabEffectType effect, juce::AudioBuffer<float>& buffer, int n, float a = 0.5f, float m = 0.3f)
        {
            tolvane::LabEffectBlock b { runtime, buffer, dry };
            b.n = n;
            b.channels = std::min (2, buffer.getNumChannels());
            b.sr = static_cast<float> (rate);
            b.a = a;
            b.m = m;
            b.target = LabTarget::Topline;
            tolvane::findLabEffect (effect) (b);
            return b.movement;
        }

        // Processes silence until the engine has taken the effect's response into use and finished its crossfade.
        bool install (LabEffectType effect)
        {
            // Up to 500 attempts with a 5 ms pause after each, so at least 2.5 s pass before it
            // gives up and returns false; callers assert on the result.
            for (int attempt = 0; attempt < 500; ++attempt)
            {
                block.clear();
                run (effect, block, block.getNumSamples());
                if (runtime.convolution.getCurrentIRSize() > 64)
                {
                    // Eighty further blocks are 80 * 256 = 20480 samples, about 0.43 s at 48 kHz,
                    // and twice that for a rig of 512.
                    for (int i = 0; i < 80; ++i)
                    {
                        block.clear();
                        run (effect, block, block.getNumSamples());
                    }
                    return true;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            return false;
        }

        tolvane::LabSlotRuntime runtime;
        juce::AudioBuffer<float> block, dry;
    };

    // Adds one-pole filters of the same white noise, each with its own pole, which together
    // approximate a fall of 3 dB per octave. Each octave then holds about the same power, so low
    // and high bands can both be measured. Both channels get the same samples.
    juce::AudioBuffer<float> pinkNoise (int numSamples)
    {
        juce::AudioBuffer<float> noise (2, numSamples);
        juce::Random random (29);
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            b0 = 0.99886f * b0 + white * 0.0555179f;
            b1 = 0.99332f * b1 + white * 0.0750759f;
            b2 = 0.96900f * b2 + white * 0.1538520f;
            b3 = 0.86650f * b3 + white * 0.3104856f;
            b4 = 0.55000f * b4 + white * 0.5329522f;
            b5 = -0.7616f * b5 - white * 0.0168980f;
            const auto pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f) * 0.05f;
            // Set after the sum, so the sum uses the white sample of the step before.
            b6 = white * 0.115926f;
            noise.setSample (0, i, pink);
            noise.setSample (1, i, pink);
        }
        return noise;
    }

    // Averaged power spectrum of channel 0 (Hann frames of 4096, half overlap).
    std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& buffer, int from)
    {
        // 4096 points at 48 kHz give bins 48000 / 4096 = 11.72 Hz apart, 2049 of them from DC to
        // Nyquist.
        constexpr int order = 12, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power (size / 2 + 1, 0.0);
        std::vector<float> frame (2 * size);
        // A rest shorter than a frame is left out: 96000 samples give 45 frames, the last starting
        // at 90112.
        for (int start = from; start + size <= buffer.getNumSamples(); start += size / 2)
        {
            for (int i = 0; i < size; ++i)
                frame[static_cast<size_t> (i)] = buffer.getSample (0, start + i) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * i / size));
            // The second half is work space for the transform, so it is cleared before each frame
            // instead of keeping what the last one left.
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (int k = 0; k <= size / 2; ++k)
                power[static_cast<size_t> (k)] += static_cast<double> (frame[static_cast<size_t> (k)]) * frame[static_cast<size_t> (k)];
        }
        // The frames are summed without dividing by their number. That cancels only in a ratio of
        // two spectra from equally many frames, which is how gainDb uses them.
        return power;
    }

    double bandPower (const std::vector<double>& power, double lo, double hi)
    {
        const auto binHz = rate / (2.0 * static_cast<double> (power.size() - 1));
        double sum = 0.0;
        // The band includes lo and leaves out hi, so adjoining bands share no bin. From 89 to 112
        // Hz it takes bins 8 and 9, at 93.75 and 105.47 Hz.
        for (size_t k = 0; k < power.size(); ++k)
            if (k * binHz >= lo && k * binHz < hi)
                sum += power[k];
        return sum;
    }
}

TEST (LabSpeakers, EmbeddedResponsesHaveTheirFormat)
{
    struct Expected { LabEffectType effect; unsigned channels; double rate; juce::int64 frames; };
    const Expected table[] {
        { LabEffectType::PhoneSpeaker, 2, 44100.0, 2313 },     { LabEffectType::LaptopSpeakers, 1, 48000.0, 143999 },
        { LabEffectType::CassetteSpeaker, 1, 44100.0, 55312 }, { LabEffectType::Gramophone, 2, 48000.0, 14400 },
        { LabEffectType::MonitorCone, 1, 96000.0, 59288 },     { LabEffectType::TinySpeaker, 1, 44100.0, 44100 },
    };

    juce::WavAudioFormat wav;
    for (const auto& expected : table)
    {
        const auto* asset = tolvane::getLabImpulseResponseAsset (expected.effect);
        ASSERT_NE (asset, nullptr);
        // The stream reads the asset's bytes without copying them. The reader owns the stream, and
        // the last true deletes it if the format refuses the data.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (asset->data, asset->size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->numChannels, expected.channels);
        EXPECT_EQ (reader->sampleRate, expected.rate);
        EXPECT_EQ (reader->lengthInSamples, expected.frames);
        EXPECT_TRUE (tolvane::labEffectUsesImpulseResponse (expected.effect));
    }
    EXPECT_EQ (tolvane::getLabImpulseResponseAsset (LabEffectType::Tilt), nullptr);
    EXPECT_FALSE (tolvane::labEffectUsesImpulseResponse (LabEffectType::SpectralFilter));
}

TEST (LabSpeakers, ResponseLoadsOncePerSpeakerAndAgainAfterATargetChange)
{
    Processor p;
    prepare (p, rate, 256);
    setParameter (p, "lab_enable", 1.0f);
    const auto loop = makeDrumLoop (rate, 0.5);
    juce::AudioBuffer<float> block (2, 256);
    auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
            runLabBlock (p, loop, (b * 256) % (loop.length() - 256), 256, block);
    };

    configureSlot (p, 0, LabEffectType::PhoneSpeaker, LabTarget::Topline, LabRoutingMode::Insert, 0.6f, 0.3f, 0.8f);
    runBlocks (4);
    // The count runs on over the whole test: four blocks of one speaker load once, and 40 blocks
    // of the next add just one more.
    EXPECT_EQ (LabTestAccess::impulseResponseLoads (p, 0), 1);

    configureSlot (p, 0, LabEffectType::TinySpeaker, LabTarget::Topline, LabRoutingMode::Insert, 0.6f, 0.3f, 0.8f);
    runBlocks (40);
    EXPECT_EQ (LabTestAccess::impulseResponseLoads (p, 0), 2);

    configureSlot (p, 0, LabEffectType::TinySpeaker, LabTarget::Shells, LabRoutingMode::Insert, 0.6f, 0.3f, 0.8f);
    runBlocks (4);
    EXPECT_EQ (LabTestAccess::impulseResponseLoads (p, 0), 3);
    EXPECT_TRUE (allFinite (block));
}

TEST (LabSpeakers, InstalledResponseRingsPastTheImpulse)
{
    SpeakerRig rig (256);
    ASSERT_TRUE (rig.install (LabEffectType::CassetteSpeaker));

    rig.block.clear();
    rig.block.setSample (0, 0, 1.0f);
    rig.block.setSample (1, 0, 1.0f);
    rig.run (LabEffectType::CassetteSpeaker, rig.block, 256);
    double late = 0.0;
    // Magnitudes are added so that swings of opposite sign cannot cancel. Passing the impulse
    // straight through would leave nothing after sample 0.
    for (int i = 32; i < 256; ++i)
        late += std::abs (rig.block.getSample (0, i));
    EXPECT_GT (late, 0.01);
    EXPECT_TRUE (allFinite (rig.block));
}

TEST (LabSpeakers, SmallSpeakersLoseTheLowsAndTheMonitorStaysFlat)
{
    const auto noise = pinkNoise (static_cast<int> (rate * 2.0));
    const auto in = powerSpectrum (noise, 0);
    // Both band values are powers, hence 10 rather than 20 times the logarithm; -12 dB is about a
    // sixteenth of the power.
    auto gainDb = [&] (const std::vector<double>& out, double lo, double hi)
    {
        return 10.0 * std::log10 (bandPower (out, lo, hi) / bandPower (in, lo, hi));
    };

    for (auto effect : { LabEffectType::PhoneSpeaker, LabEffectType::TinySpeaker, LabEffectType::MonitorCone })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect).toStdString());
        SpeakerRig rig (512);
        ASSERT_TRUE (rig.install (effect));
        auto processed = noise;
        for (int start = 0; start < processed.getNumSamples(); start += 512)
        {
            // The view points into processed, so the effect overwrites it block by block. The last
            // one is shorter: 96000 samples leave 256 after 187 full blocks.
            juce::AudioBuffer<float> view (processed.getArrayOfWritePointers(), 2, start, std::min (512, processed.getNumSamples() - start));
            rig.run (effect, view, view.getNumSamples());
        }
        ASSERT_TRUE (allFinite (processed));
        const auto out = powerSpectrum (processed, 0);

        if (effect != LabEffectType::MonitorCone)
        {
            EXPECT_LE (gainDb (out, 89.0, 112.0), gainDb (out, 1000.0, 2000.0) - 12.0);
            continue;
        }

        const auto reference = gainDb (out, 900.0, 1120.0);
        // Third-octave steps: 100, 126, 159 Hz and so on up to 6400, 19 bands. 1.12 is close to
        // 2^(1/6), so each band reaches about half a step to either side and neighbours nearly
        // meet.
        for (double f = 100.0; f <= 8000.0; f *= std::pow (2.0, 1.0 / 3.0))
            EXPECT_NEAR (gainDb (out, f / 1.12, f * 1.12), reference, 6.0) << f << " Hz";
    }
}

TEST (LabSpeakers, MonitorConeAtRestUsesItsBaseValues)
{
    const auto* cone = tolvane::getLabSpeakerConstants (LabEffectType::MonitorCone);
    ASSERT_NE (cone, nullptr);
    const auto v = tolvane::labSpeakerBlockValues (*cone, 0.0f, 0.0f);
    EXPECT_NEAR (v.highPassHz, 50.4f, 1.0e-4f);
    EXPECT_NEAR (v.lowPassHz, 8800.0f, 1.0e-3f);
    EXPECT_NEAR (v.pre, 1.02f, 1.0e-6f);
    EXPECT_NEAR (v.dryBlend, 0.32f, 1.0e-6f);
    EXPECT_NEAR (v.makeup, 1.02f, 1.0e-6f);
}

TEST (LabSpeakers, MonoBufferMovementIsTheMotionTermAlone)
{
    SpeakerRig rig (256);
    juce::AudioBuffer<float> mono (1, 256);
    const auto loop = makeDrumLoop (rate, 0.1);
    mono.copyFrom (0, 0, loop.full, 0, 0, 256);
    // Only the last argument shows in the expected movement, 0.26 * 0.5 = 0.13; the 0.7 and the
    // signal have no part in it.
    const auto movement = rig.run (LabEffectType::Gramophone, mono, 256, 0.7f, 0.5f);
    EXPECT_NEAR (movement, 0.26f * 0.5f, 1.0e-6f);
    EXPECT_TRUE (allFinite (mono));
}

namespace
{
    // y[n] = sum over k of h[k] x[n - k], in double, per channel (a mono response serves both channels).
    juce::AudioBuffer<float> directConvolution (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& h, int channels)
    {
        // The result is as long as the input, so the ring-out past its end is dropped, as in
        // processing by blocks.
        juce::AudioBuffer<float> y (channels, x.getNumSamples());
        for (int c = 0; c < channels; ++c)
        {
            const auto* taps = h.getReadPointer (std::min (c, h.getNumChannels() - 1));
            for (int n = 0; n < x.getNumSamples(); ++n)
            {
                double sum = 0.0;
                // k <= n treats the input before sample 0 as silence, like a freshly prepared
                // convolution.
                for (int k = 0; k < h.getNumSamples() && k <= n; ++k)
                    sum += static_cast<double> (taps[k]) * x.getSample (c, n - k);
                y.setSample (c, n, static_cast<float> (sum));
            }
        }
        return y;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        float worst = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    juce::AudioBuffer<float> noiseBuffer (int channels, int numSamples, int seed, float decay = 0.0f)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        juce::Random random (seed);
        // One generator fills the channels in turn, so they differ, and a swapped channel would
        // show. A decay of 0.004 lowers the noise to 1/e after 250 samples; 0 keeps it level.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-decay * static_cast<float> (i)));
        return buffer;
    }
}

// The partitioned convolution against the direct sum: responses shorter than, equal to and longer than a
// partition, mono and stereo, cut into calls of awkward lengths; how a signal is cut never changes a bit.
TEST (LabSpeakers, PartitionedConvolutionEqualsDirectConvolution)
{
    struct Case { int partition, responseLength, responseChannels, bufferChannels; };
    const Case cases[] { { 64, 1, 1, 2 }, { 64, 64, 2, 2 }, { 64, 65, 1, 1 }, { 128, 1000, 2, 2 }, { 128, 2500, 1, 2 }, { 64, 700, 2, 1 } };
    // Eight lengths, as call % 8 expects, lying below, at and above the partitions of 64 and 128.
    // One round is 798 samples, so the 4000 take five rounds and a rest of 10.
    const int cuts[] { 1, 37, 64, 200, 5, 128, 300, 63 };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (juce::String (test.partition) + " / " + juce::String (test.responseLength) + " taps, "
                      + juce::String (test.responseChannels) + " -> " + juce::String (test.bufferChannels));
        const auto taps = noiseBuffer (test.responseChannels, test.responseLength, 3, 0.004f);
        // setResponse is given this object's address, so it is declared outside the loop and
        // outlives both convolutions.
        const tolvane::LabConvolutionResponse response (taps, test.partition);
        const auto input = noiseBuffer (test.bufferChannels, 4000, 11);
        const auto expected = directConvolution (input, taps, test.bufferChannels);

        std::vector<juce::AudioBuffer<float>> outputs;
        for (bool cut : { false, true })
        {
            tolvane::LabPartitionedConvolution convolution;
            convolution.prepare (test.partition, response.getLaterPartitions());
            convolution.setResponse (&response);
            auto output = input;
            for (int start = 0, call = 0; start < output.getNumSamples(); ++call)
            {
                const auto n = std::min (cut ? cuts[call % 8] : 512, output.getNumSamples() - start);
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), test.bufferChannels, start, n);
                convolution.process (view.getArrayOfWritePointers(), test.bufferChannels, n);
                start += n;
            }
            // The allowed error grows with the square root of the taps, as random rounding errors
            // do: 1000 taps allow 2.0e-5 * 31.6 = 6.3e-4.
            EXPECT_LT (largestDifference (output, expected, test.bufferChannels), 2.0e-5f * std::sqrt (static_cast<float> (test.responseLength)));
            outputs.push_back (output);
        }
        EXPECT_EQ (largestDifference (outputs[0], outputs[1], test.bufferChannels), 0.0f);
    }
}

// The responses are made as the framework's convolution engine made them from the same files (first frames up to
// the maximum, silence trimmed, resampled, normalised): an impulse through a loaded framework engine gives the
// same taps, at a rate the files share and at one that resamples them.
TEST (LabSpeakers, PreparedResponsesMatchTheFrameworkEngine)
{
    for (const double sampleRate : { 48000.0, 44100.0 })
        for (auto effect : { LabEffectType::PhoneSpeaker, LabEffectType::Gramophone, LabEffectType::MonitorCone })
        {
            SCOPED_TRACE (tolvane::labEffectTypeToString (effect).toStdString() + " at " + std::to_string (sampleRate));
            const auto* asset = tolvane::getLabImpulseResponseAsset (effect);
            const auto taps = tolvane::makeLabSpeakerTaps (*asset, sampleRate);
            constexpr int blockSize = 512;

            juce::dsp::Convolution engine;
            engine.prepare ({ sampleRate, blockSize, 2 });
            engine.loadImpulseResponse (asset->data, asset->size, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes,
                                        asset->maximumLength, juce::dsp::Convolution::Normalise::yes);
            juce::AudioBuffer<float> block (2, blockSize);
            auto runBlock = [&] { juce::dsp::AudioBlock<float> audio (block); engine.process (juce::dsp::ProcessContextReplacing<float> (audio)); };
            // The engine loads in the background and changes over during process, so silent blocks
            // run until its size equals the taps' length. After 400 tries, 2 s or more, the
            // assertion below reports a failure.
            for (int attempt = 0; attempt < 400 && engine.getCurrentIRSize() != taps.getNumSamples(); ++attempt)
            {
                block.clear();
                runBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            ASSERT_EQ (engine.getCurrentIRSize(), taps.getNumSamples());
            // The engine fades from its old response to the new one. At 48 kHz this runs 10 + 2880
            // / 512 = 15 blocks, 0.16 s, so the impulse meets the new response alone.
            for (int settle = 0; settle < 10 + static_cast<int> (sampleRate * 0.06) / blockSize; ++settle)
            {
                block.clear();
                runBlock();
            }

            float worst = 0.0f, peak = 0.0f;
            for (int start = 0; start < taps.getNumSamples(); start += blockSize)
            {
                // Only the first block holds the impulse; the blocks after it are silent and bring
                // out the later taps, one per sample.
                block.clear();
                if (start == 0)
                {
                    block.setSample (0, 0, 1.0f);
                    block.setSample (1, 0, 1.0f);
                }
                runBlock();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize && start + i < taps.getNumSamples(); ++i)
                    {
                        const auto tap = taps.getSample (std::min (c, taps.getNumChannels() - 1), start + i);
                        worst = std::max (worst, std::abs (block.getSample (c, i) - tap));
                        peak = std::max (peak, std::abs (tap));
                    }
            }
            // Without this, taps that were all zero would match a silent engine.
            EXPECT_GT (peak, 0.001f);
            EXPECT_LT (worst, 1.0e-5f);
        }
}

// No waiting after a switch: the first block of a speaker is its response's direct convolution through the stage.
TEST (LabSpeakers, FirstBlockIsTheDirectConvolutionThroughTheStage)
{
    // The set is asked for at the rate the rig uses, because the check below compares response
    // pointers, which match only if the runtime took its response from this same set.
    const auto responses = tolvane::getLabSpeakerResponses (rate);
    const auto input = noiseBuffer (2, 256, 5, 0.01f);
    for (int s = 0; s < 6; ++s)
    {
        // Counts on the six speakers standing next to each other in the enum, PhoneSpeaker first.
        const auto effect = static_cast<LabEffectType> (static_cast<int> (LabEffectType::PhoneSpeaker) + s);
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect).toStdString());
        // install is not called: the response must be in use from this first block.
        SpeakerRig rig (256);
        auto played = input;
        rig.run (effect, played, 256, 0.6f, 0.4f);

        // A second rig gives the stage fresh state, so nothing from the played block reaches the
        // reference.
        SpeakerRig reference (256);
        auto expected = directConvolution (input, tolvane::makeLabSpeakerTaps (*tolvane::getLabImpulseResponseAsset (effect), rate), 2);
        tolvane::LabEffectBlock b { reference.runtime, expected, reference.dry };
        b.n = 256;
        b.channels = 2;
        b.sr = static_cast<float> (rate);
        b.a = 0.6f;
        b.m = 0.4f;
        tolvane::applyLabSpeakerStage (b, *tolvane::getLabSpeakerConstants (effect));

        EXPECT_EQ (rig.runtime.convolution.getResponse(), responses->find (effect));
        EXPECT_GT (expected.getMagnitude (0, 256), 0.01f);
        EXPECT_LT (largestDifference (played, expected, 2), 2.0e-5f);
    }
}

// A slot switched to each speaker mid-playback: two renders are identical, and the block after the switch already
// runs through the speaker's response.
TEST (LabSpeakers, SwitchMidPlaybackIsHeardAtOnceAndRendersAreIdentical)
{
    const auto loop = makeDrumLoop (rate, 0.5);
    // The switch falls at sample 12 * 256 = 3072, so 18 of the 30 blocks play the speaker.
    constexpr int blockSize = 256, switchBlock = 12, blocks = 30;
    for (int s = 0; s < 6; ++s)
    {
        const auto effect = static_cast<LabEffectType> (static_cast<int> (LabEffectType::PhoneSpeaker) + s);
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect).toStdString());
        std::vector<juce::AudioBuffer<float>> renders;
        for (int run = 0; run < 2; ++run)
        {
            // Each render gets a new processor, so the second cannot start from state the first
            // left.
            Processor p;
            prepare (p, rate, blockSize);
            setParameter (p, "lab_enable", 1.0f);
            configureSlot (p, 0, LabEffectType::Tilt, LabTarget::FullKit, LabRoutingMode::Insert, 0.6f, 0.3f, 0.9f);
            juce::AudioBuffer<float> render (2, blocks * blockSize), block (2, blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                if (b == switchBlock)
                    configureSlot (p, 0, effect, LabTarget::FullKit, LabRoutingMode::Insert, 0.6f, 0.3f, 0.9f);
                runLabBlock (p, loop, (b * blockSize) % (loop.length() - blockSize), blockSize, block);
                if (b == switchBlock)
                {
                    EXPECT_EQ (LabTestAccess::runtime (p, 0).convolution.getResponse(),
                               LabTestAccess::runtime (p, 0).speakerResponses->find (effect));
                }
                for (int c = 0; c < 2; ++c)
                    render.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            }
            ASSERT_TRUE (allFinite (render));
            renders.push_back (render);
        }
        // Zero tolerance: the output may not depend on timing, such as when a background load
        // finishes.
        EXPECT_EQ (largestDifference (renders[0], renders[1], 2), 0.0f);
    }
}
