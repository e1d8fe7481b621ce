#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tolvane
{

// The room of the depth stage: per channel, eight damped feedback combs in parallel and four allpasses in series,
// with the classic Freeverb delays (the right channel's 23 samples longer at 44.1 kHz, all scaled to the rate).
// Parameters glide linearly over 10 ms to a new setting. A stretch runs filter by filter rather than sample by
// sample: every delay is longer than the stretches it is fed in, so a filter's reads in one stretch all precede
// its writes, and the sixteen combs' damping filters run side by side. The per-sample arithmetic is that of
// juce::Reverb, including its denormal guard, so the two render the same.
class RoomReverb
{
public:
    struct Parameters
    {
        float roomSize = 0.5f, damping = 0.5f, wetLevel = 0.33f, dryLevel = 0.4f, width = 1.0f;
    };

    RoomReverb();

    // Sizes the delays for the rate and clears them; the parameters settle at their targets. Allocates.
    void prepare (double sampleRate);
    void setParameters (const Parameters& parameters) noexcept;
    // Clears the delays and the combs' damping filters.
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    static constexpr int numCombs = 8, numAllPasses = 4;

private:
    struct DelayLine
    {
        std::vector<float> data;
        int index = 0;

        int size() const noexcept { return static_cast<int> (data.size()); }
        void advance (int count) noexcept { index = (index + count) % size(); }
    };

    struct Gains
    {
        float damp, feedback, dry, wet1, wet2;
    };

    bool isGliding() const noexcept;
    Gains nextGains() noexcept;
    void processStereoFrame (float& left, float& right) noexcept;
    void processMonoFrame (float& sample) noexcept;
    void processStereoStretch (float* left, float* right, int count) noexcept;
    void processMonoStretch (float* samples, int count) noexcept;
    template <size_t combCount>
    void runCombs (const float* input, float* const* sums, int count) noexcept;
    void runAllPasses (int channel, float* samples, int count) noexcept;

    static constexpr int maxStretch = 64;
    static constexpr float inputGain = 0.015f;

    // Left channel's combs, then the right's; the same for the allpasses.
    std::array<DelayLine, 2 * numCombs> combs;
    std::array<float, 2 * numCombs> combLast {};
    std::array<DelayLine, 2 * numAllPasses> allPasses;
    int stretchLimit = 1;   // the shortest delay, no more than maxStretch
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace tolvane
