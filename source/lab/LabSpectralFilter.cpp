#include "lab/LabSpectralFilter.h"

#include "lab/LabFastMath.h"
#include "lab/LabLinearPrediction.h"
#include "lab/LabRealFft.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tolvane
{
namespace
{
    constexpr int maxBins = LabSpectralFilter::maxFftSize / 2 + 1;
    constexpr int maxBands = 192;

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

    // The moduli of count interleaved complex values. (The square roots are written out four to a vector: left to
    // the compiler they stay one at a time, each behind a check for a negative argument.)
    inline void binMagnitudes (const float* bins, float* magnitude, int count) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= count; k += 4)
        {
            const auto a = _mm_loadu_ps (bins + 2 * k);     // re0 im0 re1 im1
            const auto b = _mm_loadu_ps (bins + 2 * k + 4); // re2 im2 re3 im3
            const auto re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            const auto im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            _mm_storeu_ps (magnitude + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im))));
        }
#endif
        for (; k < count; ++k)
        {
            const auto re = bins[2 * k];
            const auto im = bins[2 * k + 1];
            magnitude[k] = std::sqrt (re * re + im * im);
        }
    }

    // Peak and sum of squares of a frame, and the sum of magnitudes of another, in eight interleaved partial sums
    // (N is a multiple of 8); inlined into its callers, so that it runs on their vectors.
    struct FrameLevels
    {
        float peak = 0.0f, sumSquares = 0.0f, otherSum = 0.0f;
    };

    typedef float Lanes __attribute__ ((vector_size (8 * sizeof (float))));
    typedef uint32_t LaneBits __attribute__ ((vector_size (8 * sizeof (uint32_t))));
    typedef int32_t LaneInts __attribute__ ((vector_size (8 * sizeof (int32_t))));

    template <bool withOther>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    inline FrameLevels measureFrame (const float* x, const float* other, int n) noexcept
    {
        // (written on vectors: left to the compiler, the frames off the grid measured one sample at a time)
        Lanes peakLanes {}, squareLanes {}, magnitudeLanes {};
        const LaneBits noSign = 0x7fffffffu - LaneBits {};
        for (int i = 0; i < n; i += 8)
        {
            Lanes value;
            std::memcpy (&value, x + i, sizeof (value));
            const auto magnitude = (Lanes) ((LaneBits) value & noSign);
            peakLanes = peakLanes < magnitude ? magnitude : peakLanes;
            squareLanes += value * value;
            if constexpr (withOther)
            {
                Lanes otherValue;
                std::memcpy (&otherValue, other + i, sizeof (otherValue));
                magnitudeLanes += (Lanes) ((LaneBits) otherValue & noSign);
            }
        }
        float peak[8], squares[8], magnitudes[8];
        std::memcpy (peak, &peakLanes, sizeof (peak));
        std::memcpy (squares, &squareLanes, sizeof (squares));
        std::memcpy (magnitudes, &magnitudeLanes, sizeof (magnitudes));
        FrameLevels levels;
        for (int j = 0; j < 4; ++j)
        {
            peak[j] = std::max (peak[j], peak[j + 4]);
            squares[j] += squares[j + 4];
            magnitudes[j] += magnitudes[j + 4];
        }
        levels.peak = std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
        levels.sumSquares = (squares[0] + squares[1]) + (squares[2] + squares[3]);
        levels.otherSum = (magnitudes[0] + magnitudes[1]) + (magnitudes[2] + magnitudes[3]);
        return levels;
    }

    // A spectrum row holds, from its aligned start: the bins (interleaved complex), a real frame on its way into
    // or out of a transform, and the framework transform's scratch.
    constexpr int binFloats = 2 * maxBins + 14; // rounded up to the alignment
    constexpr int spectrumRowFloats = labfft::alignmentSlack + binFloats + LabSpectralFilter::maxFftSize + 2 * LabSpectralFilter::maxFftSize;

    struct SpectrumRow
    {
        float* bins;
        float* frame;
        float* scratch;
    };

    SpectrumRow layoutOf (std::vector<float>& row) noexcept
    {
        auto* start = labfft::alignedStart (row);
        return { start, start + binFloats, start + binFloats + LabSpectralFilter::maxFftSize };
    }

    int orderOf (int n) noexcept
    {
        return juce::jlimit (6, 11, juce::roundToInt (std::log2 (static_cast<double> (n))));
    }

    // The continuation's scratch: the histories of two rows.
    constexpr size_t continuationScratch = static_cast<size_t> (2 * (linearprediction::order + LabSpectralFilter::maxFftSize / 2));
}

namespace
{
    // Per call: values derived from the parameters.
    struct BlockValues
    {
        int N = 512, hop = 128, bins = 257, bands = 6;
        float amount = 0.0f, resolution = 0.0f, detail = 0.0f, intensity = 0.0f, whiten = 0.0f, motion = 0.0f,
              transientGuard = 0.0f;
        float inputGain = 1.0f, sourceGain = 1.0f, outputGain = 1.0f, drive = 1.0f;
        float attackCoef = 1.0f, releaseCoef = 1.0f;
        bool freezeActive = false, saturateSource = false;
        float saturationDrive = 1.0f, saturationBlend = 0.0f, clipDrive = 1.0f, clipNormal = 1.0f;
        float phaseSpread = 0.0f, tilt = 0.0f, contrast = 1.0f, level = 1.0f;
        int spread = 1;
        uint32_t seed = 0;
        int order = 9;
    };

    // How far the input rows' start slides on before their history is moved back to the front.
    constexpr int slideRoom = 4096;
}


