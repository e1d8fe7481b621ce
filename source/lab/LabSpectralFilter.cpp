#include "lab/LabSpectralFilter.h"

namespace tolvane
{
namespace
{
    constexpr int maxBins = LabSpectralFilter::maxFftSize / 2 + 1;
    constexpr int predictionOrder = 16;
    constexpr int predictionLength = 512;

    float clampUnit (float x) noexcept { return juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f); }

    float dbToGainSafe (float db) noexcept
    {
        return juce::Decibels::decibelsToGain (juce::jlimit (-24.0f, 18.0f, std::isfinite (db) ? db : 0.0f), -100.0f);
    }

    uint32_t avalancheHash (uint32_t x) noexcept
    {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        return x;
    }

    float hashToUnit (uint32_t x) noexcept
    {
        return static_cast<float> (avalancheHash (x) & 0xFFFFFFu) / 16777215.0f;
    }

    int orderOf (int n) noexcept
    {
        return juce::jlimit (6, 11, juce::roundToInt (std::log2 (static_cast<double> (n))));
    }
}

struct LabSpectralFilter::BlockValues
{
    int N = 512, hop = 128, bins = 257, bands = 6;
    float amount = 0.0f, resolution = 0.0f, detail = 0.0f, intensity = 0.0f, whiten = 0.0f, motion = 0.0f,
          transientGuard = 0.0f;
    float inputGain = 1.0f, sourceGain = 1.0f, outputGain = 1.0f, drive = 1.0f;
    float attackCoef = 1.0f, releaseCoef = 1.0f;
    bool freezeActive = false, saturateSource = false;
    float phaseSpread = 0.0f, tilt = 0.0f, contrast = 1.0f, level = 1.0f;
    int spread = 1;
    uint32_t seed = 0;
    juce::dsp::FFT* fft = nullptr;
};

LabSpectralFilter::LabSpectralFilter() = default;

int LabSpectralFilter::sanitizeFftSize (int n) noexcept
{
    if (n <= 64)
        return 64;

    int best = 64;
    for (int size = 128; size <= maxFftSize; size *= 2)
        if (std::abs (n - size) < std::abs (n - best))
            best = size;
    return best;
}

float LabSpectralFilter::softClip (float x, float drive) noexcept
{
    const auto d = std::max (1.0f, drive);
    return std::tanh (x * d) / std::tanh (d);
}

void LabSpectralFilter::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = std::max (1.0, newSampleRate);
    maxBlockSize = std::max (32, maximumBlockSize);
    numChannels = juce::jlimit (1, 2, newNumChannels);

    for (int order = 6; order <= 11; ++order)
        if (ffts[static_cast<size_t> (order)] == nullptr)
            ffts[static_cast<size_t> (order)] = std::make_unique<juce::dsp::FFT> (order);

    ensurePreparedStorage();
    updateWindowForSize (fftSize);
    prepared = true;
    reset();
}

void LabSpectralFilter::ensurePreparedStorage()
{
    // History, this block and the predicted continuation of a frame reaching past the block end.
    const auto work = static_cast<size_t> (maxBlockSize + maxFftSize + maxFftSize / 2);
    for (auto& s : channels)
    {
        for (auto* row : { &s.inputHistory, &s.sourceHistory, &s.inputFrame, &s.sourceFrame, &s.fallbackFrame })
            row->assign (maxFftSize, 0.0f);
        for (auto* row : { &s.inputWork, &s.sourceWork, &s.outputAccum, &s.windowAccum })
            row->assign (work, 0.0f);
        for (auto* row : { &s.inputMagnitude, &s.sourceMagnitude, &s.smoothForward, &s.smoothBackward, &s.bandValues })
            row->assign (maxBins, 0.0f);
        for (auto* row : { &s.inputEnvelope, &s.sourceEnvelope, &s.gain, &s.frozenGain })
            row->assign (maxBins, 1.0f);
        for (auto* row : { &s.inputSpectrum, &s.sourceSpectrum, &s.workSpectrum })
            row->assign (2 * maxFftSize, 0.0f);
    }
    scatterIndex.assign (maxBins, 0);
    rotationRe.assign (maxBins, 1.0f);
    rotationIm.assign (maxBins, 0.0f);
    predictionForward.assign (predictionLength, 0.0);
    predictionBackward.assign (predictionLength, 0.0);
}

