// The six speaker effects: the slot's convolution plays the bus through an embedded speaker response, then a
// band-limiting, saturating and stereo-folding stage with each speaker's own constants gives the character.
#include "lab/LabEffects.h"
#include "lab/LabFastMath.h"

#include <BinaryData.h>

namespace tolvane
{

// Two look-up tables supply what sets one speaker apart from another: its embedded response file
// and its tone constants. Per block, speaker() points the slot's convolution at the response when
// the effect has changed, convolves the buffer in place and hands the result to
// applyLabSpeakerStage. The stage turns the constants plus amount a and motion m into block
// values, then works through the block in short stretches. Filter states and LFO phase live in the
// slot's runtime, so they carry on from stretch to stretch and block to block, and the convolution
// must come first.
const LabImpulseResponseAsset* getLabImpulseResponseAsset (LabEffectType type) noexcept
{
    using E = LabEffectType;
    static const LabImpulseResponseAsset assets[] {
        { E::PhoneSpeaker, BinaryData::lab_phone_speaker_wav, static_cast<size_t> (BinaryData::lab_phone_speaker_wavSize), 4096 },
        { E::LaptopSpeakers, BinaryData::lab_laptop_speakers_wav, static_cast<size_t> (BinaryData::lab_laptop_speakers_wavSize), 8192 },
        { E::CassetteSpeaker, BinaryData::lab_cassette_speaker_wav, static_cast<size_t> (BinaryData::lab_cassette_speaker_wavSize), 8192 },
        { E::Gramophone, BinaryData::lab_gramophone_wav, static_cast<size_t> (BinaryData::lab_gramophone_wavSize), 12288 },
        { E::MonitorCone, BinaryData::lab_monitor_cone_wav, static_cast<size_t> (BinaryData::lab_monitor_cone_wavSize), 8192 },
        { E::TinySpeaker, BinaryData::lab_tiny_speaker_wav, static_cast<size_t> (BinaryData::lab_tiny_speaker_wavSize), 4096 },
    };

    for (const auto& asset : assets)
        if (asset.effect == type)
            return &asset;
    return nullptr;
}

// The pointer refers to a static table and stays valid; it is null for an effect that is not one
// of the six, so callers check before use.
const LabSpeakerConstants* getLabSpeakerConstants (LabEffectType type) noexcept
{
    using E = LabEffectType;
    static constexpr LabSpeakerConstants constants[] {
        { E::PhoneSpeaker, 280.0f, 220.0f, 3200.0f, 900.0f, 0.76f, 0.24f, 0.44f, 0.94f },
        { E::LaptopSpeakers, 110.0f, 110.0f, 7600.0f, 2200.0f, 0.24f, 0.84f, 0.26f, 0.98f },
        { E::CassetteSpeaker, 120.0f, 120.0f, 5400.0f, 1500.0f, 0.52f, 0.48f, 0.48f, 0.96f },
        { E::Gramophone, 180.0f, 90.0f, 4300.0f, 900.0f, 0.86f, 0.16f, 0.62f, 0.92f },
        { E::MonitorCone, 70.0f, 60.0f, 8800.0f, 1800.0f, 0.16f, 1.0f, 0.22f, 1.0f },
        { E::TinySpeaker, 420.0f, 180.0f, 3600.0f, 700.0f, 0.82f, 0.18f, 0.72f, 0.9f },
    };

    for (const auto& c : constants)
        if (c.effect == type)
            return &c;
    return nullptr;
}

// Everything here holds for a whole block. With a and m within 0 to 1 the limits on dryBlend and
// makeup are not reached: dryBlend runs from 0.32 to 0.56, and makeup from 1.02 to 1.18 before the
// output factor. They bite only on values outside that range.
LabSpeakerBlockValues labSpeakerBlockValues (const LabSpeakerConstants& k, float a, float m) noexcept
{
    LabSpeakerBlockValues v;
    v.highPassHz = 0.72f * k.hpBase + 0.62f * a * k.hpAmount;
    v.lowPassHz = k.lpBase; // at the LFO's phase, before the motion term
    v.fold = labClamp01 (k.monoFold + 0.08f * a);
    v.spread = juce::jlimit (0.0f, 1.12f, k.width + 0.3f * (1.0f - k.monoFold) * m);
    v.pre = 1.02f + k.drive * a;
    v.clipDrive = 1.06f + 0.62f * a;
    v.dryBlend = juce::jlimit (0.22f, 0.62f, 0.32f + 0.16f * a + 0.08f * m);
    v.makeup = juce::jlimit (0.92f, 1.26f, 1.02f + 0.16f * a) * k.output;
    return v;
}

namespace
{
    // Also the size of speakerStretch's stack arrays, so a caller must not pass a larger count.
    constexpr int stageStretch = 128; // samples worked per pass of the stage's loops

