#pragma once

#include "core/Vocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tolvane
{
// One trigger of a whole-song pass.
struct ArrangementEvent
{
    int32_t samplePosition = 0;   // within one pass, 0 .. totalSamples - 1
    double ppqPosition = 0.0;     // within one pass, 0 <= x < songPpq
    int32_t slot = 0;
    int32_t lane = 0;             // -1 for the bass
    float velocity = 0.0f;
    bool isBass = false;
    int32_t bassNoteOffset = 0;   // semitones; 0 for drum events
    DrumBank bank = DrumBank::Core;
};

// Earlier first; at one sample drums before the bass, Core before Shadow, then by lane.
inline bool arrangementEventBefore (const ArrangementEvent& a, const ArrangementEvent& b) noexcept
{
    if (a.samplePosition != b.samplePosition)
        return a.samplePosition < b.samplePosition;
    if (a.isBass != b.isBass)
        return ! a.isBass;
    if (bankIndex (a.bank) != bankIndex (b.bank))
        return bankIndex (a.bank) < bankIndex (b.bank);
    return a.lane < b.lane;
}

// Which events of a render may sound (the stem exports isolate one lane or the bass with it).
using ArrangementEventFilter = std::function<bool (const ArrangementEvent&)>;
// Takes the song's finished samples (master stage applied) in order, a range at a time: start and length.
using ArrangementRenderSink = std::function<void (const juce::AudioBuffer<float>&, int, int)>;

// What a render plays before the song's first sample: at least one pass and at least 4 seconds, made of whole
// earlier passes.
struct ArrangementPreroll
{
    ArrangementPreroll (int totalSamples, double sampleRate) noexcept
        : samples (std::max (totalSamples, juce::roundToInt (sampleRate * 4.0))),
          repeats (std::max (1, (samples + totalSamples - 1) / std::max (1, totalSamples)))
    {
    }

    int samples;
    int repeats;
};
} // namespace tolvane
