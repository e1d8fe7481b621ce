#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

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
    ~LabSpectralFilter();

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

    int getFftSize() const noexcept;
    double getSampleRate() const noexcept;

private:
    // The rows, per-bin tables and channel states, all sized in prepare.
    struct Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace tolvane
