#pragma once

#include "core/Vocabulary.h"

#include <atomic>

namespace tolvane
{

// One drum step: velocity 0..1 and timing offset in steps of the slot's grid.
struct PatternCell
{
    std::atomic<float> velocity { 0.0f };
    std::atomic<float> timingOffset { 0.0f };
};

// One bass step, with a note offset of -12..12 semitones.
struct BassPatternCell
{
    std::atomic<float> velocity { 0.0f };
    std::atomic<float> timingOffset { 0.0f };
    std::atomic<int> noteOffset { 0 };
};

// One extra hit inside a Core step.
struct BeatboxRetriggerCell
{
    std::atomic<float> velocity { 0.0f };
    std::atomic<float> timingOffset { 0.0f };
};

enum class PatternStepGrid : int { Straight = 0, Triplet = 1 };

// Density, humanize and accent stored with a pattern slot. Each field is atomic so the table can be
// written while the audio thread reads it; copies load and store field by field, so the type also
// serves as a plain value.
struct GrooveMacroState
{
    std::atomic<float> density { 0.72f };
    std::atomic<float> humanize { 0.35f };
    std::atomic<float> accent { 0.55f };

    GrooveMacroState() noexcept = default;

    GrooveMacroState (float densityValue, float humanizeValue, float accentValue) noexcept
        : density (densityValue), humanize (humanizeValue), accent (accentValue) {}

    GrooveMacroState (const GrooveMacroState& other) noexcept
        : density (other.density.load()), humanize (other.humanize.load()), accent (other.accent.load()) {}

    GrooveMacroState& operator= (const GrooveMacroState& other) noexcept
    {
        density.store (other.density.load());
        humanize.store (other.humanize.load());
        accent.store (other.accent.load());
        return *this;
    }
};

// The last trigger of a lane, for the user interface.
struct SpaceTriggerVisualState
{
    int64_t sampleId = -1;
    uint32_t triggerSerial = 0;
    float velocity = 0.0f;
};

// The same record as the audio thread publishes it.
struct SpaceTriggerVisualStateAtomic
{
    std::atomic<int64_t> sampleId { -1 };
    std::atomic<uint32_t> triggerSerial { 0 };
    std::atomic<float> velocity { 0.0f };
};

} // namespace tolvane
