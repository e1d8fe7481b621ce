#include "engine/LaneTimingFeel.h"

#include <cmath>

using namespace tolvane;

namespace
{
    using laneTimingFeel::finiteOr;
    using laneTimingFeel::wideOffsetThresholdSteps;
    constexpr double wideOffsetLimitSteps = 1.04;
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

    auto feel = laneTimingFeel::forSlot (bank, slot, getPatternStepGrid (bank, slot), getGlobalGrooveType(),
                                         readRaw (globalParameterRefs.swing, 0.0f), getMacroHumanizeDelta (bank, slot));
    const auto& refs = getLaneParameterRefs (bank, lane);
    laneTimingFeel::setLane (feel, lane, readRaw (refs.groove, 0.0f), readRaw (refs.nudge, 0.0f));
    return laneTimingFeel::offsetPpq (feel, lane, storageStep, offsetSteps);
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