struct LabSpectralFilter::Engine
{
    struct ChannelState
    {
        // From base on: the last N samples (history), then the chunk, then the input's predicted continuation.
        std::vector<float> inputWork, sourceWork, outputAccum, windowAccum;
        std::vector<float> shapedSource; // sourceWork through the source saturation, sample by sample
        std::vector<float> sourceFrame, fallbackFrame;
        std::vector<float> inputMagnitude, sourceMagnitude, inputEnvelope, sourceEnvelope, gain, frozenGain;
        std::vector<float> scatteredGain; // each bin's gain after the scatter
        int scatteredFrom = -1;           // 0 from gain, 1 from frozenGain, -1 to be gathered again
        uint32_t scatteredTables = 0;     // the tableVersion it was gathered with
        std::vector<float> smoothForward, smoothForwardSecond, bandValues, smoothDecay, binScratch;
        std::vector<float> inputSpectrum, sourceSpectrum, workSpectrum; // interleaved complex, 2 N floats
        int base = 0; // where the input rows (inputWork, sourceWork, shapedSource) start
        float fallbackPhase = 0.0f, peakFollower = 0.0f, rmsFollower = 0.0f;
        uint32_t noiseState = 0x13579BDFu;
        bool frozen = false;
        bool lastFrameUsedFallback = true;
        float inputEnvelopeMean = 0.0f; // of inputEnvelope over envelopeMeanBins bins (0 bins: to be taken again)
        int envelopeMeanBins = 0;
        bool shapedValid = false; // shapedSource's first N samples were saturated with shapedDrive, shapedBlend
        float shapedDrive = 0.0f, shapedBlend = 0.0f;
    };

    struct MetricSums
    {
        float strength = 0.0f, movement = 0.0f, guard = 0.0f;
        int frames = 0, gridFrames = 0;
    };

    void prepare (double newSampleRate, int maximumBlockSize, int newNumChannels);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const juce::AudioBuffer<float>* shapeSource,
                  const Parameters& p, Metrics* metrics);

    void updateWindowForSize (int n);
    void ensurePreparedStorage();
    void prepareBinTables (const BlockValues& v);
    void processChunk (juce::AudioBuffer<float>& buffer, int offset, int n, const juce::AudioBuffer<float>* shapeSource,
                       const BlockValues& v, MetricSums& sums);
    void shapeSourceSamples (ChannelState& s, int from, int to, const BlockValues& v) const noexcept;
    // A synthetic voice to be made: the channel it belongs to, the input it follows and where its shape goes.
    struct FallbackVoice
    {
        ChannelState* state = nullptr;
        const float* input = nullptr;
        float* out = nullptr;
    };

    FrameLevels measureGridFrame (const ChannelState& s, int start) const noexcept;
    void gridFrame (ChannelState& s, int start, const FrameLevels& levels, bool fallback, const BlockValues& v, int accumulateFrom,
                    int accumulateTo, MetricSums& sums);
    void previewFrame (ChannelState& s, int start, const BlockValues& v, int accumulateFrom, int accumulateTo, MetricSums& sums);
    float frameGuard (const ChannelState& s, float peak, float rms, const BlockValues& v) const noexcept;
    void shapeSpectrum (ChannelState& s, float strength, float guard, float inMean, const BlockValues& v);
    // The mean of the input envelope over the bins (at least 0.00001), taken again after the envelope changed.
    static float inputEnvelopeMean (ChannelState& s, int bins, bool changed) noexcept;
    void resynthesise (ChannelState& s, int start, int accumulateFrom, int accumulateTo);
    void buildSpectralEnvelopes (ChannelState& s, const float* const magnitudes[2], const float details[2], float* const outs[2]) const;
    void buildFallbackShapes (const FallbackVoice* voices, int count, int n, float motion, float intensity, uint32_t seed, float gainValue) const;
    void transformFrame (const float* frame, std::vector<float>& spectrum, float* magnitude, const BlockValues& v) const;
    void predictContinuations (int numChannelsToPredict, int available, int count) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numChannels = 2;
    int fftSize = 512;
    int fftOrder = 9; // the transforms' order for fftSize
    // Block values that take library calls, with what they derive from.
    struct DerivedValues
    {
        bool valid = false;
        float inputGainDb = 0.0f, sourceGainDb = 0.0f, outputGainDb = 0.0f, resolution = 0.0f, attackMs = 0.0f,
              releaseMs = 0.0f, clipDrive = 0.0f;
        int bins = 0, hop = 0;
        double rate = 0.0;
        float inputGain = 1.0f, sourceGain = 1.0f, outputGain = 1.0f, attackCoef = 1.0f, releaseCoef = 1.0f, clipNormal = 1.0f;
        int bands = 6;
    };
    DerivedValues derived;
    int samplesToNextFrame = 128; // new input still needed before the next grid frame is complete
    float lastChange = 0.0f;
    std::array<float, maxFftSize> window {};
    std::array<ChannelState, 2> channels;
    // Per-bin tables, rebuilt only when the values they derive from change.
    struct TableKey
    {
        uint32_t seed = 0;
        int bins = -1, spread = 0, bands = 0;
        float angleScale = 0.0f, tilt = 0.0f;
        bool operator== (const TableKey& o) const noexcept
        {
            return seed == o.seed && bins == o.bins && spread == o.spread && bands == o.bands && angleScale == o.angleScale && tilt == o.tilt;
        }
    };
    TableKey tableKey;
    uint32_t tableVersion = 0; // counts the rebuilds of the tables
    std::vector<int> scatterIndex;        // the bin whose gain each bin takes
    std::vector<float> rotationRe, rotationIm; // the seeded phase tilt of each bin
    std::vector<float> tiltFactor;        // the tilt of each bin's target gain
    std::vector<int> binBand;             // the first of the two bands that the envelope interpolates each bin from
    std::vector<float> envelopeFraction;  // each bin's distance from it
    // The interpolation eight bins at a time: the first band of each eight, and each bin's band counted from it
    // (when every eight bins span at most eight bands, which interpolationInEights tells).
    std::vector<int> eightsBand;
    std::vector<int32_t> bandInEight;
    bool interpolationInEights = false;
    std::vector<int> bandLo, bandHi;      // the bins [lo, hi) that each band's mean covers
    std::vector<double> bandWeight;       // 1 / (hi - lo)
    std::vector<double> predictionHistory;
    std::array<linearprediction::Predictor, 2> predictors; // each channel's, fitted once per hop
    int fittedChannels = 0;                                // channels with a predictor since the last reset
    bool prepared = false;
};

