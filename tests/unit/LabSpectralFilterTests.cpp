/*
 * Checks the spectral filter by comparing whole renders with each other or with their input, not
 * with stored reference output. Test signals come from small generators, go through render, which
 * builds a fresh filter per call and feeds it consecutive blocks, and are then judged by level,
 * spectrum or sample difference. Fixed seeds in the noise, the random block sizes and the
 * parameters make runs repeatable, so two renders differ just by what a test changed. Some tests
 * drive a filter directly, to read its metrics or to pass a buffer longer than the prepared size.
 */
#include <gtest/gtest.h>

#include "LabTestSupport.h"
#include "lab/LabSpectralFilter.h"

using namespace labtest;
using tolvane::LabSpectralFilter;

namespace
{
    constexpr double rate = 48000.0;

    juce::AudioBuffer<float> sine (int numSamples, double hz, float level)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, level * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
        return buffer;
    }

    // Draws left and right in turn for each sample, so the channels differ and a given seed
    // repeats the same signal. nextFloat lies in 0 to 1 with 1 excluded, which maps to -level up
    // to just below level.
    juce::AudioBuffer<float> noise (int numSamples, float level, int seed)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (seed);
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
        return buffer;
    }

    // Runs the whole signal through a fresh filter in blocks of the given sizes (cycled); 0 draws sizes at random.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>* source,
                                     const LabSpectralFilter::Parameters& p, int blockSize, int preparedSize = 2048)
    {
        LabSpectralFilter filter;
        filter.prepare (rate, preparedSize, 2);
        // The copy is filtered in place through views onto its own memory, so the caller's input
        // stays intact for comparison.
        auto output = input;
        // The seed depends on the block size alone, so two renders with block size 0 are cut at
        // the same random places and can be compared sample by sample.
        juce::Random sizes (blockSize + 11);
        for (int start = 0; start < output.getNumSamples();)
        {
            // Random sizes run from 1 to 700, within the default prepared size of 2048.
            const auto wanted = blockSize > 0 ? blockSize : 1 + sizes.nextInt (700);
            const auto n = std::min (wanted, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            if (source != nullptr)
            {
                // AudioBuffer can only refer to external memory through non-const pointers, hence
                // the cast; the view covers the same samples as the block being filtered.
                juce::AudioBuffer<float> sourceView (const_cast<float* const*> (source->getArrayOfReadPointers()), 2, start, n);
                filter.process (view, &sourceView, p, nullptr);
            }
            else
            {
                filter.process (view, nullptr, p, nullptr);
            }
            start += n;
        }
        return output;
    }

    // Reads the left channel only, and length must be above zero.
    double stretchRms (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += static_cast<double> (buffer.getSample (0, i)) * buffer.getSample (0, i);
        return std::sqrt (sum / length);
    }

    // The largest deviation in dB of an 8-sample stretch's RMS (one sine cycle at 6 kHz) from the whole output's.
    double worstStretchDeviationDb (const juce::AudioBuffer<float>& buffer, int from)
    {
        const auto whole = stretchRms (buffer, from, buffer.getNumSamples() - from);
        double worst = 0.0;
        // The 1e-12 floor keeps log10 finite for a silent stretch: against a whole RMS of 0.177 it
        // reads about 225 dB, which fails any limit used here. A tail shorter than 8 samples is
        // left out.
        for (int start = from; start + 8 <= buffer.getNumSamples(); start += 8)
            worst = std::max (worst, std::abs (20.0 * std::log10 (std::max (1.0e-12, stretchRms (buffer, start, 8)) / whole)));
        return worst;
    }

    // Fields not set here keep their defaults. The fixed seed lets separate renders be compared.
    LabSpectralFilter::Parameters plain (int fftSize, float amount)
    {
        LabSpectralFilter::Parameters p;
        p.fftSize = fftSize;
        p.amount = amount;
        p.outputGainDb = 0.0f;
        p.drive = 1.0f;
        p.seed = 0x5EC7F11Bu;
        return p;
    }

    // 32, 64 and 512 divide the tested transform sizes, while 100, 192, 441 and 480 do not, so
    // their block edges move through the frames. The final 0 selects random sizes.
    const int blockSizes[] { 32, 64, 100, 192, 441, 480, 512, 0 };
}

