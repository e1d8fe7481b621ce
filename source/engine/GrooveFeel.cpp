#include "core/PluginProcessor.h"

#include <cmath>

using namespace tolvane;

namespace
{
    // A stored offset above this many steps was placed by beatbox transcription and plays unshaped.
    constexpr double wideOffsetThresholdSteps = 0.245;
    constexpr double wideOffsetLimitSteps = 1.04;

    double finiteOr (float value, double fallback) noexcept
    {
        return std::isfinite (value) ? static_cast<double> (value) : fallback;
    }
}

TolvaneAudioProcessor::GlobalGrooveType TolvaneAudioProcessor::getGlobalGrooveType() const noexcept
{
    return globalGrooveTypeFromChoiceValue (readRaw (globalParameterRefs.globalGroove, 0.0f));
}

// A stored offset above the wide threshold was placed by beatbox transcription: it may reach further than the
// groove's own limit.
double TolvaneAudioProcessor::laneTimingLimitSteps (GlobalGrooveType type, float offsetSteps) noexcept
{
    const auto limit = globalGrooveTimingLimitSteps (type);
    const auto magnitude = std::abs (static_cast<double> (clampStoredPatternTimingOffset (offsetSteps)));
    return magnitude <= wideOffsetThresholdSteps ? limit : juce::jmax (limit, wideOffsetLimitSteps);
}

double TolvaneAudioProcessor::getLaneTimingOffsetPpqForPattern (DrumBank bank, int slot, int lane, int storageStep,
                                                                 float offsetSteps) const noexcept
{
    if (! isValidLane (lane))
        return 0.0;

    const auto grid = getPatternStepGrid (bank, slot);
    const auto stepLength = stepLengthPpqForGrid (grid);
    const auto logicalStep = storageStepToLogicalGridStep (grid, storageStep);
    const auto grooveType = getGlobalGrooveType();
    const auto amount = juce::jlimit (0.0, 1.0, finiteOr (readRaw (globalParameterRefs.swing, 0.0f), 0.0));

    const auto& refs = getLaneParameterRefs (bank, lane);
    const auto grooveRaw = finiteOr (readRaw (refs.groove, 0.0f), 0.0);
    const auto laneGroove = static_cast<int> (std::lround (juce::jlimit (-1.0, 100.0, grooveRaw)));
    const auto nudge = juce::jlimit (-1.0, 1.0, finiteOr (readRaw (refs.nudge, 0.0f), 0.0));

    const auto feel = globalGrooveOffsetSteps (grooveType, grid, logicalStep, amount)
                      + grooveChoiceOffsetSteps (laneGroove, grid, logicalStep, amount)
                      + 0.2 * nudge;

    auto offset = static_cast<double> (clampStoredPatternTimingOffset (offsetSteps));
    const auto magnitude = std::abs (offset);
    const auto limit = laneTimingLimitSteps (grooveType, offsetSteps);

    if (magnitude <= wideOffsetThresholdSteps)
    {
        const auto humanDelta = juce::jlimit (-1.0, 1.0, static_cast<double> (getMacroHumanizeDelta (bank, slot)));
        const auto up = juce::jmax (0.0, humanDelta);
        const auto down = juce::jmax (0.0, -humanDelta);
        const auto weight = static_cast<double> (laneHumanMacroWeight (lane));

        const auto shape = juce::jlimit (0.18, 1.9, 1.0 + up * (0.82 + 0.34 * weight) - down * (0.68 + 0.18 * weight));
        auto jitter = 0.0;

        if (up > 0.0)
        {
            const auto jitterScale = 0.028 - magnitude * 0.016 / 0.24;
            const auto hash = patternEventHash (bank, normalizePatternSlot (slot) + 17, storageStep + 41, lane + 11, storageStep + 7);
            jitter = static_cast<double> (hashToSignedUnit (hash)) * up * weight * jitterScale;
        }

        offset = offset * shape + jitter;
    }

    return juce::jlimit (-limit, limit, offset + feel) * stepLength;
}

double TolvaneAudioProcessor::getLaneTimingOffsetPpqForPattern (DrumBank bank, int slot, int lane, int storageStep) const noexcept
{
    if (! isValidLane (lane))
        return 0.0;

    return getLaneTimingOffsetPpqForPattern (bank, slot, lane, storageStep, getStepTimingOffset (bank, slot, lane, storageStep));
}

double TolvaneAudioProcessor::getBassTimingOffsetPpqForPattern (int slot, int storageStep) const noexcept
{
    if (! isValidStep (storageStep))
        return 0.0;

    const auto grid = getPatternStepGrid (DrumBank::Core, slot);
    const auto stepLength = stepLengthPpqForGrid (grid);
    const auto logicalStep = storageStepToLogicalGridStep (grid, storageStep);
    const auto grooveType = getGlobalGrooveType();
    const auto amount = juce::jlimit (0.0, 1.0, finiteOr (readRaw (globalParameterRefs.swing, 0.0f), 0.0));
    const auto groove = globalGrooveOffsetSteps (grooveType, grid, logicalStep, amount);

    const auto offset = finiteOr (getBassStepTimingOffset (slot, storageStep), 0.0);
    const auto humanDelta = juce::jlimit (-1.0, 1.0, static_cast<double> (getMacroHumanizeDelta (DrumBank::Core, slot)));
    const auto up = juce::jmax (0.0, humanDelta);
    const auto down = juce::jmax (0.0, -humanDelta);

    const auto shape = juce::jlimit (0.22, 1.8, 1.0 + 0.92 * up - 0.64 * down);
    auto jitter = 0.0;

    if (up > 0.0)
    {
        const auto jitterScale = 0.024 - std::abs (offset) * 0.014 / 0.24;
        const auto hash = patternEventHash (DrumBank::Core, normalizePatternSlot (slot) + 29, storageStep + 53, 13, storageStep + 13);
        jitter = static_cast<double> (hashToSignedUnit (hash)) * up * jitterScale;
    }

    const auto limit = globalGrooveTimingLimitSteps (grooveType);
    return juce::jlimit (-limit, limit, offset * shape + jitter + groove) * stepLength;
}

float TolvaneAudioProcessor::getLaneEffectiveTimingOffsetSteps (DrumBank bank, int slot, int lane, int step) const noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return 0.0f;

    const auto ppq = getLaneTimingOffsetPpqForPattern (bank, slot, lane, step);
    return static_cast<float> (ppq / stepLengthPpqForGrid (getPatternStepGrid (bank, slot)));
}

float TolvaneAudioProcessor::getLaneEffectiveTimingOffsetSteps (DrumBank bank, int lane, int step) const noexcept
{
    return getLaneEffectiveTimingOffsetSteps (bank, activePatternSlot.load(), lane, step);
}

float TolvaneAudioProcessor::getBassEffectiveTimingOffsetSteps (int slot, int step) const noexcept
{
    if (! isValidStep (step))
        return 0.0f;

    const auto ppq = getBassTimingOffsetPpqForPattern (slot, step);
    return static_cast<float> (ppq / stepLengthPpqForGrid (getPatternStepGrid (DrumBank::Core, slot)));
}

float TolvaneAudioProcessor::getBassEffectiveTimingOffsetSteps (int step) const noexcept
{
    return getBassEffectiveTimingOffsetSteps (activePatternSlot.load(), step);
}
