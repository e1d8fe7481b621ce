// Tilt (spectral lean around a moving crossover) and Noise (a filtered noise bed that follows the bus level).
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    // A state of 0 would stay 0 for good, so callers must start from a non-zero value. The result
    // is also the next state.
    uint32_t xorshift32 (uint32_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    void tilt (LabEffectBlock& b)
    {
        const auto lean = 2.0f * b.m - 1.0f;
        const auto depth = 0.18f + 0.94f * b.a;
        const auto kCross = b.coef (520.0f + 4680.0f * b.m);
        // With a and lean at 1 depth is 1.12, so gLow would be 0.13 and is held at 0.28, and gHigh
        // is held at 1.85. norm is then about 0.76 and evens out the level; the lower limits also
        // keep it finite.
        const auto gLow = juce::jlimit (0.28f, 1.85f, 1.0f - 0.78f * lean * depth);
        const auto gHigh = juce::jlimit (0.28f, 1.85f, 1.0f + 0.82f * lean * depth);
        const auto norm = 1.0f / std::sqrt (0.5f * (gLow * gLow + gHigh * gHigh));
        const LabSoftClip clip (1.18f + 0.36f * b.a);
        float energy = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                // hi is what the low-pass leaves, so lo + hi is the input; at m 0.5 both gains and
                // norm are 1 and only the clipper colours the sound.
                const auto lo = applyOnePoleLowPass (x[i], kCross, b.runtime.envelopeState[c]);
                const auto hi = x[i] - lo;
                x[i] = clip ((lo * gLow + hi * gHigh) * norm);
                energy += 0.5f * std::abs (hi - lo);
            }
        }

        b.activity = labClamp01 (0.06f + 0.2f * b.a + 0.16f * std::abs (lean));
        b.movement = labClamp01 (1.3f * std::sqrt (b.perProcessedSample (energy)) + 0.12f * std::abs (lean));
    }

    void noise (LabEffectBlock& b)
    {
        const auto rate = 0.03f + 0.22f * b.m;
        const auto noiseLevel = 0.04f + b.a * b.byTarget (0.28f, 0.24f, 0.34f);
        const auto hpBase = b.byTarget (280.0f, 220.0f, 160.0f);
        const auto lpBase = b.byTarget (8200.0f, 9200.0f, 10800.0f);
        const auto dryGain = 0.18f + 0.1f * b.a;
        const auto follow = 0.9f + 0.8f * b.a;
        const LabSoftClip clip (1.08f + 0.3f * b.a);
        auto& rt = b.runtime;
        float energy = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto lfo = 0.5f + 0.5f * std::sin (rt.phase);
            b.advance (rt.phase, rate);
            const auto kHp = b.coef (hpBase + 520.0f * b.m + 260.0f * lfo);
            const auto kLp = b.coef (lpBase + 2400.0f * b.m + 900.0f * lfo);

            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                // The top 24 bits run from 0 to 16777215, so the division gives 0 to 2 and the
                // result lies in -1 to 1.
                auto value = static_cast<float> (xorshift32 (rt.noiseState[c]) >> 8) / 8388607.5f - 1.0f;
                value = applyOnePoleHighPass (applyOnePoleLowPass (value, kLp, rt.filterStateB[c]), kHp, rt.filterStateA[c]);
                // In silence the level is still 0.16 to 0.34, so the bed does not fade out with
                // the input.
                const auto level = labClamp01 (0.16f + std::abs (x) * follow + 0.18f * lfo);
                x = clip (x * dryGain + value * noiseLevel * level);
                energy += std::abs (value) * level;
            }
        }

        b.activity = labClamp01 (0.1f + 0.2f * b.a + 0.1f * b.m);
        b.movement = labClamp01 (1.8f * std::sqrt (b.perProcessedSample (energy)) + 0.12f * b.m);
    }
}

float labNextNoiseUnit (uint32_t& state) noexcept
{
    // Both ends can occur: 1.0 comes back when the top 24 bits are all set, so a caller that turns
    // it into an index must allow for it.
    return static_cast<float> (xorshift32 (state) >> 8) / 16777215.0f;
}

LabEffectTable labEffectsTiltNoise() noexcept
{
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::Tilt, tilt },
        { LabEffectType::Noise, noise },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