void LabSpectralFilter::reset()
{
    for (auto& s : channels)
    {
        for (auto* row : { &s.inputHistory, &s.sourceHistory, &s.inputWork, &s.sourceWork, &s.outputAccum, &s.windowAccum })
            std::fill (row->begin(), row->end(), 0.0f);
        for (auto* row : { &s.gain, &s.frozenGain })
            std::fill (row->begin(), row->end(), 1.0f);
        s.fallbackPhase = s.peakFollower = s.rmsFollower = 0.0f;
        s.noiseState = 0x13579BDFu;
        s.frozen = false;
        s.lastFrameUsedFallback = true;
    }
    samplesToNextFrame = std::max (1, fftSize / 4);
    lastChange = 0.0f;
}

void LabSpectralFilter::updateWindowForSize (int n)
{
    fftSize = sanitizeFftSize (n);
    const auto denominator = static_cast<double> (std::max (1, fftSize - 1));
    for (int i = 0; i < maxFftSize; ++i)
        window[static_cast<size_t> (i)] = i < fftSize
            ? static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / denominator))
            : 0.0f;
}

void LabSpectralFilter::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* shapeSource,
                                 const Parameters& p, Metrics* metrics)
{
    process (buffer, buffer.getNumSamples(), shapeSource, p, metrics);
}

void LabSpectralFilter::process (juce::AudioBuffer<float>& buffer, int numSamples, const juce::AudioBuffer<float>* shapeSource,
                                 const Parameters& p, Metrics* metrics)
{
    const auto n = std::min (numSamples, buffer.getNumSamples());
    const auto C = std::min ({ numChannels, buffer.getNumChannels(), 2 });
    if (n < 1 || C < 1)
    {
        if (metrics != nullptr)
            *metrics = {};
        return;
    }

    if (sanitizeFftSize (p.fftSize) != fftSize)
    {
        updateWindowForSize (p.fftSize);
        reset();
    }

    if (! prepared)
        return;

    BlockValues v;
    v.N = fftSize;
    v.hop = std::max (1, v.N / 4);
    v.bins = v.N / 2 + 1;
    v.fft = ffts[static_cast<size_t> (orderOf (v.N))].get();
    if (v.fft == nullptr)
        return;

    v.amount = clampUnit (p.amount);
    v.resolution = clampUnit (p.resolution);
    v.detail = clampUnit (p.detail);
    v.intensity = clampUnit (p.intensity);
    v.whiten = clampUnit (p.whiten);
    v.motion = clampUnit (p.motion);
    v.transientGuard = clampUnit (p.transientGuard);
    v.inputGain = dbToGainSafe (p.inputGainDb);
    v.sourceGain = dbToGainSafe (p.sourceGainDb);
    v.outputGain = dbToGainSafe (p.outputGainDb);
    v.drive = std::isfinite (p.drive) ? p.drive : 1.0f;
    v.bands = juce::jlimit (6, v.bins, juce::roundToInt (10.0f + std::pow (v.resolution, 1.35f) * static_cast<float> (std::min (v.bins, 192) - 10)));
    const auto attackMs = std::max (1.0f, (std::isfinite (p.attackMs) ? p.attackMs : 10.0f) * (1.18f - 0.46f * v.motion));
    const auto releaseMs = std::max (8.0f, (std::isfinite (p.releaseMs) ? p.releaseMs : 140.0f) * (1.08f - 0.26f * v.motion));
    const auto frameSeconds = static_cast<double> (v.hop) / sampleRate;
    v.attackCoef = static_cast<float> (1.0 - std::exp (-frameSeconds / std::max (0.001, attackMs / 1000.0)));
    v.releaseCoef = static_cast<float> (1.0 - std::exp (-frameSeconds / std::max (0.001, releaseMs / 1000.0)));
    v.freezeActive = p.freeze || p.mode == 2;
    v.saturateSource = p.mode == 1 || v.intensity > 0.001f;

    const auto s = p.seed;
    v.seed = s;
    v.phaseSpread = 0.08f + 0.34f * hashToUnit (s ^ 0x91E10DA5u);
    v.tilt = -0.34f + 0.68f * hashToUnit (s ^ 0xC2B2AE35u);
    v.contrast = 0.88f + 0.54f * hashToUnit (s ^ 0x27D4EB2Fu);
    v.spread = juce::jlimit (1, std::max (1, v.bins / 12), static_cast<int> (avalancheHash (s ^ 0x165667B1u) % 9u) + 1);
    v.level = 0.9f + 0.22f * hashToUnit (s ^ 0x85EBCA6Bu);
    prepareBinTables (v);

    MetricSums sums;
    for (int offset = 0; offset < n; offset += maxBlockSize)
        processChunk (buffer, offset, std::min (maxBlockSize, n - offset), shapeSource, v, sums);

    if (sums.gridFrames > 0)
        lastChange = juce::jlimit (0.0f, 1.0f, 2.4f * sums.movement / static_cast<float> (sums.gridFrames));

    if (metrics != nullptr)
    {
        const auto F = static_cast<float> (std::max (1, sums.frames));
        metrics->amount = juce::jlimit (0.0f, 1.0f, sums.strength / F);
        metrics->change = lastChange;
        metrics->transient = juce::jlimit (0.0f, 1.0f, sums.guard / F);
        metrics->frozen = v.freezeActive;
    }
}