LabSpectralFilter::LabSpectralFilter() : engine (std::make_unique<Engine>()) {}
LabSpectralFilter::~LabSpectralFilter() = default;

void LabSpectralFilter::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    engine->prepare (newSampleRate, maximumBlockSize, newNumChannels);
}

void LabSpectralFilter::reset() { engine->reset(); }

void LabSpectralFilter::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* shapeSource,
                                 const Parameters& p, Metrics* metrics)
{
    engine->process (buffer, buffer.getNumSamples(), shapeSource, p, metrics);
}

void LabSpectralFilter::process (juce::AudioBuffer<float>& buffer, int numSamples, const juce::AudioBuffer<float>* shapeSource,
                                 const Parameters& p, Metrics* metrics)
{
    engine->process (buffer, numSamples, shapeSource, p, metrics);
}

int LabSpectralFilter::getFftSize() const noexcept { return engine->fftSize; }
double LabSpectralFilter::getSampleRate() const noexcept { return engine->sampleRate; }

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

void LabSpectralFilter::Engine::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = std::max (1.0, newSampleRate);
    maxBlockSize = std::max (32, maximumBlockSize);
    numChannels = juce::jlimit (1, 2, newNumChannels);

    labfft::prepare();

    ensurePreparedStorage();
    updateWindowForSize (fftSize);
    prepared = true;
    reset();
}

void LabSpectralFilter::Engine::ensurePreparedStorage()
{
    // History, this block and the predicted continuation of a frame reaching past the block end.
    const auto work = static_cast<size_t> (maxBlockSize + maxFftSize + maxFftSize / 2);
    for (auto& s : channels)
    {
        for (auto* row : { &s.sourceFrame, &s.fallbackFrame })
            row->assign (maxFftSize, 0.0f);
        for (auto* row : { &s.outputAccum, &s.windowAccum })
            row->assign (work, 0.0f);
        for (auto* row : { &s.inputWork, &s.sourceWork, &s.shapedSource })
            row->assign (work + static_cast<size_t> (slideRoom), 0.0f);
        s.base = 0;
        for (auto* row : { &s.inputMagnitude, &s.sourceMagnitude, &s.smoothForward, &s.smoothForwardSecond, &s.bandValues, &s.binScratch })
            row->assign (maxBins, 0.0f);
        s.smoothDecay.assign (static_cast<size_t> (2 * fastmath::onePoleDecayLength (maxBins)), 0.0f);
        for (auto* row : { &s.inputEnvelope, &s.sourceEnvelope, &s.gain, &s.frozenGain, &s.scatteredGain })
            row->assign (maxBins, 1.0f);
        s.scatteredFrom = -1;
        for (auto* row : { &s.inputSpectrum, &s.sourceSpectrum, &s.workSpectrum })
            row->assign (spectrumRowFloats, 0.0f);
    }
    scatterIndex.assign (maxBins, 0);
    rotationRe.assign (maxBins, 1.0f);
    rotationIm.assign (maxBins, 0.0f);
    tiltFactor.assign (maxBins, 1.0f);
    binBand.assign (maxBins, 0);
    eightsBand.assign (maxBins / 8 + 1, 0);
    bandInEight.assign (maxBins, 0);
    bandLo.assign (maxBands, 0);
    bandHi.assign (maxBands, 1);
    bandWeight.assign (maxBands, 1.0);
    envelopeFraction.assign (maxBins, 0.0f);
    tableKey = {};
    predictionHistory.assign (continuationScratch, 0.0);
}

void LabSpectralFilter::Engine::reset()
{
    for (auto& s : channels)
    {
        for (auto* row : { &s.inputWork, &s.sourceWork, &s.shapedSource, &s.outputAccum, &s.windowAccum })
            std::fill (row->begin(), row->end(), 0.0f);
        s.base = 0;
        s.shapedValid = false;
        // (a flat input envelope, and the flattening that goes with it)
        for (auto* row : { &s.inputEnvelope, &s.binScratch, &s.gain, &s.frozenGain })
            std::fill (row->begin(), row->end(), 1.0f);
        s.fallbackPhase = s.peakFollower = s.rmsFollower = 0.0f;
        s.noiseState = 0x13579BDFu;
        s.frozen = false;
        s.scatteredFrom = -1;
        s.lastFrameUsedFallback = true;
        s.envelopeMeanBins = 0;
    }
    samplesToNextFrame = std::max (1, fftSize / 4);
    lastChange = 0.0f;
    fittedChannels = 0;
}

void LabSpectralFilter::Engine::updateWindowForSize (int n)
{
    fftSize = sanitizeFftSize (n);
    fftOrder = orderOf (fftSize);
    const auto denominator = static_cast<double> (std::max (1, fftSize - 1));
    for (int i = 0; i < maxFftSize; ++i)
        window[static_cast<size_t> (i)] = i < fftSize
            ? static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / denominator))
            : 0.0f;
}

