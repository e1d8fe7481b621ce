#include "lab/LabSpectralFilter.h"

namespace tolvane
{

void LabSpectralFilter::prepare (double newSampleRate, int newMaximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);
    numChannels = juce::jmax (1, newNumChannels);
    reset();
}

void LabSpectralFilter::reset() {}

} // namespace tolvane