void LabSpectralFilter::prepareBinTables (const BlockValues& v)
{
    const auto angleScale = v.phaseSpread * (0.45f + 0.72f * v.motion + 0.2f * v.intensity) * juce::MathConstants<float>::pi;
    for (int k = 0; k < v.bins; ++k)
    {
        const auto h = avalancheHash (v.seed ^ (static_cast<uint32_t> (k) * 0x45D9F3Bu) ^ 0x9E3779B9u);
        const auto offset = static_cast<int> (h % static_cast<uint32_t> (2 * v.spread + 1)) - v.spread;
        scatterIndex[static_cast<size_t> (k)] = juce::jlimit (0, v.bins - 1, k + offset);

        const auto pos = static_cast<float> (k) / static_cast<float> (std::max (1, v.bins - 1));
        const auto angle = angleScale * (pos - 0.5f);
        rotationRe[static_cast<size_t> (k)] = std::cos (angle);
        rotationIm[static_cast<size_t> (k)] = std::sin (angle);
    }
}

void LabSpectralFilter::processChunk (juce::AudioBuffer<float>& buffer, int offset, int n, const juce::AudioBuffer<float>* shapeSource,
                                      const BlockValues& v, MetricSums& sums)
{
    const auto N = v.N;
    const auto C = std::min ({ numChannels, buffer.getNumChannels(), 2 });
    const auto L = N + n; // the work rows hold the last N samples, then this chunk
    const auto tailStart = L - N / 2;
    const bool sourceUsable = shapeSource != nullptr && shapeSource->getNumChannels() > 0
                           && shapeSource->getNumSamples() >= offset + n;

    // Grid frames that the chunk completes: frame e spans work [e, e + N) and ends e samples into the chunk.
    const auto firstEnd = samplesToNextFrame;
    int lastEnd = -1;
    for (int e = firstEnd; e <= n; e += v.hop)
        lastEnd = e;
    const bool finalFrame = n > N / 4 && lastEnd != n;

    for (int c = 0; c < C; ++c)
    {
        auto& s = channels[static_cast<size_t> (c)];
        auto* data = buffer.getWritePointer (c, offset);
        const float* source = sourceUsable ? shapeSource->getReadPointer (std::min (c, shapeSource->getNumChannels() - 1), offset) : nullptr;

        std::copy (s.inputHistory.begin(), s.inputHistory.begin() + N, s.inputWork.begin());
        std::copy (s.sourceHistory.begin(), s.sourceHistory.begin() + N, s.sourceWork.begin());
        for (int i = 0; i < n; ++i)
        {
            s.inputWork[static_cast<size_t> (N + i)] = data[i] * v.inputGain;
            s.sourceWork[static_cast<size_t> (N + i)] = source != nullptr ? source[i] * v.sourceGain : 0.0f;
        }
        predictContinuation (s.inputWork.data(), L, s.inputWork.data() + L, N / 2);
        std::fill (s.outputAccum.begin() + N, s.outputAccum.begin() + L, 0.0f);
        std::fill (s.windowAccum.begin() + N, s.windowAccum.begin() + L, 0.0f);

        for (int e = firstEnd; e <= n; e += v.hop)
            gridFrame (s, e, source != nullptr, v, N, L, sums);
        if (finalFrame)
            previewFrame (s, n, v, N, L, sums);
        previewFrame (s, tailStart, v, N, L, sums);

        for (int i = 0; i < n; ++i)
        {
            const auto index = static_cast<size_t> (N + i);
            const auto y = s.outputAccum[index] / std::max (0.00001f, s.windowAccum[index]) * v.outputGain * v.level;
            data[i] = softClip (y, v.drive);
        }

        std::copy (s.inputWork.begin() + n, s.inputWork.begin() + n + N, s.inputHistory.begin());
        std::copy (s.sourceWork.begin() + n, s.sourceWork.begin() + n + N, s.sourceHistory.begin());
    }

    samplesToNextFrame = (lastEnd >= 0 ? lastEnd + v.hop : firstEnd) - n;
}