void LabSpectralFilter::Engine::process (juce::AudioBuffer<float>& buffer, int numSamples, const juce::AudioBuffer<float>* shapeSource,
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
    v.order = fftOrder;
    if (! labfft::isReady (v.order))
        return;

    v.amount = clampUnit (p.amount);
    v.resolution = clampUnit (p.resolution);
    v.detail = clampUnit (p.detail);
    v.intensity = clampUnit (p.intensity);
    v.whiten = clampUnit (p.whiten);
    v.motion = clampUnit (p.motion);
    v.transientGuard = clampUnit (p.transientGuard);
    v.drive = std::isfinite (p.drive) ? p.drive : 1.0f;
    const auto attackMs = std::max (1.0f, (std::isfinite (p.attackMs) ? p.attackMs : 10.0f) * (1.18f - 0.46f * v.motion));
    const auto releaseMs = std::max (8.0f, (std::isfinite (p.releaseMs) ? p.releaseMs : 140.0f) * (1.08f - 0.26f * v.motion));
    v.clipDrive = std::max (1.0f, v.drive);
    // The values that take library calls, worked out again only when what they derive from changed.
    auto& d = derived;
    if (! (d.valid && d.inputGainDb == p.inputGainDb && d.sourceGainDb == p.sourceGainDb && d.outputGainDb == p.outputGainDb
           && d.resolution == v.resolution && d.bins == v.bins && d.hop == v.hop && d.rate == sampleRate
           && d.attackMs == attackMs && d.releaseMs == releaseMs && d.clipDrive == v.clipDrive))
    {
        d.inputGainDb = p.inputGainDb;
        d.sourceGainDb = p.sourceGainDb;
        d.outputGainDb = p.outputGainDb;
        d.resolution = v.resolution;
        d.bins = v.bins;
        d.hop = v.hop;
        d.rate = sampleRate;
        d.attackMs = attackMs;
        d.releaseMs = releaseMs;
        d.clipDrive = v.clipDrive;
        d.inputGain = dbToGainSafe (p.inputGainDb);
        d.sourceGain = dbToGainSafe (p.sourceGainDb);
        d.outputGain = dbToGainSafe (p.outputGainDb);
        d.bands = juce::jlimit (6, v.bins, juce::roundToInt (10.0f + std::pow (v.resolution, 1.35f) * static_cast<float> (std::min (v.bins, maxBands) - 10)));
        const auto frameSeconds = static_cast<double> (v.hop) / sampleRate;
        d.attackCoef = static_cast<float> (1.0 - std::exp (-frameSeconds / std::max (0.001, attackMs / 1000.0)));
        d.releaseCoef = static_cast<float> (1.0 - std::exp (-frameSeconds / std::max (0.001, releaseMs / 1000.0)));
        d.clipNormal = std::tanh (v.clipDrive);
        d.valid = true;
    }
    v.inputGain = d.inputGain;
    v.sourceGain = d.sourceGain;
    v.outputGain = d.outputGain;
    v.bands = d.bands;
    v.attackCoef = d.attackCoef;
    v.releaseCoef = d.releaseCoef;
    v.clipNormal = d.clipNormal;
    v.freezeActive = p.freeze || p.mode == 2;
    v.saturateSource = p.mode == 1 || v.intensity > 0.001f;
    v.saturationDrive = 1.0f + 3.8f * v.intensity;
    v.saturationBlend = 0.62f * v.intensity;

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

void LabSpectralFilter::Engine::prepareBinTables (const BlockValues& v)
{
    TableKey key;
    key.seed = v.seed;
    key.bins = v.bins;
    key.spread = v.spread;
    key.bands = juce::jlimit (4, v.bins, v.bands);
    key.angleScale = v.phaseSpread * (0.45f + 0.72f * v.motion + 0.2f * v.intensity) * juce::MathConstants<float>::pi;
    key.tilt = v.tilt;
    if (key == tableKey)
        return;

    tableKey = key;
    ++tableVersion;
    const auto bins = v.bins;
    const auto bands = key.bands;
    for (int k = 0; k < bins; ++k)
    {
        const auto index = static_cast<size_t> (k);
        const auto h = avalancheHash (v.seed ^ (static_cast<uint32_t> (k) * 0x45D9F3Bu) ^ 0x9E3779B9u);
        const auto offset = static_cast<int> (h % static_cast<uint32_t> (2 * v.spread + 1)) - v.spread;
        scatterIndex[index] = juce::jlimit (0, bins - 1, k + offset);

        const auto pos = static_cast<float> (k) / static_cast<float> (std::max (1, bins - 1));
        const auto angle = key.angleScale * (pos - 0.5f);
        rotationRe[index] = std::cos (angle);
        rotationIm[index] = std::sin (angle);
        tiltFactor[index] = juce::jlimit (0.35f, 2.4f, 1.0f + v.tilt * (2.0f * pos - 1.0f));

        const auto x = pos * static_cast<float> (bands - 1);
        const auto below = juce::jlimit (0, bands - 1, static_cast<int> (std::floor (x)));
        binBand[index] = below;
        envelopeFraction[index] = juce::jlimit (0.0f, 1.0f, x - static_cast<float> (below));
    }
    interpolationInEights = true;
    for (int k = 0; k < bins; ++k)
    {
        const auto first = binBand[static_cast<size_t> (k - k % 8)];
        eightsBand[static_cast<size_t> (k / 8)] = first;
        const auto local = binBand[static_cast<size_t> (k)] - first;
        bandInEight[static_cast<size_t> (k)] = local;
        interpolationInEights = interpolationInEights && local >= 0 && local < 8;
    }
    for (int b = 0; b < std::min (bands, maxBands); ++b)
    {
        const auto lo = juce::jlimit (0, bins - 1, juce::roundToInt (static_cast<float> (b) / static_cast<float> (bands) * static_cast<float> (bins)));
        bandLo[static_cast<size_t> (b)] = lo;
        const auto hi = juce::jlimit (lo + 1, bins, juce::roundToInt (static_cast<float> (b + 1) / static_cast<float> (bands) * static_cast<float> (bins)));
        bandHi[static_cast<size_t> (b)] = hi;
        bandWeight[static_cast<size_t> (b)] = 1.0 / static_cast<double> (hi - lo);
    }
}

TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::processChunk (juce::AudioBuffer<float>& buffer, int offset, int n, const juce::AudioBuffer<float>* shapeSource,
                                      const BlockValues& v, MetricSums& sums)
{
    const auto N = v.N;
    const auto C = std::min ({ numChannels, buffer.getNumChannels(), 2 });
    const auto L = N + n; // the work rows hold the last N samples, then this chunk
    const auto ahead = N / 4; // predicted samples past the chunk
    const auto tailStart = L + ahead - N;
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

        // (the rows and gains held in locals: the stores could otherwise alias them, and the loop would run a
        // sample at a time)
        auto* inputRow = s.inputWork.data() + s.base + N;
        auto* sourceRow = s.sourceWork.data() + s.base + N;
        const auto inputGain = v.inputGain, sourceGain = v.sourceGain;
        for (int i = 0; i < n; ++i)
            inputRow[i] = data[i] * inputGain;
        if (source != nullptr)
            for (int i = 0; i < n; ++i)
                sourceRow[i] = source[i] * sourceGain;
        else
            std::fill (sourceRow, sourceRow + n, 0.0f);

        // The source saturation is a function of each sample alone, so each sample goes through it once.
        const bool shaped = source != nullptr && v.saturateSource;
        if (shaped)
        {
            if (! (s.shapedValid && s.shapedDrive == v.saturationDrive && s.shapedBlend == v.saturationBlend))
                shapeSourceSamples (s, 0, N, v);
            shapeSourceSamples (s, N, L, v);
        }
    }

    // The prediction models are fitted again when a grid frame completes (once per hop), not every block.
    predictContinuations (C, L, lastEnd >= 0 ? -ahead : ahead);

    for (int c = 0; c < C; ++c)
    {
        auto& s = channels[static_cast<size_t> (c)];
        std::fill (s.outputAccum.begin() + N, s.outputAccum.begin() + L, 0.0f);
        std::fill (s.windowAccum.begin() + N, s.windowAccum.begin() + L, 0.0f);
    }

    // Each grid frame for the channels together: the synthetic shapes of those that take one are made side by
    // side (their followers are chains from sample to sample, each hiding the other's latency).
    for (int e = firstEnd; e <= n; e += v.hop)
    {
        FrameLevels levels[2];
        bool fallback[2] {};
        FallbackVoice voices[2];
        int numVoices = 0;
        for (int c = 0; c < C; ++c)
        {
            auto& s = channels[static_cast<size_t> (c)];
            levels[c] = measureGridFrame (s, e);
            fallback[c] = ! sourceUsable || levels[c].otherSum < 0.02f;
            if (fallback[c])
                voices[numVoices++] = { &s, s.inputWork.data() + s.base + e, s.fallbackFrame.data() };
        }
        buildFallbackShapes (voices, numVoices, N, v.motion, v.intensity, v.seed, 1.0f);
        for (int c = 0; c < C; ++c)
            gridFrame (channels[static_cast<size_t> (c)], e, levels[c], fallback[c], v, N, L, sums);
    }

    for (int c = 0; c < C; ++c)
    {
        auto& s = channels[static_cast<size_t> (c)];
        auto* data = buffer.getWritePointer (c, offset);
        const bool shaped = sourceUsable && v.saturateSource;
        if (finalFrame)
            previewFrame (s, n, v, N, L, sums);
        previewFrame (s, tailStart, v, N, L, sums);

        for (int i = 0; i < n; ++i)
        {
            const auto index = static_cast<size_t> (N + i);
            const auto y = s.outputAccum[index] / std::max (0.00001f, s.windowAccum[index]) * v.outputGain * v.level;
            data[i] = fastmath::tanhFast (y * v.clipDrive) / v.clipNormal;
        }

        // The chunk's last N samples are the next chunk's history: the rows' start slides on past this chunk,
        // and only when the next chunk might not fit are the history's samples moved back to the front.
        s.base += n;
        if (s.base > slideRoom)
        {
            for (auto* row : { &s.inputWork, &s.sourceWork, &s.shapedSource })
                if (row != &s.shapedSource || shaped)
                    std::copy (row->data() + s.base, row->data() + s.base + N, row->data());
            s.base = 0;
        }
        s.shapedValid = shaped;
        s.shapedDrive = v.saturationDrive;
        s.shapedBlend = v.saturationBlend;
    }

    samplesToNextFrame = (lastEnd >= 0 ? lastEnd + v.hop : firstEnd) - n;
}

