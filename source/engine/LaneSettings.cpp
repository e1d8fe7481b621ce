/*
 * Reads and writes the per-lane settings of each drum bank. The getters look up a lane's parameter
 * through getLaneParameterRefs and turn it into a bounded value or an enum, with a fixed answer
 * for an invalid lane. The numeric setters bring a value into its parameter's range and pass it to
 * writeLaneParameter under the parameter's name, so the range is enforced before the write.
 */
#include "core/PluginProcessor.h"

using namespace tolvane;

const TolvaneAudioProcessor::LaneParameterRefs& TolvaneAudioProcessor::getLaneParameterRefs (DrumBank bank, int lane) const
{
    jassert (isValidLane (lane));
    // The assertion acts only in debug builds; elsewhere the clamp keeps the index inside the
    // array, so lane -3 yields lane 0 instead of reading out of bounds.
    return laneParameterRefs[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
}

const TolvaneAudioProcessor::LaneParameterDefaults& TolvaneAudioProcessor::getLaneParameterDefaults (DrumBank bank, int lane) const
{
    jassert (isValidLane (lane));
    // Indexed and clamped exactly as in getLaneParameterRefs, so a parameter and its default
    // belong to the same lane.
    return laneParameterDefaults[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
}

float TolvaneAudioProcessor::getLaneProbability (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return 1.0f;

    const auto value = readFinite (getLaneParameterRefs (bank, lane).probability, getLaneParameterDefaults (bank, lane).probability);
    return juce::jlimit (0.0f, 1.0f, value);
}

TolvaneAudioProcessor::LaneCondition TolvaneAudioProcessor::getLaneCondition (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return LaneCondition::Always;

    return laneConditionFromChoiceValue (readRaw (getLaneParameterRefs (bank, lane).condition, 0.0f));
}

TolvaneAudioProcessor::LaneChokeGroup TolvaneAudioProcessor::getLaneChokeGroup (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return LaneChokeGroup::Off;

    return laneChokeGroupFromChoiceValue (readRaw (getLaneParameterRefs (bank, lane).choke, 0.0f));
}

namespace
{
    float clampFinite (float value, float low, float high)
    {
        // A non-finite value becomes the low end of the range, whichever sign it has: positive
        // infinity for a level gives 0, not 1.
        return std::isfinite (value) ? juce::jlimit (low, high, value) : low;
    }
}

void TolvaneAudioProcessor::setLaneGrooveChoiceValue (DrumBank bank, int lane, int choiceIndex)
{
    // The choice index travels as a float; values outside 0..14 land on the nearest end, so 20 is
    // written as 14.
    writeLaneParameter (bank, lane, "groove", static_cast<float> (juce::jlimit (0, 14, choiceIndex)), false);
}

void TolvaneAudioProcessor::setLaneNudgeValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "nudge", clampFinite (value, -1.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLaneTuneValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "tune", clampFinite (value, -12.0f, 12.0f), false);
}

void TolvaneAudioProcessor::setLaneLevelValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "level", clampFinite (value, 0.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLaneDecayValue (DrumBank bank, int lane, float value)
{
    // This range is narrower than the 0.06 to 1.5 that getLanePlaybackSnapshotAtPpq allows once
    // the humanize macro has scaled the decay.
    writeLaneParameter (bank, lane, "decay", clampFinite (value, 0.08f, 1.4f), false);
}

void TolvaneAudioProcessor::setLaneToneValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "tone", clampFinite (value, 0.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLanePanValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "pan", clampFinite (value, -1.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLaneDepthValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "depth", clampFinite (value, 0.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLaneElevationDegrees (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "elevation", clampFinite (value, -45.0f, 45.0f), false);
}

void TolvaneAudioProcessor::setLaneProbabilityValue (DrumBank bank, int lane, float value)
{
    writeLaneParameter (bank, lane, "probability", clampFinite (value, 0.0f, 1.0f), false);
}

void TolvaneAudioProcessor::setLaneConditionValue (DrumBank bank, int lane, LaneCondition condition)
{
    // The enum is written as its choice index, the form getLaneCondition converts back.
    writeLaneParameter (bank, lane, "condition", static_cast<float> (laneConditionToChoiceIndex (condition)), false);
}

void TolvaneAudioProcessor::setLaneChokeGroupValue (DrumBank bank, int lane, LaneChokeGroup group)
{
    writeLaneParameter (bank, lane, "choke", static_cast<float> (laneChokeGroupToChoiceIndex (group)), false);
}

void TolvaneAudioProcessor::setLaneNudgeFromUi (DrumBank bank, int lane, float nudge)
{
    setLaneNudgeValue (bank, lane, nudge);
}
