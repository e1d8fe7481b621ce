/*
 * Holds the setup and clearing of the state a slot's effects run on, and the hand-over between a
 * slot's two runtimes. Preparing sizes every engine for a sample rate and ends in a reset, so a
 * freshly prepared runtime and a reset one start from the same values. On a hand-over the old
 * runtime is given samples to fade out over, while the other is reset and marked to fade in. The
 * remaining functions map slot enums to indices, parameter values and drum lanes.
 */
#include "lab/LabSlotRuntime.h"

namespace tolvane
{

LabSlotRuntime::LabSlotRuntime() = default;

void LabSlotRuntime::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32> (juce::jmax (32, maximumBlockSize)), 2 };

    chorus.prepare (spec);
    phaser.prepare (spec);
    // The responses decide the partition length, so they have to be fetched before the convolution
    // can be sized.
    speakerResponses = getLabSpeakerResponses (newSampleRate);
    convolution.prepare (speakerResponses->partitionLength, speakerResponses->maxLaterPartitions);
    longDelayA.prepare();
    longDelayB.prepare();
    shortDelayA.prepare();
    shortDelayB.prepare();
    reverb.prepare (spec);
    spectralFilter.prepare (newSampleRate, maximumBlockSize, 2);
    chorus.setMix (1.0f);
    phaser.setMix (1.0f);
    reset();
}

void LabSlotRuntime::reset()
{
    chorus.reset();
    phaser.reset();
    convolution.reset();
    // With no response set, the convolution leaves audio untouched; loadedImpulseEffect goes back
    // to Off below to match.
    convolution.setResponse (nullptr);
    // Re-preparing at the same rate clears the reverb without allocating and lets its parameter smoothing start
    // from the defaults, so renders after a reset are identical.
    reverb.setParameters ({});
    reverb.prepare ({ sampleRate, 32, 2 });
    longDelayA.reset();
    longDelayB.reset();
    shortDelayA.reset();
    shortDelayB.reset();

    std::fill (std::begin (effectState), std::end (effectState), 0.0f);
    phase = 0.0f;
    loadedImpulseEffect = LabEffectType::Off;

    for (auto* pair : { filterStateA, filterStateB, envelopeState, auxState })
        pair[0] = pair[1] = 0.0f;

    noiseState[0] = 0x13579BDFu;
    noiseState[1] = 0x2468ACE1u;
    compensationGain = 1.0f;
    wetGain = 0.0f;
    declickSamplesRemaining = 0;
    declickLength = 0;
    tailSamplesRemaining = 0;
    controlAmount = controlMotion = -1.0f;
    fadeInput = false;
    spectralFilter.reset();

    activeEffect = LabEffectType::Off;
    activeTarget = LabTarget::FullKit;
    activeRouting = LabRoutingMode::Parallel;
}

bool LabSlotRuntime::stateIsFinite() const noexcept
{
    // One sum replaces a test per value: a NaN carries through, and infinities either stay or
    // cancel to NaN. Finite values large enough to overflow the sum are reported as not finite
    // too.
    float probe = phase + compensationGain + wetGain;
    for (auto value : effectState)
        probe += value;
    for (const auto* pair : { filterStateA, filterStateB, envelopeState, auxState })
        probe += pair[0] + pair[1];
    return std::isfinite (probe);
}

void LabSlotVoices::retireCurrent() noexcept
{
    auto& leaving = current();
    // A tail already counting down keeps its remaining length; otherwise it gets a full declick,
    // 720 samples at 48 kHz.
    if (leaving.tailSamplesRemaining < 1)
        leaving.tailSamplesRemaining = labDeclickSamples (leaving.sampleRate);

    live = 1 - live;
    current().reset();
    // Has to follow the reset, which clears this flag.
    current().fadeInput = true;
}

int labDeclickSamples (double sampleRate) noexcept
{
    return std::max (8, juce::roundToInt (0.015 * sampleRate));
}

LabRoutingMode labRoutingModeFromChoiceValue (float value) noexcept
{
    // The finite test and the clamp come first so that rounding always gets a value an int can
    // hold; 1.2 rounds to 1 and selects Insert.
    const bool insert = std::isfinite (value) && juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, value)) == 1;
    return insert ? LabRoutingMode::Insert : LabRoutingMode::Parallel;
}

int labRoutingModeToChoiceIndex (LabRoutingMode mode) noexcept
{
    return mode == LabRoutingMode::Insert ? 1 : 0;
}

LabSpectralShapeSource labSpectralShapeSourceFromChoiceValue (float value) noexcept
{
    return static_cast<LabSpectralShapeSource> (choiceIndexFromValue (value, 7));
}

int labSpectralShapeSourceToChoiceIndex (LabSpectralShapeSource source) noexcept
{
    const auto index = static_cast<int> (source);
    return index >= 1 && index <= 6 ? index : 0;
}

int labTargetIndex (LabTarget target)
{
    const auto index = static_cast<int> (target);
    return (index >= 0 && index < numLabTargets) ? index : 0;
}

// Targets overlap: lane 6 belongs to Topline and FlexFx alike, and Shadow matches no lane.
bool labTargetMatchesLane (LabTarget target, int lane)
{
    if (! isValidLane (lane))
        return false;

    switch (target)
    {
        case LabTarget::FullKit: return true;
        case LabTarget::Shells:  return lane < 4;
        case LabTarget::Topline: return lane >= 4;
        case LabTarget::FlexFx:  return lane >= 6;
        case LabTarget::Shadow:  return false;
    }
    return false;
}

bool labEffectUsesImpulseResponse (LabEffectType type)
{
    // Relies on the speaker effects being consecutive enum values, as does
    // LabSpeakerResponses::find, which turns them into array indices.
    const auto index = static_cast<int> (type);
    return index >= static_cast<int> (LabEffectType::PhoneSpeaker)
        && index <= static_cast<int> (LabEffectType::TinySpeaker);
}

} // namespace tolvane