float LabSpectralFilter::frameGuard (const ChannelState& s, float peak, float rms, const BlockValues& v) const noexcept
{
    const auto rise = clampUnit (2.8f * std::max (0.0f, peak - 0.9f * s.peakFollower)
                                 + 7.5f * std::max (0.0f, rms - 0.94f * s.rmsFollower));
    return v.transientGuard * rise;
}

// A frame on the hop grid: analyses input and source, moves the bin gains and the followers, resynthesises.
void LabSpectralFilter::gridFrame (ChannelState& s, int start, bool hasSource, const BlockValues& v, int accumulateFrom,
                                   int accumulateTo, MetricSums& sums)
{
    const auto N = v.N;
    const auto bins = v.bins;
    float peak = 0.0f, sumSquares = 0.0f, sourceSum = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        const auto x = s.inputWork[static_cast<size_t> (start + i)];
        const auto y = s.sourceWork[static_cast<size_t> (start + i)];
        s.inputFrame[static_cast<size_t> (i)] = x;
        s.sourceFrame[static_cast<size_t> (i)] = y;
        peak = std::max (peak, std::abs (x));
        sumSquares += x * x;
        sourceSum += std::abs (y);
    }
    const auto rms = std::sqrt (sumSquares / static_cast<float> (N));

    const bool fallback = ! hasSource || sourceSum < 0.02f;
    s.lastFrameUsedFallback = fallback;
    if (fallback)
    {
        buildFallbackShape (s, s.inputFrame.data(), N, v.motion, v.intensity, v.seed, 1.0f, s.fallbackFrame.data());
        std::copy (s.fallbackFrame.begin(), s.fallbackFrame.begin() + N, s.sourceFrame.begin());
    }

    if (v.saturateSource)
    {
        const auto k = 1.0f + 3.8f * v.intensity;
        const auto sat = 0.62f * v.intensity;
        for (int i = 0; i < N; ++i)
        {
            auto& x = s.sourceFrame[static_cast<size_t> (i)];
            const auto t = std::tanh (k * x);
            x = t + sat * (0.42f * t + std::max (x, 0.0f) - t);
        }
    }

    auto transform = [&] (const std::vector<float>& frame, std::vector<float>& spectrum, std::vector<float>& magnitude)
    {
        for (int i = 0; i < N; ++i)
            spectrum[static_cast<size_t> (i)] = frame[static_cast<size_t> (i)] * window[static_cast<size_t> (i)];
        std::fill (spectrum.begin() + N, spectrum.begin() + 2 * N, 0.0f);
        v.fft->performRealOnlyForwardTransform (spectrum.data(), true);
        for (int k = 0; k < bins; ++k)
            magnitude[static_cast<size_t> (k)] = std::hypot (spectrum[static_cast<size_t> (2 * k)], spectrum[static_cast<size_t> (2 * k + 1)]);
    };
    transform (s.inputFrame, s.inputSpectrum, s.inputMagnitude);
    transform (s.sourceFrame, s.sourceSpectrum, s.sourceMagnitude);

    buildSpectralEnvelope (s, s.inputMagnitude.data(), bins, v.bands, juce::jlimit (0.18f, 1.0f, 0.16f + 0.84f * v.detail), s.inputEnvelope.data());
    buildSpectralEnvelope (s, s.sourceMagnitude.data(), bins, v.bands, v.detail, s.sourceEnvelope.data());
    float inMean = 0.0f, srcMean = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        inMean += s.inputEnvelope[static_cast<size_t> (k)];
        srcMean += s.sourceEnvelope[static_cast<size_t> (k)];
    }
    inMean = std::max (0.00001f, inMean / static_cast<float> (bins));
    srcMean = std::max (0.00001f, srcMean / static_cast<float> (bins));

    const auto guard = frameGuard (s, peak, rms, v);
    const auto q = fallback ? 0.6f : 0.88f;
    const auto b = fallback ? 1.12f + 0.48f * v.amount + 0.2f * v.motion : 1.0f;
    const auto strength = clampUnit (v.amount * b * (1.0f - guard * q));

    const auto exponent = (1.0f + 0.85f * v.intensity + 1.35f * v.amount + (fallback ? 0.65f : 0.0f)) * v.contrast;
    const auto ceiling = 6.5f + 4.5f * v.amount;
    const auto rate = 0.62f + 0.54f * v.motion;
    float movement = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const auto pos = static_cast<float> (k) / static_cast<float> (std::max (1, bins - 1));
        auto target = s.sourceEnvelope[static_cast<size_t> (k)] / srcMean * juce::jlimit (0.35f, 2.4f, 1.0f + v.tilt * (2.0f * pos - 1.0f));
        target = juce::jlimit (0.08f, ceiling, std::pow (std::max (target, 0.00001f), exponent));
        auto& g = s.gain[static_cast<size_t> (k)];
        const auto g0 = g;
        const auto a = target > g0 ? v.attackCoef : v.releaseCoef;
        g = g0 + (target - g0) * juce::jlimit (0.01f, 1.0f, a * rate);
        movement += std::abs (g - g0);
    }

    if (v.freezeActive)
    {
        if (! s.frozen)
        {
            std::copy (s.gain.begin(), s.gain.begin() + bins, s.frozenGain.begin());
            s.frozen = true;
        }
    }
    else
    {
        s.frozen = false;
    }

    shapeSpectrum (s, strength, guard, inMean, v);
    resynthesise (s, start, accumulateFrom, accumulateTo);

    s.peakFollower = 0.72f * s.peakFollower + 0.28f * peak;
    s.rmsFollower = 0.7f * s.rmsFollower + 0.3f * rms;
    sums.strength += strength;
    sums.movement += movement / static_cast<float> (std::max (1, bins));
    sums.guard += guard;
    ++sums.frames;
    ++sums.gridFrames;
}

