#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane
{

// A mono delay line with linear interpolation over a ring of a power-of-two size. A delay of 0 reads the newest
// sample; reads clamp the delay to the line, so the ring never wraps onto itself.
class LabDelayLine
{
public:
    explicit LabDelayLine (int ringSize) : size (ringSize), mask (ringSize - 1) { jassert (ringSize >= 4 && (ringSize & mask) == 0); }

    void prepare() { samples.assign (static_cast<size_t> (size), 0.0f); reset(); } // allocates: message thread only
    void reset() noexcept
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        writePosition = readPosition = 0;
    }

    int getMaximumDelayInSamples() const noexcept { return size - 1; }

    void pushSample (float x) noexcept
    {
        samples[static_cast<size_t> (writePosition)] = x;
        writePosition = (writePosition - 1) & mask;
    }

    // The sample d behind the newest, d clamped to 0 .. size - 2. Only the last read of a written sample advances
    // the read position.
    float popSample (float d, bool advance = true) noexcept
    {
        const auto delay = d > 0.0f ? std::min (d, static_cast<float> (size - 2)) : 0.0f; // NaN reads the newest
        const auto whole = static_cast<int> (delay);
        const auto fraction = delay - static_cast<float> (whole);
        const auto index = (readPosition + whole) & mask;
        const auto first = samples[static_cast<size_t> (index)];
        const auto second = samples[static_cast<size_t> ((index + 1) & mask)];
        if (advance)
            readPosition = (readPosition - 1) & mask;
        return first + fraction * (second - first);
    }

private:
    int size, mask;
    std::vector<float> samples;
    int writePosition = 0, readPosition = 0;
};

} // namespace tolvane
