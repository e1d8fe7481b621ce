// Layer and tone effects: octave-down sub, crossover saturation, envelope filter, body resonators, air exciter
// and an envelope-following sine tone.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    // Flip-flop octave divider: effectState c holds the previous low-band sample, 2 + c the divider sign.
    void subAnchor (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.24f * b.a + 1.02f);
        const auto kLow = b.coef (220.0f * b.m + 70.0f);
        const auto kSub = b.coef (120.0f * b.m + 56.0f);
        const auto kA = b.env ((1.0f - b.m) * 0.01f + 0.003f);
        const auto kR = b.env (0.12f * b.m + 0.05f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto& previous = rt.effectState[c];
            // The layout holds for two channels: at c = 2 the previous sample would land on slot
            // 2, the first channel's sign.
            auto& sign = rt.effectState[2 + c];
            // Zero marks a state not yet used. Negating zero gives zero, so without this start
            // value the divider would stay silent.
            if (sign == 0.0f)
                sign = 1.0f;

            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto low = applyOnePoleLowPass (x[i], kLow, rt.envelopeState[c]);
                // Only upward crossings flip the sign, so the sign needs two input periods for one
                // full cycle: a 100 Hz low band gives a 50 Hz square. Testing the low band rather
                // than x[i] keeps higher partials from adding crossings.
                if (previous <= 0.0f && low > 0.0f)
                    sign = -sign;
                previous = low;
                const auto level = followEnvelope (std::abs (low), kA, kR, rt.auxState[c]);
                // The square takes the low band's envelope as its height, so the sub fades with
                // the input; the low-pass then rounds off its edges.
                const auto sub = applyOnePoleLowPass (sign * level, kSub, rt.filterStateB[c]);
                x[i] = clip (x[i] * (0.94f - 0.06f * b.a) + sub * (0.8f * b.a + 0.22f));
                sum += std::abs (sub);
            }
        }

        b.activity = labClamp01 (0.18f * b.a + 0.1f);
        // The square root lifts small averages: 0.01 becomes 0.1, which gives 0.22 before the
        // motion term.
        b.movement = labClamp01 (2.2f * std::sqrt (b.perProcessedSample (sum)) + 0.08f * b.m);
    }

    // Splits each sample into an upper band and the rest, saturates the two separately, then sums
    // them through a last clip, so that the drive on one does not intermodulate with the other
    // before that clip.
    void crosslash (LabEffectBlock& b)
    {
        const LabSoftClip innerClip (0.4f * b.m + 1.1f);
        const LabSoftClip outputClip (0.34f * b.a + 1.04f);
        const auto kHp = b.coef (3600.0f * b.m + 1400.0f);
        // The low-pass corner stays above the high-pass one: 4600 against 1400 at m = 0, 7800
        // against 5000 at m = 1.
        const auto kLp = b.coef (3200.0f * b.m + 4600.0f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                // envelopeState serves here as the low-pass filter's memory, not as an envelope.
                const auto air = applyOnePoleLowPass (applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]), kLp, rt.envelopeState[c]);
                // The rest is found by subtraction, so it also holds what lies above the band. It
                // needs the input sample, hence its place before the write to x[i].
                const auto body = labTanh ((x[i] - air) * (3.4f * b.a + 1.3f));
                const auto s = innerClip (air * (2.0f * b.m + 2.8f * b.a + 1.2f));
                x[i] = outputClip (body * (0.08f * b.a + 0.82f) + s * (0.82f * b.m + 0.18f));
                sum += std::abs (s);
            }
        }

        b.activity = labClamp01 (0.06f * b.m + 0.2f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.1f * b.m);
    }

    // A band-pass whose centre follows the input's own level: louder input opens it upwards, and
    // the driven band is mixed over the reduced dry signal.
    void quackCoil (LabEffectBlock& b)
    {
        const LabSoftClip innerClip (0.3f * b.m + 1.05f);
        const LabSoftClip outputClip (0.24f * b.a + 1.04f);
        const auto kA = b.env ((1.0f - b.a) * 0.004f + 0.001f);
        const auto kR = b.env (0.12f * b.m + 0.03f);
        const auto peakGain = 4.0f * b.m + 1.2f;
        // Motion narrows the band while peakGain raises it: 680 to either side with gain 1.2 at m
        // = 0, 160 with gain 5.2 at m = 1.
        const auto width = (1.0f - b.m) * 520.0f + 160.0f;
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto level = followEnvelope (std::abs (x[i]), kA, kR, rt.envelopeState[c]);
                // Silence rests at 260; a level of 0.5 at a = 1 gives 0.5 x 5100 + 260 = 2810.
                const auto centre = level * (4200.0f * b.a + 900.0f) + 260.0f;
                // The corners move with the level, so both coefficients are worked out for each
                // sample. The floor of 80 matters at low levels: at rest with m = 0 the lower
                // corner would be 260 - 680 = -420.
                const auto band = applyOnePoleLowPass (applyOnePoleHighPass (x[i], b.coef (std::max (80.0f, centre - width)), rt.filterStateA[c]),
                                                       b.coef (centre + width), rt.filterStateB[c]);
                const auto q = innerClip (band * peakGain);
                x[i] = outputClip (x[i] * (0.72f - 0.18f * b.a) + q * (0.94f * b.a + 0.28f));
                sum += std::abs (q);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.18f * b.a + 0.1f);
        b.movement = labClamp01 (2.1f * b.perProcessedSample (sum) + 0.1f * b.m);
    }

    // Two coupled comb resonators per channel. Both combs peak at DC, where the loop gain is
    // ring (1 + 0.72 x 0.82); it is held below 0.96 so the body rings out instead of growing without bound.
    void bodySmith (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.28f * b.a + 1.04f);
        const auto f = labJmap (b.a, 320.0f, 120.0f);
        const auto ring = 0.6f * b.m + 0.32f;
        const auto loopGain = ring * (1.0f + 0.72f * 0.82f);
        // At m = 1 ring is 0.92 and the loop gain 1.463, so feedback drops to about 0.604. At m =
        // 0 the loop gain is 0.509 and ring passes unchanged.
        const auto feedback = loopGain > 0.96f ? ring * 0.96f / loopGain : ring;
        const auto kLp = b.coef ((1.0f - b.m) * 2800.0f + 900.0f);
        // The limits win over the tuning: at a sample rate of 192000 and f = 120 the 1600 samples
        // wanted become 1024, which raises the pitch.
        const auto delayA = juce::jlimit (8.0f, 1024.0f, b.sr / f);
        const auto delayB = juce::jlimit (16.0f, 4096.0f, b.sr / (1.62f * f));
        auto& rt = b.runtime;
        // One pair of delay lines per channel; the arrays have two entries, so c must stay below
        // 2.
        decltype (rt.shortDelayA)* combsA[] { &rt.shortDelayA, &rt.shortDelayB };
        decltype (rt.longDelayA)* combsB[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                // Both combs are read before either is written, so each pass uses only earlier
                // output. The coupling comes from feeding the one filtered sum back into both.
                const auto ra = combsA[c]->popSample (delayA);
                const auto rb = combsB[c]->popSample (delayB);
                const auto body = applyOnePoleLowPass (0.72f * rb * feedback + x[i] * (0.18f * b.a + 0.3f) + ra * feedback,
                                                       kLp, rt.filterStateB[c]);
                combsA[c]->pushSample (body);
                combsB[c]->pushSample (0.82f * body);
                const auto mix = 0.88f * ra + 0.62f * rb;
                x[i] = clip (x[i] * (0.78f - 0.08f * b.a) + mix * (0.92f * b.a + 0.2f));
                sum += std::abs (mix);
            }
        }

        b.activity = labClamp01 (0.14f * b.a + 0.1f);
        b.movement = labClamp01 (2.1f * b.perProcessedSample (sum) + 0.08f * b.m);
    }

    void airBoost (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.18f * b.a + 1.04f);
        const auto kHp = b.coef ((1.0f - b.m) * 2200.0f + 1800.0f);
        const auto kSmooth = b.coef (5200.0f * b.m + 3600.0f);
        const auto kA = b.env (0.0008f);
        const auto kR = b.env (0.12f * b.m + 0.04f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto air = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                const auto level = followEnvelope (std::abs (air), kA, kR, rt.envelopeState[c]);
                const auto rect = applyOnePoleLowPass (std::abs (air), kSmooth, rt.filterStateB[c]);
                // The exponent below 1 lifts quiet air: 0.1 becomes about 0.28.
                const auto drive = std::pow (labClamp01 (level * (0.8f * b.m + 1.2f)), 0.55f);
                const auto lift = air * (1.1f * b.a + 0.2f) + rect * (0.6f * b.m + 0.1f);
                // The 0.08 keeps a little lift when drive is zero.
                const auto out = clip (lift * (drive * (0.36f * b.a + 0.18f) + 0.08f) + x[i]);
                // Measures the whole change to the sample, the clip's share included, so it must
                // come before x[i] is overwritten.
                sum += std::abs (out - x[i]);
                x[i] = out;
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.1f * b.a + 0.08f);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.1f * b.m);
    }

    void sineLayer (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.18f * b.a + 1.03f);
        const auto f = labSineLayerFrequency (b.target, b.m);
        const auto kA = b.env ((1.0f - b.a) * 0.004f + 0.001f);
        const auto kR = b.env (0.12f * b.a + 0.04f);
        const auto follow = 1.8f * b.a + 0.8f;
        const auto curve = (1.0f - b.a) * 0.3f + 0.6f;
        const auto toneGain = 0.72f * b.a + 0.12f;
        auto& rt = b.runtime;
        auto phase = rt.phase;
        float sum = 0.0f;

        // Samples form the outer loop because the channels share one phase, which must advance
        // once per sample and not once per channel.
        for (int i = 0; i < b.n; ++i)
        {
            b.advance (phase, f);
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                // At a = 1 a level of 0.25 becomes 0.65 after follow and about 0.77 after the
                // curve; at a = 0 it becomes 0.2, then about 0.23.
                const auto level = std::pow (labClamp01 (followEnvelope (std::abs (x), kA, kR, rt.envelopeState[c]) * follow), curve);
                // The second channel runs 0.06 radians ahead, about 3.4 degrees, a slight
                // difference between the sides.
                const auto s = std::sin (phase + 0.06f * static_cast<float> (c)) * level * toneGain;
                x = clip (x * (0.9f - 0.08f * b.a) + s);
                sum += std::abs (s);
            }
        }

        // Stored so that the next block carries on from this phase; a restart would click at block
        // edges.
        rt.phase = phase;
        b.activity = labClamp01 (0.06f * b.m + 0.12f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.1f * b.a);
    }
}

float labSineLayerFrequency (LabTarget target, float motion) noexcept
{
    // One row per target, in labTargetIndex order. A target added without a row would still
    // compile, with both ends of its range zero.
    static constexpr float ranges[numLabTargets][2] { { 54.0f, 96.0f }, { 42.0f, 120.0f }, { 90.0f, 260.0f },
                                                      { 78.0f, 220.0f }, { 72.0f, 160.0f } };
    const auto& range = ranges[labTargetIndex (target)];
    return labJmap (motion, range[0], range[1]);
}

LabEffectTable labEffectsLayerTone() noexcept
{
    // Static, so that the entries outlive the call that hands them out.
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::SubAnchor, subAnchor },
        { LabEffectType::Crosslash, crosslash },
        { LabEffectType::QuackCoil, quackCoil },
        { LabEffectType::BodySmith, bodySmith },
        { LabEffectType::AirBoost, airBoost },
        { LabEffectType::SineLayer, sineLayer },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