// A frame off the grid (the block's last N samples, or one reaching past the block end over the predicted
// continuation): shaped with the current gains and followers, which it leaves as they are.
void LabSpectralFilter::previewFrame (ChannelState& s, int start, const BlockValues& v, int accumulateFrom, int accumulateTo,
                                      MetricSums& sums)
{
    const auto N = v.N;
    const auto bins = v.bins;
    float peak = 0.0f, sumSquares = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        const auto x = s.inputWork[static_cast<size_t> (start + i)];
        s.inputSpectrum[static_cast<size_t> (i)] = x * window[static_cast<size_t> (i)];
        peak = std::max (peak, std::abs (x));
        sumSquares += x * x;
    }
    const auto rms = std::sqrt (sumSquares / static_cast<float> (N));
    std::fill (s.inputSpectrum.begin() + N, s.inputSpectrum.begin() + 2 * N, 0.0f);
    v.fft->performRealOnlyForwardTransform (s.inputSpectrum.data(), true);
    for (int k = 0; k < bins; ++k)
        s.inputMagnitude[static_cast<size_t> (k)] = std::hypot (s.inputSpectrum[static_cast<size_t> (2 * k)], s.inputSpectrum[static_cast<size_t> (2 * k + 1)]);

    buildSpectralEnvelope (s, s.inputMagnitude.data(), bins, v.bands, juce::jlimit (0.18f, 1.0f, 0.16f + 0.84f * v.detail), s.inputEnvelope.data());
    float inMean = 0.0f;
    for (int k = 0; k < bins; ++k)
        inMean += s.inputEnvelope[static_cast<size_t> (k)];
    inMean = std::max (0.00001f, inMean / static_cast<float> (bins));

    const auto guard = frameGuard (s, peak, rms, v);
    const bool fallback = s.lastFrameUsedFallback;
    const auto q = fallback ? 0.6f : 0.88f;
    const auto b = fallback ? 1.12f + 0.48f * v.amount + 0.2f * v.motion : 1.0f;
    const auto strength = clampUnit (v.amount * b * (1.0f - guard * q));

    shapeSpectrum (s, strength, guard, inMean, v);
    resynthesise (s, start, accumulateFrom, accumulateTo);
    sums.strength += strength;
    sums.guard += guard;
    ++sums.frames;
}

