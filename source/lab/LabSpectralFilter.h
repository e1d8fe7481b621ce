#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tolvane
{

// The spectral filter of the Lab chain: imposes the smoothed spectral envelope of a shape source (or of a
// synthetic voice) on the signal, in place, with no latency. Frames lie on a hop grid that runs across blocks;
// the samples near the end of each block are also covered by frames that reach past it over a prediction of
// the input, so every sample lies under a summed squared window well above zero.
class LabSpectralFilter
{
public:
    struct Parameters
    {
        float amount = 0.5f;
        float resolution = 0.55f;
        float detail = 0.5f;
        float intensity = 0.0f;
        float whiten = 0.35f;
        float motion = 0.4f;
        float attackMs = 10.0f;
        float releaseMs = 140.0f;
        float transientGuard = 0.5f;
        float sourceGainDb = 0.0f;
        float inputGainDb = 0.0f;
        float outputGainDb = -1.0f;
        float drive = 1.12f;
        bool freeze = false;
        int fftSize = 512;
        uint32_t seed = 0;
        int mode = 0; // 0 normal, 1 always saturate the source, 2 freeze
    };

    struct Metrics
    {
        float amount = 0.0f;
        float change = 0.0f;
        float transient = 0.0f;
        bool frozen = false;
    };

    static constexpr int maxFftSize = 2048;

    LabSpectralFilter();

    void prepare (double newSampleRate, int maximumBlockSize, int newNumChannels);
    void reset();

    // Shapes the first numSamples of the buffer (all of it without a count); longer stretches than the
    // prepared block size are worked in pieces of that size.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* shapeSource, const Parameters& p,
                  Metrics* metrics);
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const juce::AudioBuffer<float>* shapeSource,
                  const Parameters& p, Metrics* metrics);

    static int sanitizeFftSize (int n) noexcept;
    static float softClip (float x, float drive) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    struct ChannelState
    {
        // The last N samples (history), then the chunk, then the input's predicted continuation.
        std::vector<float> inputWork, sourceWork, outputAccum, windowAccum;
        std::vector<float> shapedSource; // sourceWork through the source saturation, sample by sample
        std::vector<float> sourceFrame, fallbackFrame;
        std::vector<float> inputMagnitude, sourceMagnitude, inputEnvelope, sourceEnvelope, gain, frozenGain;
        std::vector<float> smoothForward, bandValues, smoothDecay, binScratch;
        std::vector<float> inputSpectrum, sourceSpectrum, workSpectrum; // interleaved complex, 2 N floats
        float fallbackPhase = 0.0f, peakFollower = 0.0f, rmsFollower = 0.0f;
        uint32_t noiseState = 0x13579BDFu;
        bool frozen = false;
        bool lastFrameUsedFallback = true;
        bool shapedValid = false; // shapedSource's first N samples were saturated with shapedDrive, shapedBlend
        float shapedDrive = 0.0f, shapedBlend = 0.0f;
    };

    struct BlockValues; // per-call values derived from the parameters
    struct MetricSums
    {
        float strength = 0.0f, movement = 0.0f, guard = 0.0f;
        int frames = 0, gridFrames = 0;
    };

    void updateWindowForSize (int n);
    void ensurePreparedStorage();
    void prepareBinTables (const BlockValues& v);
    void processChunk (juce::AudioBuffer<float>& buffer, int offset, int n, const juce::AudioBuffer<float>* shapeSource,
                       const BlockValues& v, MetricSums& sums);
    void shapeSourceSamples (ChannelState& s, int from, int to, const BlockValues& v) const noexcept;
    void gridFrame (ChannelState& s, int start, bool hasSource, const BlockValues& v, int accumulateFrom, int accumulateTo, MetricSums& sums);
    void previewFrame (ChannelState& s, int start, const BlockValues& v, int accumulateFrom, int accumulateTo, MetricSums& sums);
    float frameGuard (const ChannelState& s, float peak, float rms, const BlockValues& v) const noexcept;
    void shapeSpectrum (ChannelState& s, float strength, float guard, float inMean, const BlockValues& v);
    void resynthesise (ChannelState& s, int start, int accumulateFrom, int accumulateTo);
    void buildSpectralEnvelope (ChannelState& s, const float* magnitudes, float detail, float* out) const;
    void buildFallbackShape (ChannelState& s, const float* input, int n, float motion, float intensity, uint32_t seed, float gainValue, float* out) const;
    void transformFrame (const float* frame, std::vector<float>& spectrum, float* magnitude, const BlockValues& v) const;
    void predictContinuations (int numChannelsToPredict, int available, int count) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numChannels = 2;
    int fftSize = 512;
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
    std::vector<int> scatterIndex;        // the bin whose gain each bin takes
    std::vector<float> rotationRe, rotationIm; // the seeded phase tilt of each bin
    std::vector<float> tiltFactor;        // the tilt of each bin's target gain
    std::vector<int> bandFirstBin;        // the first bin that the envelope interpolates from each band
    std::vector<float> envelopeFraction;  // each bin's distance from that band
    std::vector<double> predictionForward, predictionBackward, predictionHistory;
    bool prepared = false;
};

} // namespace tolvane
