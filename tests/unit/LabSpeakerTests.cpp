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
        explicit SpeakerRig (int blockSize = 256) : block (2, blockSize), dry (2, blockSize)
        {
            runtime.prepare (rate, blockSize);
        }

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
            for (int attempt = 0; attempt < 500; ++attempt)
            {
                block.clear();
                run (effect, block, block.getNumSamples());
                if (runtime.convolution.getCurrentIRSize() > 64)
                {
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
            b6 = white * 0.115926f;
            noise.setSample (0, i, pink);
            noise.setSample (1, i, pink);
        }
        return noise;
    }

    // Averaged power spectrum of channel 0 (Hann frames of 4096, half overlap).
    std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& buffer, int from)
    {
        constexpr int order = 12, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power (size / 2 + 1, 0.0);
        std::vector<float> frame (2 * size);
        for (int start = from; start + size <= buffer.getNumSamples(); start += size / 2)
        {
            for (int i = 0; i < size; ++i)
                frame[static_cast<size_t> (i)] = buffer.getSample (0, start + i) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * i / size));
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (int k = 0; k <= size / 2; ++k)
                power[static_cast<size_t> (k)] += static_cast<double> (frame[static_cast<size_t> (k)]) * frame[static_cast<size_t> (k)];
        }
        return power;
    }

    double bandPower (const std::vector<double>& power, double lo, double hi)
    {
        const auto binHz = rate / (2.0 * static_cast<double> (power.size() - 1));
        double sum = 0.0;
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
    for (int i = 32; i < 256; ++i)
        late += std::abs (rig.block.getSample (0, i));
    EXPECT_GT (late, 0.01);
    EXPECT_TRUE (allFinite (rig.block));
}

TEST (LabSpeakers, SmallSpeakersLoseTheLowsAndTheMonitorStaysFlat)
{
    const auto noise = pinkNoise (static_cast<int> (rate * 2.0));
    const auto in = powerSpectrum (noise, 0);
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
    const auto movement = rig.run (LabEffectType::Gramophone, mono, 256, 0.7f, 0.5f);
    EXPECT_NEAR (movement, 0.26f * 0.5f, 1.0e-6f);
    EXPECT_TRUE (allFinite (mono));
}