void LabSpectralFilter::shapeSpectrum (ChannelState& s, float strength, float guard, float inMean, const BlockValues& v)
{
    const auto N = v.N;
    const auto bins = v.bins;
    const bool useFrozen = v.freezeActive && s.frozen;
    const auto& gains = useFrozen ? s.frozenGain : s.gain;
    const auto ceilingScale = 1.7f + 1.4f * v.intensity + 4.2f * v.amount;
    const auto clampScale = 1.6f + 3.4f * v.whiten;
    auto* out = s.workSpectrum.data();
    std::fill (s.workSpectrum.begin(), s.workSpectrum.begin() + 2 * N, 0.0f);

    for (int k = 0; k < bins; ++k)
    {
        const auto m0 = s.inputMagnitude[static_cast<size_t> (k)];
        const auto flat = m0 / std::pow (std::max (0.16f, s.inputEnvelope[static_cast<size_t> (k)] / inMean), 0.92f);
        const auto whitened = m0 + v.whiten * (juce::jlimit (0.0f, m0 * clampScale + 0.22f * inMean, flat) - m0);
        const auto gs = gains[static_cast<size_t> (scatterIndex[static_cast<size_t> (k)])];
        auto m = m0 + strength * (whitened * gs - m0);
        m = m + guard * (m0 - m);
        m = std::min (m, m0 * ceilingScale + 0.1f * inMean);

        float ure = 1.0f, uim = 0.0f;
        if (m0 > 0.00001f)
        {
            ure = s.inputSpectrum[static_cast<size_t> (2 * k)] / m0;
            uim = s.inputSpectrum[static_cast<size_t> (2 * k + 1)] / m0;
        }
        const auto cr = rotationRe[static_cast<size_t> (k)];
        const auto ci = rotationIm[static_cast<size_t> (k)];
        out[2 * k] = (ure * cr - uim * ci) * m;
        out[2 * k + 1] = (ure * ci + uim * cr) * m;
    }
    out[1] = 0.0f;
    out[2 * (N / 2) + 1] = 0.0f;
}

