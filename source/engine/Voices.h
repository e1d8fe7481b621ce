#pragma once

#include "library/LibraryTypes.h"

namespace tolvane
{

// A drum lane's voice: a sample or the lane's synthesised sound.
class DrumVoice
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; reset(); }
    void reset() noexcept { active = false; }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }

private:
    double sampleRate = 44100.0;
    bool active = false;
};

// The Rumble bass voice.
class BassVoice
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; reset(); }
    void reset() noexcept { active = false; }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }

private:
    double sampleRate = 44100.0;
    bool active = false;
};

// Per-lane filter memory of the depth stage.
struct BridgeDepthLaneRuntime
{
    float lowPassState[2] {};
    float highPassState[2] {};
};

} // namespace tolvane