TEST (LabSpectralFilter, TransformSizesSnapToTheAllowedOnes)
{
    // 700 is 188 from 512 and 324 from 1024, so it goes down; 800 is nearer 1024 and goes up. 1536
    // lies exactly between 1024 and 2048 and must take the lower one. 10 and 3000 fall outside the
    // range and land on its ends.
    const std::pair<int, int> cases[] { { 96, 64 }, { 700, 512 }, { 800, 1024 }, { 3000, 2048 }, { 10, 64 }, { 64, 64 },
                                        { 1536, 1024 }, { 2048, 2048 } };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ (LabSpectralFilter::sanitizeFftSize (n), expected) << n;
}

TEST (LabSpectralFilter, AmountZeroKeepsEveryBinsMagnitude)
{
    const auto input = noise (48000, 0.01f, 3);
    const auto output = render (input, nullptr, plain (1024, 0.0f), 256);

    constexpr int order = 10, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> in (size / 2 + 1), out (size / 2 + 1);
    // The frequency-only transform works in place and needs twice the transform size as room.
    std::vector<float> frame (2 * size);
    // Skipping 4096 samples keeps the start-up out of the measurement. From there 42 whole frames
    // fit into 48000 samples, and their powers are summed per bin to even out the noise.
    for (int start = 4096; start + size <= input.getNumSamples(); start += size)
        for (auto [buffer, power] : { std::pair { &input, &in }, std::pair { &output, &out } })
        {
            // A Hann window limits leakage between bins, and input and output get the same one.
            for (int i = 0; i < size; ++i)
                frame[static_cast<size_t> (i)] = buffer->getSample (0, start + i) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * i / size));
            // The previous transform left its results in the array, so the upper half is cleared
            // before each use.
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (int k = 0; k <= size / 2; ++k)
                (*power)[static_cast<size_t> (k)] += static_cast<double> (frame[static_cast<size_t> (k)]) * frame[static_cast<size_t> (k)];
        }

    // Band by band the gain is the same flat factor (output gain, level and the clip's small-signal slope).
    std::vector<double> gains;
    // Sixteen bands of 30 bins cover bins 8 to 487, about 375 Hz to 22.8 kHz, staying clear of DC
    // and Nyquist. Only the spread between bands is limited, so a common gain does not matter.
    for (int band = 0; band < 16; ++band)
    {
        double a = 0.0, b = 0.0;
        for (int k = 8 + band * 30; k < 8 + (band + 1) * 30; ++k)
        {
            a += in[static_cast<size_t> (k)];
            b += out[static_cast<size_t> (k)];
        }
        gains.push_back (10.0 * std::log10 (b / a));
    }
    const auto [lo, hi] = std::minmax_element (gains.begin(), gains.end());
    EXPECT_LT (*hi - *lo, 0.5);
}