void LabSpectralFilter::resynthesise (ChannelState& s, int start, int accumulateFrom, int accumulateTo)
{
    const auto N = fftSize;
    ffts[static_cast<size_t> (orderOf (N))]->performRealOnlyInverseTransform (s.workSpectrum.data());
    const auto from = std::max (start, accumulateFrom);
    const auto to = std::min (start + N, accumulateTo);
    for (int p = from; p < to; ++p)
    {
        const auto w = window[static_cast<size_t> (p - start)];
        s.outputAccum[static_cast<size_t> (p)] += s.workSpectrum[static_cast<size_t> (p - start)] * w;
        s.windowAccum[static_cast<size_t> (p)] += w * w;
    }
}

void LabSpectralFilter::buildSpectralEnvelope (ChannelState& s, const float* magnitudes, int bins, int requestedBands, float detail,
                                               float* out) const
{
    if (bins <= 0)
        return;

    const auto bands = juce::jlimit (4, bins, requestedBands);
    auto* values = s.bandValues.data();
    for (int b = 0; b < bands; ++b)
    {
        const auto lo = juce::jlimit (0, bins - 1, juce::roundToInt (static_cast<float> (b) / static_cast<float> (bands) * static_cast<float> (bins)));
        const auto hi = juce::jlimit (lo + 1, bins, juce::roundToInt (static_cast<float> (b + 1) / static_cast<float> (bands) * static_cast<float> (bins)));
        float sum = 0.0f;
        for (int k = lo; k < hi; ++k)
            sum += std::log (0.00001f + magnitudes[k]);
        values[b] = std::exp (sum / static_cast<float> (hi - lo));
    }

    for (int k = 0; k < bins; ++k)
    {
        const auto x = static_cast<float> (k) / static_cast<float> (std::max (1, bins - 1)) * static_cast<float> (bands - 1);
        const auto i0 = juce::jlimit (0, bands - 1, static_cast<int> (std::floor (x)));
        const auto i1 = juce::jlimit (0, bands - 1, i0 + 1);
        out[k] = values[i0] + juce::jlimit (0.0f, 1.0f, x - static_cast<float> (i0)) * (values[i1] - values[i0]);
    }

    const auto alpha = 0.12f + 0.74f * clampUnit (detail);
    const auto passes = juce::jlimit (1, 5, juce::roundToInt (1.0f + 4.0f * (1.0f - clampUnit (detail))));
    auto* forward = s.smoothForward.data();
    auto* backward = s.smoothBackward.data();
    for (int pass = 0; pass < passes; ++pass)
    {
        auto y = out[0];
        for (int k = 0; k < bins; ++k)
        {
            y += (out[k] - y) * alpha;
            forward[k] = y;
        }
        y = forward[bins - 1];
        for (int k = bins - 1; k >= 0; --k)
        {
            y += (forward[k] - y) * alpha;
            backward[k] = y;
        }
        for (int k = 0; k < bins; ++k)
            out[k] = std::max (0.00001f, backward[k]);
    }
}