    // The stage's per-sample work for one stretch of up to stageStretch samples: the LFO's low-pass coefficient
    // per sample, then the filters (the only chain from sample to sample), then the clip and the mix.
    TOLVANE_LAB_WIDE_VECTORS void speakerStretch (LabSlotRuntime& rt, const LabSpeakerConstants& constants, const LabSpeakerBlockValues& v,
                                                  float m, float sr, float kHp, float clipDrive, float clipNormal, float phaseStep,
                                                  float* left, float* right, int count, float& sideSum) noexcept
    {
        float phases[stageStretch], kLp[stageStretch], band[2][stageStretch];
        for (int i = 0; i < count; ++i)
        {
            phases[i] = rt.phase;
            rt.phase += phaseStep;
            // One subtraction is enough to wrap, because a step is a tiny fraction of a turn.
            if (rt.phase >= juce::MathConstants<float>::twoPi)
                rt.phase -= juce::MathConstants<float>::twoPi;
        }
        // The upper limit is itself kept at 12 Hz or more, so it cannot fall below the lower limit
        // used in the loop.
        const auto maxHz = std::max (12.0f, 0.45f * sr);
        const auto toExponent = -static_cast<double> (juce::MathConstants<float>::twoPi) / static_cast<double> (sr);
        for (int i = 0; i < count; ++i)
        {
            const auto lfo = fastmath::sinFast (phases[i]);
            // The LFO moves the motion term between 0.78 and 1.2 times lpMotion, scaled by m. With
            // lpBase 5000, lpMotion 1000 and m 0.5 the cut-off sweeps from 5390 to 5600 Hz; with m
            // 0 it rests at lpBase.
            const auto hz = std::min (std::max (constants.lpBase + m * constants.lpMotion * (0.78f + 0.42f * (0.5f + 0.5f * lfo)), 12.0f), maxHz);
            const auto coefficient = 1.0f - fastmath::expToFloat (static_cast<double> (hz) * toExponent);
            kLp[i] = std::min (std::max (coefficient, 0.0001f), 1.0f);
        }

        const auto hp = std::min (std::max (kHp, 0.0001f), 1.0f);
        const auto gain = v.pre * clipDrive;
        const int channels = right != nullptr ? 2 : 1;
        for (int c = 0; c < channels; ++c)
        {
            const auto* x = c == 0 ? left : right;
            auto stateA = rt.filterStateA[static_cast<size_t> (c)], stateB = rt.filterStateB[static_cast<size_t> (c)];
            auto* out = band[c];
            for (int i = 0; i < count; ++i)
            {
                // stateA follows the lows, and subtracting it leaves the high-passed signal, which
                // stateB then low-passes. Both coefficients are held within 0.0001 to 1, so a
                // state moves towards its input without overshooting it.
                stateA += (x[i] - stateA) * hp;
                const auto high = x[i] - stateA;
                stateB += (high - stateB) * kLp[i];
                out[i] = stateB * gain;
            }
            rt.filterStateA[static_cast<size_t> (c)] = stateA;
            rt.filterStateB[static_cast<size_t> (c)] = stateB;
            // The clip has its own loop because it needs no earlier sample and can run on vectors,
            // unlike the filters above. The divisor brings a filtered sample of 1 / pre back to
            // about 1, since its gain makes it exactly clipDrive.
            for (int i = 0; i < count; ++i)
                out[i] = fastmath::tanhFast (out[i]) / clipNormal;
        }

        if (right == nullptr)
        {
            // The dry part is the signal as it entered the stage, which speaker() has already
            // convolved. Mono adds nothing to sideSum.
            for (int i = 0; i < count; ++i)
                left[i] = (band[0][i] + v.dryBlend * (left[i] - band[0][i])) * v.makeup;
            return;
        }

        const auto keep = 1.0f - v.fold;
        // The wet side is narrowed by both spread and keep, the dry side by this factor alone.
        // With spread 0.5 and fold 0.8 the wet side keeps 0.5 * 0.2 = 0.1 of its size and the dry
        // side 0.43. The floor of 0.12 leaves some width even when the fold is complete.
        const auto drySpread = std::max (0.12f, 0.86f * v.spread);
        // The phases can be overwritten here because kLp was already worked out from them.
        auto* sides = phases; // each sample's |side|, in place of its phase
        for (int i = 0; i < count; ++i)
        {
            const auto s0 = band[0][i], s1 = band[1][i], x0 = left[i], x1 = right[i];
            const auto side = 0.5f * (s0 - s1) * v.spread;
            const auto mid = 0.5f * (s0 + s1);
            const auto wetL = mid + side * keep;
            const auto wetR = mid - side * keep;
            const auto drySide = 0.5f * (x0 - x1) * drySpread;
            const auto dryMid = 0.5f * (x0 + x1);
            left[i] = (wetL + v.dryBlend * (dryMid + drySide - wetL)) * v.makeup;
            right[i] = (wetR + v.dryBlend * (dryMid - drySide - wetR)) * v.makeup;
            sides[i] = std::abs (side);
        }
        sideSum += fastmath::sumOf (sides, count);
    }
}

// The block is cut into stretches of at most 128 samples, so 300 samples run as 128, 128 and 44.
// sideSum gathers over all of them and feeds the movement reading.
void applyLabSpeakerStage (LabEffectBlock& b, const LabSpeakerConstants& constants) noexcept
{
    auto& rt = b.runtime;
    const auto v = labSpeakerBlockValues (constants, b.a, b.m);
    const auto kHp = b.coef (v.highPassHz);
    // The soft clip's divisor is taken once per block.
    const auto clipDrive = std::max (1.0f, v.clipDrive);
    // clipDrive is at least 1, which keeps this divisor at about 0.76 or more.
    const auto clipNormal = std::tanh (clipDrive);
    // The LFO runs at 0.02 Hz without motion and 0.26 Hz at m = 1.
    const auto phaseStep = juce::MathConstants<float>::twoPi * (0.02f + 0.24f * b.m) / b.sr;
    const bool stereo = b.channels >= 2;
    auto* left = b.channel (0);
    auto* right = stereo ? b.channel (1) : nullptr;
    float sideSum = 0.0f;

    for (int done = 0; done < b.n; done += stageStretch)
        speakerStretch (rt, constants, v, b.m, b.sr, kHp, clipDrive, clipNormal, phaseStep, left + done,
                        right != nullptr ? right + done : nullptr, std::min (stageStretch, b.n - done), sideSum);

    b.activity = labClamp01 (0.14f + 0.22f * b.a + 0.18f * b.m);
    b.movement = labClamp01 (2.1f * std::sqrt (b.perSampleFrame (sideSum)) + 0.26f * b.m);
}

namespace
{
    void speaker (LabEffectBlock& b, LabEffectType effect)
    {
        const auto* constants = getLabSpeakerConstants (effect);
        if (constants == nullptr)
            return;

        auto& rt = b.runtime;
        if (rt.loadedImpulseEffect != effect)
        {
            // The six responses were made ready with the slot: taking one into use is a pointer change.
            rt.convolution.setResponse (rt.speakerResponses != nullptr ? rt.speakerResponses->find (effect) : nullptr);
            // Recorded even when no response was found: the convolution then passes the signal
            // unchanged, the stage still runs, and the look-up is not repeated every block.
            rt.loadedImpulseEffect = effect;
            ++rt.impulseResponseLoads;
        }

        rt.convolution.process (b.buffer.getArrayOfWritePointers(), b.channels, b.n);
        applyLabSpeakerStage (b, *constants);
    }

    // Table entries take only the block, so the effect is fixed as a template argument.
    template <LabEffectType effect>
    void speakerEffect (LabEffectBlock& b) { speaker (b, effect); }
}

LabEffectTable labEffectsSpeakers() noexcept
{
    using E = LabEffectType;
    static constexpr LabEffectEntry entries[] {
        { E::PhoneSpeaker, speakerEffect<E::PhoneSpeaker> },
        { E::LaptopSpeakers, speakerEffect<E::LaptopSpeakers> },
        { E::CassetteSpeaker, speakerEffect<E::CassetteSpeaker> },
        { E::Gramophone, speakerEffect<E::Gramophone> },
        { E::MonitorCone, speakerEffect<E::MonitorCone> },
        { E::TinySpeaker, speakerEffect<E::TinySpeaker> },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
