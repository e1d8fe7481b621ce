#pragma once

#include "core/PluginProcessor.h"
#include "engine/LaneTimingCache.h"

#include <cmath>

// Gathering a slot's timing settings (a LaneTimingFeel) and timing its lanes' steps with them.
namespace tolvane
{

namespace laneTimingFeel
{
    // A stored offset above this many steps was placed by beatbox transcription and plays unshaped.
    constexpr double wideOffsetThresholdSteps = 0.245;

    inline double finiteOr (float value, double fallback) noexcept
    {
        return std::isfinite (value) ? static_cast<double> (value) : fallback;
    }

    // The slot's own part, from the raw "swing" value and the slot's humanize delta.
    inline LaneTimingFeel forSlot (DrumBank bank, int slot, PatternStepGrid grid, GlobalGrooveType grooveType,
                                   float swing, float humanizeDelta) noexcept
    {
        LaneTimingFeel feel;
        feel.bank = bank;
        feel.slot = slot;
        feel.grid = grid;
        feel.stepLength = stepLengthPpqForGrid (grid);
        feel.grooveType = grooveType;
        feel.amount = juce::jlimit (0.0, 1.0, finiteOr (swing, 0.0));
        feel.humanDelta = juce::jlimit (-1.0, 1.0, static_cast<double> (humanizeDelta));
        return feel;
    }

    // A lane's part, from its raw "groove" and "nudge" values; lane within 0..7.
    inline void setLane (LaneTimingFeel& feel, int lane, float groove, float nudge) noexcept
    {
        const auto index = static_cast<size_t> (lane);
        // Rounded half away from zero, as lround: a float's value within -1..100 plus or minus a half keeps its integer part.
        const auto choice = juce::jlimit (-1.0, 100.0, finiteOr (groove, 0.0));
        feel.laneGroove[index] = static_cast<int> (choice < 0.0 ? choice - 0.5 : choice + 0.5);
        feel.nudge[index] = juce::jlimit (-1.0, 1.0, finiteOr (nudge, 0.0));
    }

    // A lane's timing offset in quarter notes for a stored offset; lane within 0..7.
    inline double offsetPpq (const LaneTimingFeel& slotFeel, int lane, int storageStep, float offsetSteps) noexcept
    {
        const auto grid = slotFeel.grid;
        const auto logicalStep = storageStepToLogicalGridStep (grid, storageStep);
        const auto amount = slotFeel.amount;
        const auto index = static_cast<size_t> (lane);

        const auto feel = globalGrooveOffsetSteps (slotFeel.grooveType, grid, logicalStep, amount)
                          + grooveChoiceOffsetSteps (slotFeel.laneGroove[index], grid, logicalStep, amount)
                          + 0.2 * slotFeel.nudge[index];

        auto offset = static_cast<double> (TolvaneAudioProcessor::clampStoredPatternTimingOffset (offsetSteps));
        const auto magnitude = std::abs (offset);
        const auto limit = TolvaneAudioProcessor::laneTimingLimitSteps (slotFeel.grooveType, offsetSteps);

        if (magnitude <= wideOffsetThresholdSteps)
        {
            const auto up = juce::jmax (0.0, slotFeel.humanDelta);
            const auto down = juce::jmax (0.0, -slotFeel.humanDelta);
            const auto weight = static_cast<double> (laneHumanMacroWeight (lane));

            const auto shape = juce::jlimit (0.18, 1.9, 1.0 + up * (0.82 + 0.34 * weight) - down * (0.68 + 0.18 * weight));
            auto jitter = 0.0;

            if (up > 0.0)
            {
                const auto jitterScale = 0.028 - magnitude * 0.016 / 0.24;
                const auto hash = TolvaneAudioProcessor::patternEventHash (slotFeel.bank, normalizePatternSlot (slotFeel.slot) + 17,
                                                                           storageStep + 41, lane + 11, storageStep + 7);
                jitter = static_cast<double> (hashToSignedUnit (hash)) * up * weight * jitterScale;
            }

            offset = offset * shape + jitter;
        }

        return juce::jlimit (-limit, limit, offset + feel) * slotFeel.stepLength;
    }

    // The bass step's timing offset in quarter notes for a stored offset, from its Core slot's part of the feel (the
    // lanes' parts are not read).
    inline double bassOffsetPpq (const LaneTimingFeel& slotFeel, int storageStep, float offsetSteps) noexcept
    {
        const auto grid = slotFeel.grid;
        const auto logicalStep = storageStepToLogicalGridStep (grid, storageStep);
        const auto groove = globalGrooveOffsetSteps (slotFeel.grooveType, grid, logicalStep, slotFeel.amount);

        const auto offset = finiteOr (offsetSteps, 0.0);
        const auto up = juce::jmax (0.0, slotFeel.humanDelta);
        const auto down = juce::jmax (0.0, -slotFeel.humanDelta);

        const auto shape = juce::jlimit (0.22, 1.8, 1.0 + 0.92 * up - 0.64 * down);
        auto jitter = 0.0;

        if (up > 0.0)
        {
            const auto jitterScale = 0.024 - std::abs (offset) * 0.014 / 0.24;
            const auto hash = TolvaneAudioProcessor::patternEventHash (DrumBank::Core, normalizePatternSlot (slotFeel.slot) + 29,
                                                                       storageStep + 53, 13, storageStep + 13);
            jitter = static_cast<double> (hashToSignedUnit (hash)) * up * jitterScale;
        }

        const auto limit = globalGrooveTimingLimitSteps (slotFeel.grooveType);
        return juce::jlimit (-limit, limit, offset * shape + jitter + groove) * slotFeel.stepLength;
    }
}

} // namespace tolvane