void LabSpectralFilter::buildFallbackShape (ChannelState& s, const float* input, int n, float motion, float intensity, uint32_t seed,
                                            float gainValue, float* out) const
{
    motion = clampUnit (motion);
    intensity = clampUnit (intensity);
    const auto harmonic = 0.16f + 0.38f * hashToUnit (seed ^ 0x5F3759DFu);
    const auto toneOffset = -0.14f + 0.32f * hashToUnit (seed ^ 0xA24BAED4u);
    const auto pitchScale = 0.82f + 0.44f * hashToUnit (seed ^ 0x6C8E9CF5u);
    const auto toneMix = juce::jlimit (0.18f, 0.92f, 0.74f - 0.4f * motion + toneOffset);
    const auto baseHz = pitchScale * (70.0f + 520.0f * motion + 860.0f * intensity);
    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto phaseScale = twoPi * baseHz / static_cast<float> (sampleRate);
    float e = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        e += (std::abs (input[i]) - e) * 0.07f;
        auto x = s.noiseState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s.noiseState = x;
        const auto noise = static_cast<float> (x >> 8) / 8388607.5f - 1.0f;
        const auto p = s.fallbackPhase;
        const auto tone = std::sin (p) + (0.2f + harmonic) * std::sin (2.0f * p + 0.31f) + (0.08f + 0.42f * harmonic) * std::sin (3.0f * p + 0.17f);
        auto next = p + phaseScale * (1.0f + e * (0.45f + 0.65f * intensity));
        if (next >= twoPi)
            next = std::fmod (next, twoPi);
        s.fallbackPhase = next;
        out[i] = (tone * toneMix + noise * (1.0f - toneMix)) * (0.2f + e * (0.95f + 0.45f * motion)) * gainValue;
    }
}

// Burg's method: an all-pole model of the last samples predicts how the input goes on.
void LabSpectralFilter::predictContinuation (const float* x, int available, float* out, int count)
{
    const auto M = std::min (available, predictionLength);
    const auto* segment = x + available - M;
    auto& f = predictionForward;
    auto& b = predictionBackward;
    std::array<double, predictionOrder + 1> a {};
    a[0] = 1.0;

    double limit = 0.0, energy = 0.0;
    for (int i = 0; i < M; ++i)
    {
        f[static_cast<size_t> (i)] = b[static_cast<size_t> (i)] = segment[i];
        limit = std::max (limit, std::abs (static_cast<double> (segment[i])));
        energy += 2.0 * segment[i] * segment[i];
    }

    int order = 0;
    if (M > 2 * predictionOrder && limit > 1.0e-9)
    {
        const auto last = M - 1;
        auto d = energy - f[0] * f[0] - f[static_cast<size_t> (last)] * f[static_cast<size_t> (last)];
        for (int k = 0; k < predictionOrder && d > 1.0e-18; ++k)
        {
            double mu = 0.0;
            for (int i = 0; i < last - k; ++i)
                mu += f[static_cast<size_t> (i + k + 1)] * b[static_cast<size_t> (i)];
            mu *= -2.0 / d;
            if (! std::isfinite (mu) || std::abs (mu) >= 1.0)
                break;

            for (int i = 0; i <= (k + 1) / 2; ++i)
            {
                const auto t1 = a[static_cast<size_t> (i)] + mu * a[static_cast<size_t> (k + 1 - i)];
                const auto t2 = a[static_cast<size_t> (k + 1 - i)] + mu * a[static_cast<size_t> (i)];
                a[static_cast<size_t> (i)] = t1;
                a[static_cast<size_t> (k + 1 - i)] = t2;
            }
            for (int i = 0; i < last - k; ++i)
            {
                const auto t1 = f[static_cast<size_t> (i + k + 1)] + mu * b[static_cast<size_t> (i)];
                const auto t2 = b[static_cast<size_t> (i)] + mu * f[static_cast<size_t> (i + k + 1)];
                f[static_cast<size_t> (i + k + 1)] = t1;
                b[static_cast<size_t> (i)] = t2;
            }
            d = (1.0 - mu * mu) * d - f[static_cast<size_t> (k + 1)] * f[static_cast<size_t> (k + 1)]
              - b[static_cast<size_t> (last - k - 1)] * b[static_cast<size_t> (last - k - 1)];
            order = k + 1;
        }
    }

    // The prediction runs on from the real samples; it never grows past twice their peak.
    const auto bound = 2.0 * limit;
    for (int i = 0; i < count; ++i)
    {
        double y = 0.0;
        for (int j = 1; j <= order; ++j)
            y -= a[static_cast<size_t> (j)] * out[i - j];
        out[i] = static_cast<float> (std::isfinite (y) ? juce::jlimit (-bound, bound, y) : 0.0);
    }
}

} // namespace tolvane
