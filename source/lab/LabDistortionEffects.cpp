// Distortion effects: tanh stage, diode clip, wavefolder, sample-and-hold bit reduction and ring modulation.
#include "lab/LabEffects.h"

namespace tolvane
{

// Mirrors the sample at plus or minus t until it lies between them. With t = 0.5, 1.8 becomes
// -0.8, then -0.2, and returns -0.4. A fold takes at most 2t off the magnitude, so six of them
// bring in inputs up to 13t; a larger one keeps a remainder outside.
float labWavefoldSample (float x, float threshold) noexcept
{
    const auto t = juce::jlimit (0.18f, 0.94f, threshold);
    for (int fold = 0; fold < 6; ++fold)
    {
        if (x > t)
            x = 2.0f * t - x;
        else if (x < -t)
            x = -2.0f * t - x;
        else
            break;
    }
    // Dividing by t brings the folded peak back to 1. The floor of 0.42 limits this boost to about
    // 2.4, so lower thresholds come out quieter.
    return x / std::max (0.42f, t);
}

float labQuantizeToBits (float x, int bits) noexcept
{
    // The levels count the steps on one side of zero, so zero itself is kept exactly. Four bits
    // give 15 levels: 0.5 becomes 7.5, rounds to 8 and returns about 0.533.
    const auto levels = static_cast<float> ((1 << juce::jlimit (3, 14, bits)) - 1);
    return std::round (juce::jlimit (-1.0f, 1.0f, x) * levels) / levels;
}

namespace
{
    // Shaper, tone low-pass, fixed low cut and output stage, channel by channel; returns the summed |out - in|.
    template <typename Shaper, typename Output>
    float shapeChannels (LabEffectBlock& b, float kTone, float kDc, Shaper shaper, Output output)
    {
        auto& rt = b.runtime;
        float diff = 0.0f;
        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                // The low-pass softens the harmonics made by the shaper, and the high-pass then
                // removes the constant offset that an asymmetric shaper leaves. The difference
                // must be summed before x[i] is overwritten.
                auto y = applyOnePoleLowPass (shaper (x[i]), kTone, rt.filterStateB[c]);
                y = output (applyOnePoleHighPass (y, kDc, rt.filterStateA[c]));
                diff += std::abs (y - x[i]);
                x[i] = y;
            }
        }
        return diff;
    }

    void valveStarve (LabEffectBlock& b)
    {
        const auto drive = 4.8f * b.a + 1.4f;
        const auto bias = 0.14f * b.m + 0.03f;
        // The bias makes the curve asymmetric but also lifts silence to tanh(bias * drive).
        // Subtracting 0.84 of that leaves 0.16 of it, about 0.058 for a and m of 0.5, and the low
        // cut at 28 takes out the remainder.
        const auto rest = 0.84f * labTanh (bias * drive);
        const auto gain = 0.14f * b.a + 0.78f;
        const auto diff = shapeChannels (b, b.coef ((1.0f - b.m) * 4200.0f + 1800.0f), b.coef (28.0f),
                                         [&] (float x) { return labTanh ((x + bias) * drive) - rest; },
                                         [&] (float y) { return y * gain; });
        b.activity = labClamp01 (0.18f * b.a + 0.1f);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (diff) + 0.08f * b.m);
    }

    void diodeRaze (LabEffectBlock& b)
    {
        const auto drive = 6.8f * b.a + 1.8f;
        const auto bias = 0.08f * b.m + 0.02f;
        const auto gain = 0.1f * b.a + 0.72f;
        const auto m = b.m;
        const auto diff = shapeChannels (b, b.coef ((1.0f - b.m) * 4200.0f + 2600.0f), b.coef (34.0f),
                                         [&] (float x)
                                         {
                                             // The positive side is cut off at 0.48 and the
                                             // negative at -0.92, so the two half waves differ.
                                             // The cubic term then rounds these limits to about
                                             // 0.46 and -0.80.
                                             auto c = juce::jlimit (-0.92f, 0.48f, x * drive + bias);
                                             c -= 0.16f * c * c * c;
                                             return c - 0.08f * m * std::sin (juce::MathConstants<float>::halfPi * c);
                                         },
                                         [&] (float y) { return y * gain; });
        b.activity = labClamp01 (0.22f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (diff) + 0.1f * b.m);
    }

    void foldSear (LabEffectBlock& b)
    {
        // More gain and a lower threshold both add folds. With a = 0.5 and m = 0, an input of 0.5
        // is raised to 2.35 and takes two folds to reach -0.77.
        const auto gain = 6.2f * b.a + 1.6f;
        const auto threshold = 0.78f - 0.3f * b.m;
        const LabSoftClip clip (0.38f * b.a + 1.04f);
        const auto outGain = 0.08f * b.a + 0.72f;
        const auto diff = shapeChannels (b, b.coef ((1.0f - b.m) * 3600.0f + 2400.0f), b.coef (32.0f),
                                         [&] (float x) { return labWavefoldSample (x * gain, threshold); },
                                         [&] (float y) { return clip (y) * outGain; });
        b.activity = labClamp01 (0.06f * b.m + 0.2f * b.a + 0.12f);
        b.movement = labClamp01 (2.2f * b.perProcessedSample (diff) + 0.1f * b.m);
    }

    // Sample-and-hold with bit reduction: the phase is the hold countdown, effectState 0 and 1 the held samples.
    void bitRift (LabEffectBlock& b)
    {
        const auto hold = std::max (1, juce::roundToInt (labJmap (b.m, 1.0f, 18.0f)));
        const auto bits = labBitRiftBits (b.a);
        const auto kTone = b.coef ((1.0f - b.m) * 3200.0f + 1200.0f);
        const auto kDc = b.coef (42.0f);
        const LabSoftClip clip (0.24f * b.a + 1.04f);
        const auto outGain = 0.06f * b.m + 0.84f;
        auto& rt = b.runtime;
        float diff = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            // A hold of 3 counts 3, 2, 1 and takes a new sample on the fourth frame. The countdown
            // carries over from block to block, and a changed hold takes effect at the next
            // capture.
            if (rt.phase <= 0.0f)
            {
                rt.effectState[0] = b.channel (0)[i];
                rt.effectState[1] = b.channels == 2 ? b.channel (1)[i] : rt.effectState[0];
                rt.phase = static_cast<float> (hold);
            }
            rt.phase -= 1.0f;

            for (int c = 0; c < b.channels; ++c)
            {
                const auto held = rt.effectState[c];
                auto y = labQuantizeToBits (held, bits);
                y = applyOnePoleHighPass (applyOnePoleLowPass (y, kTone, rt.filterStateB[c]), kDc, rt.filterStateA[c]);
                y = clip (y) * outGain;
                // Compared with the held sample, not the live input, so the holding itself does
                // not count as movement.
                diff += std::abs (y - held);
                b.channel (c)[i] = y;
            }
        }

        b.activity = labClamp01 (0.14f * b.a + 0.22f * b.m + 0.12f);
        b.movement = labClamp01 (2.6f * b.perProcessedSample (diff));
    }

    void shiftBurn (LabEffectBlock& b)
    {
        // Squaring a gives finer control at the low end: a = 0.5 yields 471, or 126 for the full
        // kit.
        const auto frequency = labJmap (b.a * b.a, 28.0f, b.target == LabTarget::FullKit ? 420.0f : 1800.0f);
        const auto side = 0.86f * b.m + 0.24f;
        const auto kHp = b.coef (2600.0f * b.m + 140.0f);
        const auto kLp = b.coef ((1.0f - b.m) * 4800.0f + 3200.0f);
        const auto dryBlend = (1.0f - b.m) * 0.12f + 0.1f;
        const LabSoftClip clip (0.44f * b.m + 1.08f);
        const auto outGain = 0.06f * b.a + 0.82f;
        auto& rt = b.runtime;
        auto phase = rt.phase;
        float diff = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto c1 = std::sin (phase);
            const auto c2 = std::sin (phase * (0.06f * b.m + 1.0f) + 1.3f);
            b.advance (phase, frequency);

            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                // Multiplying by a sine replaces an input frequency with its sum and difference
                // with the carrier. The second carrier runs up to 6 percent higher and is weighted
                // by 0.38 * side. The dry part joins after both filters and so keeps its full
                // band.
                auto y = applyOnePoleHighPass (0.38f * x * c2 * side + x * c1, kHp, rt.filterStateA[c]);
                y = applyOnePoleLowPass (y, kLp, rt.filterStateB[c]) + x * dryBlend;
                y = clip (y);
                diff += std::abs (y - x);
                x = y * outGain;
            }
        }

        // The loop works on a local copy of the phase, which must be stored back for the next
        // block to continue without a click.
        rt.phase = phase;
        b.activity = labClamp01 (0.08f * b.m + 0.18f * b.a + 0.1f);
        b.movement = labClamp01 (2.1f * b.perProcessedSample (diff) + 0.1f * b.m);
    }
}

int labBitRiftBits (float amount) noexcept
{
    // Amounts of 0, 0.5 and 1 give 12, 8 and 5 bits; the floor of 4 is met by amounts above 1
    // alone.
    return juce::jlimit (4, 12, 12 - juce::roundToInt (7.0f * amount));
}

LabEffectTable labEffectsDistortion() noexcept
{
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::ValveStarve, valveStarve },
        { LabEffectType::DiodeRaze, diodeRaze },
        { LabEffectType::FoldSear, foldSear },
        { LabEffectType::BitRift, bitRift },
        { LabEffectType::ShiftBurn, shiftBurn },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
