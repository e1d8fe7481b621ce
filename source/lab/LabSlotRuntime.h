#pragma once

#include "core/Vocabulary.h"
#include "lab/LabDelayLine.h"
#include "lab/LabSpeakerConvolution.h"
#include "lab/LabSpectralFilter.h"

#include <array>
#include <atomic>

namespace tolvane
{

// What a slot runs: its effect on a target bus in a routing.
struct LabSlotConfig
{
    LabEffectType effect = LabEffectType::Off;
    LabTarget target = LabTarget::FullKit;
    LabRoutingMode routing = LabRoutingMode::Parallel;

    bool operator== (const LabSlotConfig& other) const noexcept
    {
        return effect == other.effect && target == other.target && routing == other.routing;
    }
    bool operator!= (const LabSlotConfig& other) const noexcept { return ! operator== (other); }
};

// Every engine and piece of memory one Lab slot's effects may need, so switching effects never allocates.
struct LabSlotRuntime
{
    LabSlotRuntime();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();

    double sampleRate = 44100.0;
    juce::dsp::Chorus<float> chorus;
    juce::dsp::Phaser<float> phaser;
    LabPartitionedConvolution convolution;
    std::shared_ptr<const LabSpeakerResponses> speakerResponses; // the six speakers at the prepared rate
    juce::dsp::Reverb reverb;
    LabDelayLine longDelayA { 262144 };
    LabDelayLine longDelayB { 262144 };
    LabDelayLine shortDelayA { 4096 };
    LabDelayLine shortDelayB { 4096 };
    float effectState[4] {};
    float phase = 0.0f;
    LabEffectType loadedImpulseEffect = LabEffectType::Off;
    int impulseResponseLoads = 0; // responses taken into use by the convolution; a reset keeps the count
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
    bool fadeInput = false; // the input fades in with the output: set for a runtime taking over from a playing one
    float controlAmount = -1.0f; // effective amount and motion reached by the control ramp; negative after a reset
    float controlMotion = -1.0f;
    LabSpectralFilter spectralFilter;

    LabSlotConfig activeConfig() const noexcept { return { activeEffect, activeTarget, activeRouting }; }
    bool isRunning() const noexcept { return activeEffect != LabEffectType::Off; }
    bool stateIsFinite() const noexcept;
};

// The two runtimes of a slot: the live one, and one that fades out a configuration the slot just left while the
// live one fades the new configuration in.
struct LabSlotVoices
{
    std::array<LabSlotRuntime, 2> runtimes;
    int live = 0;

    LabSlotRuntime& current() noexcept { return runtimes[static_cast<size_t> (live)]; }
    LabSlotRuntime& outgoing() noexcept { return runtimes[static_cast<size_t> (1 - live)]; }

    // The live runtime starts to fade out and a reset one takes its place; an older configuration still fading is
    // dropped.
    void retireCurrent() noexcept;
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
