#pragma once

#include "engine/PlaybackTypes.h"
#include "lab/LabSlotRuntime.h"

#include <cmath>

namespace tolvane
{

// tanh (x d) / tanh (d) with d at least 1: the Lab effects' shared saturator.
inline float applySoftClip (float x, float drive) noexcept
{
    const auto d = std::max (1.0f, drive);
    return std::tanh (x * d) / std::tanh (d);
}

float labWavefoldSample (float x, float threshold) noexcept;
float labQuantizeToBits (float x, int bits) noexcept;
float labNextNoiseUnit (uint32_t& state) noexcept;
int labBitRiftBits (float effectiveAmount) noexcept; // bit depth of Bit Rift: 12 - round (7 a), 4..12
float labSineLayerFrequency (LabTarget target, float effectiveMotion) noexcept;

// Gain reduction in dB of the Lab compressors for a detector level in dB (floored at -72).
float labCompressorGainReductionDb (float levelDb, float threshold, float ratio) noexcept;

// One block of one slot's effect: the buffer to process in place, the effective controls and the runtime whose
// memories the effect keeps. Built by the effect frame, which applies the fade-in and the meters afterwards.
struct LabEffectBlock
{
    LabSlotRuntime& runtime;
    juce::AudioBuffer<float>& buffer;
    juce::AudioBuffer<float>& dryInput; // sized for the block by the chain; filled by copyDryInput
    const juce::AudioBuffer<float>* shapeSource = nullptr;
    int n = 0;          // samples to process
    int channels = 0;   // min (2, buffer channels)
    float sr = 44100.0f;
    float a = 0.0f;     // effective amount
    float m = 0.0f;     // effective motion
    LabTarget target = LabTarget::FullKit;
    bool insert = false;
    float beatSeconds = 0.5f;
    float activity = 0.0f;
    float movement = 0.0f;

    // The value of a per-target constant: Full Kit, Shells, every other target.
    float byTarget (float fullKit, float shells, float others) const noexcept
    {
        return target == LabTarget::FullKit ? fullKit : (target == LabTarget::Shells ? shells : others);
    }

    float coef (float cutoffHz) const noexcept
    {
        const auto hz = juce::jlimit (12.0f, std::max (12.0f, 0.45f * sr), cutoffHz);
        return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / sr);
    }

    float env (float seconds) const noexcept
    {
        return std::exp (-1.0f / std::max (1.0f, sr * std::max (0.0001f, seconds)));
    }

    // Advances an oscillator phase in radians by one sample at hz.
    void advance (float& phase, float hz) const noexcept
    {
        phase += juce::MathConstants<float>::twoPi * hz / sr;
        if (phase >= juce::MathConstants<float>::twoPi)
            phase -= juce::MathConstants<float>::twoPi;
    }

    // Sums of the activity and movement formulas, per processed sample or per sample frame.
    float perProcessedSample (float sum) const noexcept { return sum / static_cast<float> (std::max (1, n * std::max (1, channels))); }
    float perSampleFrame (float sum) const noexcept     { return sum / static_cast<float> (std::max (1, n)); }

    float* channel (int c) noexcept { return buffer.getWritePointer (c); }

    // Copies the unprocessed input into dryInput for effects that read it while rewriting the buffer.
    void copyDryInput() noexcept;

    // The framework processors see the processed channels and exactly the first n samples.
    juce::dsp::AudioBlock<float> audioBlock() noexcept
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                    .getSubBlock (0, static_cast<size_t> (n));
    }
};

inline float followEnvelope (float input, float attack, float release, float& state) noexcept
{
    const auto k = input > state ? attack : release;
    state = input + k * (state - input);
    return state;
}

inline float labJmap (float t, float low, float high) noexcept { return low + t * (high - low); }
inline float labClamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

// One effect of a family's dispatch table.
using LabEffectFunction = void (*) (LabEffectBlock&);

struct LabEffectEntry
{
    LabEffectType type;
    LabEffectFunction run;
};

struct LabEffectTable
{
    const LabEffectEntry* entries;
    size_t size;
};

// The effects of each family.
LabEffectTable labEffectsTapeModulation() noexcept;
LabEffectTable labEffectsDynamics() noexcept;
LabEffectTable labEffectsDistortion() noexcept;
LabEffectTable labEffectsTiltNoise() noexcept;
LabEffectTable labEffectsLayerTone() noexcept;
LabEffectTable labEffectsSpeakers() noexcept;
LabEffectTable labEffectsSpectral() noexcept;

// The embedded response of a speaker effect; null for every other effect.
struct LabImpulseResponseAsset
{
    LabEffectType effect;
    const char* data;
    size_t size;
    size_t maximumLength; // samples
};
const LabImpulseResponseAsset* getLabImpulseResponseAsset (LabEffectType type) noexcept;

// A speaker's band limits, fold, width, drive and output level.
struct LabSpeakerConstants
{
    LabEffectType effect;
    float hpBase, hpAmount, lpBase, lpMotion, monoFold, width, drive, output;
};
const LabSpeakerConstants* getLabSpeakerConstants (LabEffectType type) noexcept;

// A speaker's block values at effective amount a and motion m; lowPassHz is the low-pass before its motion term.
struct LabSpeakerBlockValues
{
    float highPassHz = 0.0f, lowPassHz = 0.0f, fold = 0.0f, spread = 0.0f, pre = 0.0f, clipDrive = 0.0f,
          dryBlend = 0.0f, makeup = 0.0f;
};
LabSpeakerBlockValues labSpeakerBlockValues (const LabSpeakerConstants& constants, float a, float m) noexcept;

// The character seed of every spectral filter, the same for every slot and block.
constexpr uint32_t labSpectralSeed = 0x5EC7F11Bu;
// The spectral filter's parameters for a slot on target at effective amount A and motion M.
LabSpectralFilter::Parameters labSpectralFilterParameters (LabTarget target, float A, float M) noexcept;

// The processing function of an effect; null for an effect that has none yet.
LabEffectFunction findLabEffect (LabEffectType effect) noexcept;

} // namespace tolvane