TEST (LabSpectralFilter, FreezeHoldsItsFirstGainsAndReportsIt)
{
    const auto input = noise (24000, 0.2f, 5);
    const auto sourceA = sine (24000, 300.0, 0.5f);
    auto sourceB = sourceA;
    const auto change = 12000;
    // Both sources are identical up to sample 12000; from there B turns from the sine to noise.
    for (int c = 0; c < 2; ++c)
        sourceB.copyFrom (c, change, noise (24000, 0.5f, 9), c, change, 24000 - change);

    // The unfrozen pass is the control: it proves that the source change is audible in the output,
    // without which the frozen match would mean nothing.
    for (bool freeze : { true, false })
    {
        auto p = plain (512, 0.8f);
        p.freeze = freeze;
        const auto a = render (input, &sourceA, p, 256);
        const auto b = render (input, &sourceB, p, 256);
        float difference = 0.0f;
        // Starts two 512-sample frames after the change, so the unfrozen filter has had time to
        // react.
        for (int i = change + 1024; i < 24000; ++i)
            difference = std::max (difference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        if (freeze)
            EXPECT_LT (difference, 1.0e-6f);
        else
            EXPECT_GT (difference, 0.01f);
    }

    LabSpectralFilter filter;
    filter.prepare (rate, 256, 2);
    auto block = noise (256, 0.2f, 1);
    LabSpectralFilter::Metrics metrics;
    auto p = plain (512, 0.8f);
    // Mode 2 must report frozen without the freeze flag being set here, and returning to mode 0 on
    // the same filter must end it.
    p.mode = 2;
    filter.process (block, nullptr, p, &metrics);
    EXPECT_TRUE (metrics.frozen);
    p.mode = 0;
    filter.process (block, nullptr, p, &metrics);
    EXPECT_FALSE (metrics.frozen);
}

TEST (LabSpectralFilter, SilentOrMissingSourceUsesTheSyntheticShape)
{
    const auto input = noise (12000, 0.3f, 7);
    juce::AudioBuffer<float> silent (2, 12000);
    silent.clear();
    const auto loud = sine (12000, 2000.0, 0.5f);
    const auto p = plain (512, 0.9f);

    const auto missing = render (input, nullptr, p, 256);
    const auto quiet = render (input, &silent, p, 256);
    const auto shaped = render (input, &loud, p, 256);
    float sameness = 0.0f, difference = 0.0f;
    for (int i = 0; i < 12000; ++i)
    {
        sameness = std::max (sameness, std::abs (missing.getSample (0, i) - quiet.getSample (0, i)));
        difference = std::max (difference, std::abs (missing.getSample (0, i) - shaped.getSample (0, i)));
    }
    // Exact equality is meant: a silent source has to give the very same samples as none. The loud
    // source then shows that the source input does have an effect.
    EXPECT_EQ (sameness, 0.0f);
    EXPECT_GT (difference, 0.01f);
}

// A 6 kHz sine is 8 samples a cycle at 48 kHz: each stretch of 8 holds one cycle, so its RMS shows any dip at
// a block edge or frame seam.
TEST (LabSpectralFilter, EverySampleOfEveryBlockKeepsItsLevelWithoutLatency)
{
    const auto length = 14400;
    const auto tone = sine (length, 6000.0, 0.25f);
    for (int N : { 512, 1024, 2048 })
    {
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << "N " << N << ", block " << blockSize);
            // Measured from sample 0, so a fade-in or a delayed start would fail as well.
            const auto dry = render (tone, nullptr, plain (N, 0.0f), blockSize);
            // Finiteness has to be asserted first: std::max keeps its first argument when the
            // second is NaN, so a NaN in the output would read as a deviation of 0 dB and pass.
            ASSERT_TRUE (allFinite (dry));
            EXPECT_LT (worstStretchDeviationDb (dry, 0), 1.5);

            const auto shaped = render (tone, &tone, plain (N, 1.0f), blockSize);
            ASSERT_TRUE (allFinite (shaped));
            // The first 2400 samples, more than the longest frame, are left for the shaping to
            // settle.
            EXPECT_LT (worstStretchDeviationDb (shaped, 2400), 3.0);

            // Impulses on the first, a middle and the last sample of a block come out in place.
            juce::AudioBuffer<float> clicks (2, 8192);
            clicks.clear();
            const auto edge = blockSize > 0 ? blockSize : 512;
            // With blocks of 32 these are samples 128, 176 and 223. For random sizes 512 stands
            // in, so the positions need not meet a block edge.
            for (auto at : { 4 * edge, 5 * edge + edge / 2, 7 * edge - 1 })
            {
                clicks.clear();
                clicks.setSample (0, at, 0.5f);
                clicks.setSample (1, at, 0.5f);
                const auto out = render (clicks, nullptr, plain (N, 0.0f), blockSize);
                // A silent output leaves the peak at 0, which fails because each impulse sits at
                // 128 or later.
                int peak = 0;
                for (int i = 1; i < out.getNumSamples(); ++i)
                    if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, peak)))
                        peak = i;
                EXPECT_LE (std::abs (peak - at), 1) << "impulse at " << at;
            }
        }
    }
}

TEST (LabSpectralFilter, LongerBufferIsWorkedInPreparedPieces)
{
    const auto input = noise (1000, 0.3f, 13);
    const auto p = plain (512, 0.7f);

    LabSpectralFilter whole;
    whole.prepare (rate, 256, 2);
    auto a = input;
    // Hands over 1000 samples at once, although the filter was prepared for 256.
    whole.process (a, nullptr, p, nullptr);

    LabSpectralFilter pieces;
    pieces.prepare (rate, 256, 2);
    auto b = input;
    for (int start = 0; start < 1000; start += 256)
    {
        // The pieces are 256, 256, 256 and 232 samples long, and the result must match the single
        // call bit for bit.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (256, 1000 - start));
        pieces.process (view, nullptr, p, nullptr);
    }

    ASSERT_TRUE (allFinite (a));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}
