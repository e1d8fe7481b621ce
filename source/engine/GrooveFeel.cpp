/*
 * Turns a step's stored timing offset into the shift it plays with, for drum lanes and for the
 * bass. Each call gathers the groove type, swing and humanize delta of the slot into a fresh
 * LaneTimingFeel, adds the lane's groove and nudge for a drum step, and lets laneTimingFeel work
 * out the result in quarter notes. The effective-offset methods divide that result by the grid's
 * step length to get steps. Bass steps take their grid and humanize delta from the Core bank.
 */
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
    // The offset is clamped before it is compared, so the limit is chosen from the same value that
    // offsetPpq shapes.
    const auto magnitude = std::abs (static_cast<double> (clampStoredPatternTimingOffset (offsetSteps)));
    // A clamped magnitude of 0.2 keeps the groove's limit, while 0.3 lies above 0.245 and gets at
    // least 1.04 steps. Taking the larger of the two means a wide offset can't narrow a groove
    // that already allows more.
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
    // Only this lane's groove and nudge are filled in and the other array elements stay
    // uninitialised, so this feel must not go to LaneTimingCache::forFeel, which compares all
    // lanes.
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

    const auto feel = laneTimingFeel::forSlot (DrumBank::Core, slot, getPatternStepGrid (DrumBank::Core, slot),
                                               getGlobalGrooveType(), readRaw (globalParameterRefs.swing, 0.0f),
                                               getMacroHumanizeDelta (DrumBank::Core, slot));
    return laneTimingFeel::bassOffsetPpq (feel, storageStep, getBassStepTimingOffset (slot, storageStep));
}

float TolvaneAudioProcessor::getLaneEffectiveTimingOffsetSteps (DrumBank bank, int slot, int lane, int step) const noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return 0.0f;

    const auto ppq = getLaneTimingOffsetPpqForPattern (bank, slot, lane, step);
    // offsetPpq multiplied by the same grid's step length, so this division gives back the clamped
    // offset in steps.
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