namespace
{
    // The synthetic voice's tones at the given phases, mixed with the noise already in out, times the levels.
    TOLVANE_LAB_WIDE_VECTORS void shapeFallbackTones (const float* phases, const float* levels, float harmonic, float toneMix,
                                                      float* out, int n) noexcept
    {
        const auto second = 0.2f + harmonic, third = 0.08f + 0.42f * harmonic;
        for (int i = 0; i < n; ++i)
        {
            const auto p = phases[i];
            const auto tone = fastmath::sinFast (p) + second * fastmath::sinFast (2.0f * p + 0.31f)
                            + third * fastmath::sinFast (3.0f * p + 0.17f);
            out[i] = (tone * toneMix + out[i] * (1.0f - toneMix)) * levels[i];
        }
    }

    float saturateSourceSample (float x, float drive, float blend) noexcept
    {
        const auto t = fastmath::tanhFast (drive * x);
        return t + blend * (0.42f * t + std::max (x, 0.0f) - t);
    }
}

TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::shapeSourceSamples (ChannelState& s, int from, int to, const BlockValues& v) const noexcept
{
    for (int i = from; i < to; ++i)
        s.shapedSource[static_cast<size_t> (s.base + i)] = saturateSourceSample (s.sourceWork[static_cast<size_t> (s.base + i)], v.saturationDrive, v.saturationBlend);
}

TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::transformFrame (const float* frame, std::vector<float>& spectrum, float* magnitude, const BlockValues& v) const
{
    const auto N = v.N;
    const auto row = layoutOf (spectrum);
    for (int i = 0; i < N; ++i)
        row.frame[i] = frame[i] * window[static_cast<size_t> (i)];
    labfft::forward (v.order, row.frame, row.bins, row.scratch);
    binMagnitudes (row.bins, magnitude, v.bins);
}

float LabSpectralFilter::Engine::inputEnvelopeMean (ChannelState& s, int bins, bool changed) noexcept
{
    if (changed || s.envelopeMeanBins != bins)
    {
        s.inputEnvelopeMean = std::max (0.00001f, fastmath::sumOf (s.inputEnvelope.data(), bins) / static_cast<float> (bins));
        s.envelopeMeanBins = bins;
    }
    return s.inputEnvelopeMean;
}

float LabSpectralFilter::Engine::frameGuard (const ChannelState& s, float peak, float rms, const BlockValues& v) const noexcept
{
    const auto rise = clampUnit (2.8f * std::max (0.0f, peak - 0.9f * s.peakFollower)
                                 + 7.5f * std::max (0.0f, rms - 0.94f * s.rmsFollower));
    return v.transientGuard * rise;
}

