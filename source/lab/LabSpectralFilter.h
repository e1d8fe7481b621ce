#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tolvane
{

// The spectral filter of the Lab chain.
class LabSpectralFilter
{
public:
    void prepare (double newSampleRate, int newMaximumBlockSize, int newNumChannels);
    void reset();

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    int numChannels = 2;
};

} // namespace tolvane
