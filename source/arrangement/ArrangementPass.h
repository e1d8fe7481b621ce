#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolvane
{
// One pass of a song of barCount bars at a sample rate and the tempo playback runs at: the working tempo, whose
// lower bound is 1 (120 when it is not finite). Its hits fall on the samples the sequencer window puts them on.
struct ArrangementPass
{
    ArrangementPass (double sampleRate, double bpm, int barCount) noexcept
        : samplesPerBeat (sampleRate * 60.0 / (std::isfinite (bpm) ? std::max (1.0, bpm) : 120.0)),
          bars (std::max (1, barCount)),
          songPpq (4.0 * bars),
          totalSamples (std::max (1, juce::roundToInt (songPpq * samplesPerBeat)))
    {
    }

    // The sample of a song position, rounded as the sequencer window rounds a hit's offset: halves away from zero.
    int64_t sampleAt (double ppq) const noexcept { return static_cast<int64_t> (std::llround (ppq * samplesPerBeat)); }

    double samplesPerBeat;
    int bars;
    double songPpq;
    int totalSamples;
};
} // namespace tolvane
