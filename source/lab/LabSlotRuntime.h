#pragma once

#include "core/Vocabulary.h"
#include "lab/LabSpectralFilter.h"

#include <atomic>

namespace tolvane
{

// Every engine and piece of memory one Lab slot's effects may need, so switching effects never allocates.
struct LabSlotRuntime
{
    LabSlotRuntime();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();

    double sampleRate = 44100.0;
    juce::dsp::Chorus<float> chorus;
    juce::dsp::Phaser<float> phaser;
    juce::dsp::Convolution convolution;
    juce::dsp::Reverb reverb;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> longDelayA { 262144 };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> longDelayB { 262144 };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> shortDelayA { 4096 };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> shortDelayB { 4096 };
    float effectState[4] {};
    float phase = 0.0f;
    LabEffectType loadedImpulseEffect = LabEffectType::Off;
    int impulseResponseLoads = 0; // load requests handed to the convolution engine; a reset keeps the count
    LabEffectType activeEffect = LabEffectType::Off;
    LabTarget activeTarget = LabTarget::FullKit;
    LabRoutingMode activeRouting = LabRoutingMode::Parallel;
    float filterStateA[2] {};
    float filterStateB[2] {};
    float envelopeState[2] {};
    float auxState[2] {};
    uint32_t noiseState[2] {};
    float compensationGain = 1.0f;
    float wetGain = 0.0f;
    int declickSamplesRemaining = 0;
    int declickLength = 0; // length of the running fade-in, so it continues across blocks
    int tailSamplesRemaining = 0;
    LabSpectralFilter spectralFilter;
};

// The four meter values of a Lab slot, read by the editor.
struct LabVisualState
{
    float peak = 0.0f;
    float energy = 0.0f;
    float activity = 0.0f;
    float movement = 0.0f;
};

struct LabVisualStateAtomic
{
    std::atomic<float> peak { 0.0f };
    std::atomic<float> energy { 0.0f };
    std::atomic<float> activity { 0.0f };
    std::atomic<float> movement { 0.0f };
};

int labTargetIndex (LabTarget target);
int labDeclickSamples (double sampleRate) noexcept; // fade-in after a reset and tail of a silenced slot: max (8, 15 ms)
bool labTargetMatchesLane (LabTarget target, int lane);
bool labEffectUsesImpulseResponse (LabEffectType type);

// Choice values of the slot parameters.
LabRoutingMode labRoutingModeFromChoiceValue (float value) noexcept;
int labRoutingModeToChoiceIndex (LabRoutingMode mode) noexcept;
LabSpectralShapeSource labSpectralShapeSourceFromChoiceValue (float value) noexcept;
int labSpectralShapeSourceToChoiceIndex (LabSpectralShapeSource source) noexcept;

} // namespace tolvane
