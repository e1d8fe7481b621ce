#pragma once

#include "engine/PlaybackTypes.h"
#include "lab/LabSlotRuntime.h"

#include <cmath>

namespace tolvane
{

// tanh within a few float roundings of std::tanh at a fraction of its cost: a series below 0.3, exp above.
inline float labTanh (float x) noexcept
{
    const auto ax = std::abs (x);
    if (ax < 0.3f)
    {
        const auto x2 = x * x;
        return x + x * x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f
                                                                                              + x2 * (-1382.0f / 155925.0f)))));
    }
    const auto e = std::exp (2.0f * std::min (ax, 10.0f)); // tanh (10) is 1 in float; NaN stays NaN
    return std::copysign (1.0f - 2.0f / (e + 1.0f), x);
}

// tanh (x d) / tanh (d) with d at least 1: the Lab effects' shared saturator.
inline float applySoftClip (float x, float drive) noexcept
{
    const auto d = std::max (1.0f, drive);
    return labTanh (x * d) / labTanh (d);
}

// The saturator at a drive held for a block: tanh (d) is found once.
struct LabSoftClip
{
    explicit LabSoftClip (float drive) noexcept : d (std::max (1.0f, drive)), scale (1.0f / labTanh (d)) {}
    float operator() (float x) const noexcept { return labTanh (x * d) * scale; }

    float d, scale;
};

float labWavefoldSample (float x, float threshold) noexcept;
float labQuantizeToBits (float x, int bits) noexcept;
float labNextNoiseUnit (uint32_t& state) noexcept;
int labBitRiftBits (float effectiveAmount) noexcept; // bit depth of Bit Rift: 12 - round (7 a), 4..12
float labSineLayerFrequency (LabTarget target, float effectiveMotion) noexcept;

float labPitchVeilStep (float sampleRate, float effectiveAmount) noexcept;    // tap phase advance per sample
float labCombShrinePeriod (float sampleRate, float effectiveAmount) noexcept; // comb period in samples
float labChordAshFeedback (float effectiveMotion) noexcept;                  // loop feedback, loop gain at most 0.96
float labSliceVaultCycle (float sampleRate, float beatSeconds) noexcept;     // repeat cycle in samples
int labStepSweepSteps (float effectiveAmount) noexcept;
int labStepSweepPosition (int index, int steps) noexcept;                    // filter position of a step
float labAttackCastLowCut (LabTarget target) noexcept;                       // echo high-pass in Hz

// Where Vowel Wire sits between its five vowels: t of the way from vowel `from` to vowel `to`.
struct LabVowelPosition
{
    int from = 0, to = 1;
    float t = 0.0f;
};
LabVowelPosition labVowelPosition (float effectiveAmount) noexcept;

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
    float a = 0.0f;     // effective amount at the end of the block
    float m = 0.0f;     // effective motion at the end of the block
    float a0 = 0.0f;    // effective amount at the start of the block: a moving control ramps from a0 to a
    float m0 = 0.0f;    // effective motion at the start of the block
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

    // A value gliding linearly across the block from start to end.
    struct Glide
    {
        float start = 0.0f, step = 0.0f;
        float at (int i) const noexcept { return start + step * static_cast<float> (i + 1); }
    };
    Glide glide (float start, float end) const noexcept { return { start, (end - start) / static_cast<float> (std::max (1, n)) }; }

    // sr x seconds in samples, clamped to lowest .. highestFraction x sr.
    float samples (float seconds, float lowest, float highestFraction) const noexcept
    {
        return juce::jlimit (lowest, std::max (lowest, highestFraction * sr), sr * seconds);
    }

    // The amount and motion at sample i of a ramp: for delay times, which must glide rather than jump.
    float amountAt (int i) const noexcept { return a0 + (a - a0) * rampFraction (i); }
    float motionAt (int i) const noexcept { return m0 + (m - m0) * rampFraction (i); }
    float rampFraction (int i) const noexcept { return static_cast<float> (i + 1) / static_cast<float> (std::max (1, n)); }

    // A noise draw in 0..1 from channel c's generator.
    float noise (int c) noexcept { return labNextNoiseUnit (runtime.noiseState[c]); }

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

// How far a fast envelope of e rises above a slow one. Both attack with kA, but the slow one no faster than the
// fast one releases: with one shared attack the fast envelope could never rise above the slow one.
inline float labTransient (float e, float kA, float kFastR, float kSlowR, float& fastState, float& slowState) noexcept
{
    const auto fast = followEnvelope (e, kA, kFastR, fastState);
    const auto slow = followEnvelope (e, std::max (kA, kFastR), kSlowR, slowState);
    return std::max (0.0f, fast - slow);
}

// x in 0 .. 2 folded into 0 .. 1, exactly as fmod (x, 1) would.
inline float labWrapUnit (float x) noexcept { return x >= 1.0f ? x - 1.0f : x; }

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
LabEffectTable labEffectsDelaySpace() noexcept;
LabEffectTable labEffectsPitchGrain() noexcept;
LabEffectTable labEffectsSliceMotion() noexcept;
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
// The stage after a speaker's convolution: band limits, soft clip and stereo fold over the block, in place; sets the
// block's activity and movement.
void applyLabSpeakerStage (LabEffectBlock& b, const LabSpeakerConstants& constants) noexcept;

// The character seed of every spectral filter, the same for every slot and block.
constexpr uint32_t labSpectralSeed = 0x5EC7F11Bu;
// The spectral filter's parameters for a slot on target at effective amount A and motion M.
LabSpectralFilter::Parameters labSpectralFilterParameters (LabTarget target, float A, float M) noexcept;

// The processing function of an effect; null for an effect that has none yet.
LabEffectFunction findLabEffect (LabEffectType effect) noexcept;

} // namespace tolvane