// The levels of the grid frame's input and its source (which take it to the synthetic shape when silent).
TOLVANE_LAB_WIDE_VECTORS FrameLevels LabSpectralFilter::Engine::measureGridFrame (const ChannelState& s, int start) const noexcept
{
    return measureFrame<true> (s.inputWork.data() + s.base + start, s.sourceWork.data() + s.base + start, fftSize);
}

// A frame on the hop grid: analyses input and source, moves the bin gains and the followers, resynthesises. With
// the synthetic shape it finds that already in fallbackFrame.
TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::gridFrame (ChannelState& s, int start, const FrameLevels& levels, bool fallback,
                                                                    const BlockValues& v, int accumulateFrom, int accumulateTo, MetricSums& sums)
{
    const auto N = v.N;
    const auto bins = v.bins;
    const auto* input = s.inputWork.data() + s.base + start;
    const auto* rawSource = s.sourceWork.data() + s.base + start;
    const auto peak = levels.peak;
    const auto rms = std::sqrt (levels.sumSquares / static_cast<float> (N));

    s.lastFrameUsedFallback = fallback;
    const float* sourceFrame = v.saturateSource ? s.shapedSource.data() + s.base + start : rawSource;
    if (fallback)
    {
        sourceFrame = s.fallbackFrame.data();
        if (v.saturateSource)
        {
            for (int i = 0; i < N; ++i)
                s.sourceFrame[static_cast<size_t> (i)] = saturateSourceSample (s.fallbackFrame[static_cast<size_t> (i)], v.saturationDrive, v.saturationBlend);
            sourceFrame = s.sourceFrame.data();
        }
    }

    transformFrame (input, s.inputSpectrum, s.inputMagnitude.data(), v);
    transformFrame (sourceFrame, s.sourceSpectrum, s.sourceMagnitude.data(), v);

    const float* const magnitudes[2] { s.inputMagnitude.data(), s.sourceMagnitude.data() };
    const float details[2] { juce::jlimit (0.18f, 1.0f, 0.16f + 0.84f * v.detail), v.detail };
    float* const envelopes[2] { s.inputEnvelope.data(), s.sourceEnvelope.data() };
    buildSpectralEnvelopes (s, magnitudes, details, envelopes);
    const auto inMean = inputEnvelopeMean (s, bins, true);
    const auto srcMean = std::max (0.00001f, fastmath::sumOf (s.sourceEnvelope.data(), bins) / static_cast<float> (bins));

    const auto guard = frameGuard (s, peak, rms, v);
    const auto q = fallback ? 0.6f : 0.88f;
    const auto b = fallback ? 1.12f + 0.48f * v.amount + 0.2f * v.motion : 1.0f;
    const auto strength = clampUnit (v.amount * b * (1.0f - guard * q));

    const auto exponent = (1.0f + 0.85f * v.intensity + 1.35f * v.amount + (fallback ? 0.65f : 0.0f)) * v.contrast;
    const auto ceiling = 6.5f + 4.5f * v.amount;
    const auto rate = 0.62f + 0.54f * v.motion;
    auto* targets = s.binScratch.data();
    const auto toSourceMean = 1.0f / srcMean;
    for (int k = 0; k < bins; ++k)
    {
        const auto target = s.sourceEnvelope[static_cast<size_t> (k)] * toSourceMean * tiltFactor[static_cast<size_t> (k)];
        targets[k] = juce::jlimit (0.08f, ceiling, fastmath::powFloat (std::max (target, 0.00001f), exponent));
    }
    auto* gains = s.gain.data();
    auto* moves = targets; // each bin's move takes the place of its target
    for (int k = 0; k < bins; ++k)
    {
        const auto target = targets[k];
        const auto g0 = gains[k];
        const auto a = target > g0 ? v.attackCoef : v.releaseCoef;
        const auto g = g0 + (target - g0) * juce::jlimit (0.01f, 1.0f, a * rate);
        gains[k] = g;
        moves[k] = std::abs (g - g0);
    }
    const auto movement = fastmath::sumOf (moves, bins);

    s.scatteredFrom = -1; // the gains moved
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

    // How far each bin's input envelope is flattened, as the reciprocal that the magnitudes are multiplied by; it
    // stays in binScratch for the frames off the grid that follow (they shape with this frame's input envelope).
    auto* flattening = s.binScratch.data();
    const auto toMean = 1.0f / inMean;
    for (int k = 0; k < bins; ++k)
        flattening[k] = fastmath::powFloat (std::max (0.16f, s.inputEnvelope[static_cast<size_t> (k)] * toMean), -0.92f);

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
// continuation): shaped with the current gains, followers and input envelope (the last grid frame's), which it
// leaves as they are.
TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::previewFrame (ChannelState& s, int start, const BlockValues& v, int accumulateFrom, int accumulateTo,
                                      MetricSums& sums)
{
    const auto N = v.N;
    const auto bins = v.bins;
    const auto* input = s.inputWork.data() + s.base + start;
    const auto levels = measureFrame<false> (input, nullptr, N);
    const auto peak = levels.peak;
    const auto rms = std::sqrt (levels.sumSquares / static_cast<float> (N));
    transformFrame (input, s.inputSpectrum, s.inputMagnitude.data(), v);
    const auto inMean = inputEnvelopeMean (s, bins, false);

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

TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::shapeSpectrum (ChannelState& s, float strength, float guard, float inMean, const BlockValues& v)
{
    const auto N = v.N;
    const auto bins = v.bins;
    const bool useFrozen = v.freezeActive && s.frozen;
    const auto& gains = useFrozen ? s.frozenGain : s.gain;
    const auto ceilingScale = 1.7f + 1.4f * v.intensity + 4.2f * v.amount;
    const auto clampScale = 1.6f + 3.4f * v.whiten;
    auto* out = layoutOf (s.workSpectrum).bins;
    const auto* inputBins = layoutOf (s.inputSpectrum).bins;

    const auto* flattening = s.binScratch.data(); // the last grid frame's (reciprocals)
    // Each bin's scattered gain, gathered again only when the gains, the row they come from or the tables changed
    // (so the frames off the grid reuse their grid frame's).
    auto* scattered = s.scatteredGain.data();
    const auto source = useFrozen ? 1 : 0;
    if (s.scatteredFrom != source || s.scatteredTables != tableVersion)
    {
        for (int k = 0; k < bins; ++k)
            scattered[k] = gains[static_cast<size_t> (scatterIndex[static_cast<size_t> (k)])];
        s.scatteredFrom = source;
        s.scatteredTables = tableVersion;
    }

    for (int k = 0; k < bins; ++k)
    {
        const auto m0 = s.inputMagnitude[static_cast<size_t> (k)];
        const auto flat = m0 * flattening[k];
        const auto whitened = m0 + v.whiten * (std::min (std::max (flat, 0.0f), m0 * clampScale + 0.22f * inMean) - m0);
        const auto gs = scattered[k];
        auto m = m0 + strength * (whitened * gs - m0);
        m = m + guard * (m0 - m);
        m = std::min (m, m0 * ceilingScale + 0.1f * inMean);

        // The unit phasor of the bin, 1 for a silent one (written as arithmetic so that the loop vectorises).
        const auto audible = m0 > 0.00001f ? 1.0f : 0.0f;
        const auto scale = audible / (m0 > 0.00001f ? m0 : 1.0f);
        const auto ure = inputBins[2 * k] * scale + (1.0f - audible);
        const auto uim = inputBins[2 * k + 1] * scale;
        const auto cr = rotationRe[static_cast<size_t> (k)];
        const auto ci = rotationIm[static_cast<size_t> (k)];
        out[2 * k] = (ure * cr - uim * ci) * m;
        out[2 * k + 1] = (ure * ci + uim * cr) * m;
    }
    out[1] = 0.0f;
    out[2 * (N / 2) + 1] = 0.0f;
}

TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::resynthesise (ChannelState& s, int start, int accumulateFrom, int accumulateTo)
{
    const auto N = fftSize;
    const auto row = layoutOf (s.workSpectrum);
    const auto* frame = row.frame;
    labfft::inverse (fftOrder, row.bins, row.frame, row.scratch);
    // The inverse comes back N times too large: the window takes the scale.
    const auto scale = 1.0f / static_cast<float> (N);
    const auto from = std::max (start, accumulateFrom);
    const auto to = std::min (start + N, accumulateTo);
    for (int p = from; p < to; ++p)
    {
        const auto w = window[static_cast<size_t> (p - start)];
        s.outputAccum[static_cast<size_t> (p)] += frame[p - start] * (w * scale);
        s.windowAccum[static_cast<size_t> (p)] += w * w;
    }
}

// The bins and bands are those of the current tables (prepareBinTables). Two envelopes are built side by side.
TOLVANE_LAB_WIDE_VECTORS void LabSpectralFilter::Engine::buildSpectralEnvelopes (ChannelState& s, const float* const magnitudes[2],
                                                                         const float details[2], float* const outs[2]) const
{
    const auto bins = tableKey.bins;
    const auto bands = std::min (tableKey.bands, maxBands);
    if (bins <= 0)
        return;

    fastmath::OnePoleRow forwardRows[2], backwardRows[2];
    int passes[2];
    for (int e = 0; e < 2; ++e)
    {
        const auto* magnitude = magnitudes[e];
        auto* out = outs[e];

        // Each band's geometric mean, from the mean of its values' logarithms; the logarithms run over all bins
        // and the exponentials over all bands at once.
        auto* values = s.bandValues.data() + e * (maxBands + 8); // with eight copies of the last past the end
        double logs[maxBins];
        for (int k = 0; k < bins; ++k)
            logs[k] = fastmath::logPositive (0.00001f + magnitude[k]);
        double logMeans[maxBands];
        for (int b = 0; b < bands; ++b)
        {
            const auto lo = bandLo[static_cast<size_t> (b)], hi = bandHi[static_cast<size_t> (b)];
            double sum = 0.0;
            for (int k = lo; k < hi; ++k)
                sum += logs[k];
            logMeans[b] = sum * bandWeight[static_cast<size_t> (b)];
        }
        for (int b = 0; b < bands; ++b)
            values[b] = fastmath::expToFloat (logMeans[b]);
        for (int b = bands; b < bands + 8; ++b)
            values[b] = values[bands - 1];

        // Each bin from its band's value and the next band's (the last band's own past the end).
        const auto* fraction = envelopeFraction.data();
        int k = 0;
        if (interpolationInEights)
        {
            // (eight bins' bands picked from the eight values from their first band on, rather than gathered)
            for (; k + 8 <= bins; k += 8)
            {
                const auto* first = values + eightsBand[static_cast<size_t> (k / 8)];
                Lanes here, next, weights;
                LaneInts picks;
                std::memcpy (&here, first, sizeof (here));
                std::memcpy (&next, first + 1, sizeof (next));
                std::memcpy (&picks, bandInEight.data() + k, sizeof (picks));
                std::memcpy (&weights, fraction + k, sizeof (weights));
                const auto value = __builtin_shuffle (here, picks);
                const Lanes interpolated = value + weights * (__builtin_shuffle (next, picks) - value);
                std::memcpy (out + k, &interpolated, sizeof (interpolated));
            }
        }
        const auto* below = binBand.data();
        for (; k < bins; ++k)
        {
            const auto value = values[below[k]];
            out[k] = value + fraction[k] * (values[below[k] + 1] - value);
        }

        const auto alpha = 0.12f + 0.74f * clampUnit (details[e]);
        passes[e] = juce::jlimit (1, 5, juce::roundToInt (1.0f + 4.0f * (1.0f - clampUnit (details[e]))));
        auto* decay = s.smoothDecay.data() + e * fastmath::onePoleDecayLength (bins);
        fastmath::fillOnePoleDecay (alpha, decay, fastmath::onePoleDecayLength (bins));
        auto* forward = (e == 0 ? s.smoothForward : s.smoothForwardSecond).data();
        // Forward into the scratch row as it is; backward into the envelope, each value at least 0.00001.
        forwardRows[e] = { out, forward, alpha, decay, std::numeric_limits<float>::lowest() };
        backwardRows[e] = { forward + bins - 1, out + bins - 1, alpha, decay, 0.00001f };
    }

    // Smoothing passes: those that both envelopes run go side by side, the rest one by one.
    const auto shared = std::min (passes[0], passes[1]);
    for (int pass = 0; pass < shared; ++pass)
    {
        fastmath::onePoleAcross (forwardRows, 2, bins, 1);
        fastmath::onePoleAcross (backwardRows, 2, bins, -1);
    }
    const auto longer = passes[0] > passes[1] ? 0 : 1;
    for (int pass = shared; pass < passes[longer]; ++pass)
    {
        fastmath::onePoleAcross (forwardRows + longer, 1, bins, 1);
        fastmath::onePoleAcross (backwardRows + longer, 1, bins, -1);
    }
}

namespace
{
    // The follower, noise and phase of up to count synthetic voices, sample by sample and side by side.
    template <int count>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    inline void runFallbackVoices (const float* const* inputs, float* const* noise, float* const* levels, float* const* phases,
                                   uint32_t* noiseStates, float* fallbackPhases, int n, float phaseScale, float levelScale,
                                   float pitchFollow, float gainValue) noexcept
    {
        const auto twoPi = juce::MathConstants<float>::twoPi;
        float e[static_cast<size_t> (count)] {};
        for (int i = 0; i < n; ++i)
        {
            for (int v = 0; v < count; ++v)
            {
                e[v] += (std::abs (inputs[v][i]) - e[v]) * 0.07f;
                auto x = noiseStates[v];
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                noiseStates[v] = x;
                noise[v][i] = static_cast<float> (x >> 8) / 8388607.5f - 1.0f;
                levels[v][i] = (0.2f + e[v] * levelScale) * gainValue;
                const auto p = fallbackPhases[v];
                phases[v][i] = p;
                auto next = p + phaseScale * (1.0f + e[v] * pitchFollow);
                // (below two turns the one turn comes off exactly, as the remainder would take it)
                if (next >= 2.0f * twoPi)
                    next = std::fmod (next, twoPi);
                else
                    next = next >= twoPi ? next - twoPi : next;
                fallbackPhases[v] = next;
            }
        }
    }
}

void LabSpectralFilter::Engine::buildFallbackShapes (const FallbackVoice* voices, int count, int n, float motion, float intensity,
                                                     uint32_t seed, float gainValue) const
{
    if (count < 1)
        return;
    motion = clampUnit (motion);
    intensity = clampUnit (intensity);
    const auto harmonic = 0.16f + 0.38f * hashToUnit (seed ^ 0x5F3759DFu);
    const auto toneOffset = -0.14f + 0.32f * hashToUnit (seed ^ 0xA24BAED4u);
    const auto pitchScale = 0.82f + 0.44f * hashToUnit (seed ^ 0x6C8E9CF5u);
    const auto toneMix = juce::jlimit (0.18f, 0.92f, 0.74f - 0.4f * motion + toneOffset);
    const auto baseHz = pitchScale * (70.0f + 520.0f * motion + 860.0f * intensity);
    const auto phaseScale = juce::MathConstants<float>::twoPi * baseHz / static_cast<float> (sampleRate);
    const auto levelScale = 0.95f + 0.45f * motion;
    const auto pitchFollow = 0.45f + 0.65f * intensity;

    // The follower, the noise and the phase run sample by sample; the tones and the mix then run over the frame
    // at once (the phases wait in sourceFrame, the levels in a row of their own).
    float levelRows[2][maxFftSize];
    const float* inputs[2] {};
    float* noise[2] {};
    float* levels[2] { levelRows[0], levelRows[1] };
    float* phases[2] {};
    uint32_t noiseStates[2] {};
    float fallbackPhases[2] {};
    for (int v = 0; v < count; ++v)
    {
        inputs[v] = voices[v].input;
        noise[v] = voices[v].out;
        phases[v] = voices[v].state->sourceFrame.data();
        noiseStates[v] = voices[v].state->noiseState;
        fallbackPhases[v] = voices[v].state->fallbackPhase;
    }
    if (count >= 2)
        runFallbackVoices<2> (inputs, noise, levels, phases, noiseStates, fallbackPhases, n, phaseScale, levelScale, pitchFollow, gainValue);
    else
        runFallbackVoices<1> (inputs, noise, levels, phases, noiseStates, fallbackPhases, n, phaseScale, levelScale, pitchFollow, gainValue);
    for (int v = 0; v < count; ++v)
    {
        voices[v].state->noiseState = noiseStates[v];
        voices[v].state->fallbackPhase = fallbackPhases[v];
        shapeFallbackTones (phases[v], levels[v], harmonic, toneMix, noise[v], n);
    }
}

// The input rows of the channels go on past the chunk over their predicted continuation of |count| samples; the
// models are fitted again first when count is negative or a channel has none since the last reset.
void LabSpectralFilter::Engine::predictContinuations (int numChannelsToPredict, int available, int count) noexcept
{
    std::array<float*, 2> rows {};
    const auto refit = count < 0;
    count = std::abs (count);
    const bool fit = refit || fittedChannels < numChannelsToPredict;
    for (int c = 0; c < numChannelsToPredict; ++c)
    {
        auto& s = channels[static_cast<size_t> (c)];
        auto* row = s.inputWork.data() + s.base;
        if (fit)
            predictors[static_cast<size_t> (c)] = linearprediction::makePredictor (linearprediction::fitInFloat (row, available));
        rows[static_cast<size_t> (c)] = row + available;
    }
    if (fit)
        fittedChannels = numChannelsToPredict;
    linearprediction::continueRows (predictors.data(), rows.data(), numChannelsToPredict, count, predictionHistory.data());
}

} // namespace tolvane
