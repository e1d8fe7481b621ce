// Dynamics and transient effects: transient shapers, compressors and the tempo-synced ducker.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    // Fast and slow envelopes of a channel; their positive difference is the transient.
    struct TransientDetector
    {
        // Callers fill these by position, so the order fast attack, fast release, slow attack,
        // slow release must be kept.
        float fastAttack, fastRelease, slowAttack, slowRelease;

        // Returns fast - slow (unclamped); slow is written to slowOut.
        float difference (float e, LabSlotRuntime& rt, int c, float& slowOut) const noexcept
        {
            // Both followers track the same input. Where the fast one has the shorter attack it
            // leads at an onset and the difference is positive; in the decay it drops first and
            // the difference turns negative. A call advances both, so it may run once per channel
            // and sample, and the effect must leave envelopeState and auxState to it.
            const auto fast = followEnvelope (e, fastAttack, fastRelease, rt.envelopeState[c]);
            slowOut = followEnvelope (e, slowAttack, slowRelease, rt.auxState[c]);
            return fast - slowOut;
        }

        float transient (float e, LabSlotRuntime& rt, int c) const noexcept
        {
            float slow = 0.0f;
            return std::max (0.0f, difference (e, rt, c, slow));
        }
    };

    // One linked detector over the channels and a smoothed gain; the gain 0 left by a reset counts as unity.
    struct GainComputer
    {
        // The threshold is in dB and the k values are filter and smoothing coefficients. They are
        // filled by position, so their order matters to the callers.
        float kSc, kDetA, kDetR, kGainA, kGainR, threshold, ratio;

        // Gain for sample i; gr receives the gain reduction in dB.
        float gain (LabEffectBlock& b, int i, float& gr) const noexcept
        {
            // The detector reads sample i of the channels directly, so the caller must ask for the
            // gain before it overwrites that sample. It uses filterStateA of the channels in play
            // and the first entries of envelopeState and auxState, which the calling effect must
            // not use for anything else.
            auto& rt = b.runtime;
            float d = 0.0f;
            for (int c = 0; c < b.channels; ++c)
                d += std::abs (applyOnePoleHighPass (b.channel (c)[i], kSc, rt.filterStateA[c]));
            d /= static_cast<float> (std::max (1, b.channels));

            const auto level = followEnvelope (d, kDetA, kDetR, rt.envelopeState[0]);
            // The small addend keeps the logarithm finite in silence, where it gives -100 dB.
            gr = labCompressorGainReductionDb (20.0f * std::log10 (level + 0.00001f), threshold, ratio);
            const auto targetGain = std::pow (10.0f, -gr / 20.0f);
            // Starting from the 0 itself would fade the sound in after a reset.
            auto g = rt.auxState[0] > 0.0f ? rt.auxState[0] : 1.0f;
            // The coefficient is the share of the old distance that remains: from a gain of 1
            // towards 0.5, a coefficient of 0.9 gives 0.95. A falling gain means more compression
            // and uses the attack, a rising one the release.
            g = targetGain + (g > targetGain ? kGainA : kGainR) * (g - targetGain);
            rt.auxState[0] = g;
            return g;
        }
    };

    void thumpForge (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.48f * b.a + 1.06f);
        const TransientDetector detector { b.env ((1.0f - b.m) * 0.0022f + 0.0012f), b.env (0.05f * b.m + 0.018f),
                                           b.env (0.018f * b.m + 0.01f), b.env (0.16f * b.m + 0.08f) };
        const auto kHp = b.coef (460.0f * b.m + 90.0f);
        const auto kLp = b.coef (4200.0f * b.m + 1600.0f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                float slow = 0.0f;
                // The slow envelope is needed below as well, so this calls difference and clamps
                // the result itself.
                const auto tr = std::max (0.0f, detector.difference (std::abs (x[i]), rt, c, slow));
                const auto h = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                const auto l = applyOnePoleLowPass (x[i], kLp, rt.filterStateB[c]);
                // A loud slow envelope turns the body down and so makes the attack stand out. At a
                // = 1 an envelope of 0.5 gives 0.79, and the floor of 0.58 is reached at an
                // envelope of 1.
                const auto sustain = juce::jlimit (0.58f, 1.0f, 1.0f - slow * (0.32f * b.a + 0.1f));
                const auto y = l * (0.22f * b.a + 0.08f) + x[i] * sustain + h * tr * (7.0f * b.a + 5.2f);
                x[i] = clip (y) * (0.08f * b.a + 0.84f);
                sum += tr;
            }
        }

        // Widening needs both channels finished, so it runs as a second pass. The side part alone
        // is scaled, by 0.92 to 1.72, so left plus right is unchanged: 0.6 and 0.2 at the widest
        // become 0.744 and 0.056, which still add up to 0.8.
        if (b.channels > 1)
        {
            const auto width = 0.8f * b.m + 0.92f;
            auto* left = b.channel (0);
            auto* right = b.channel (1);
            for (int i = 0; i < b.n; ++i)
            {
                const auto mid = 0.5f * (left[i] + right[i]);
                const auto side = 0.5f * (left[i] - right[i]) * width;
                left[i] = mid + side;
                right[i] = mid - side;
            }
        }

        // The square root makes small transients visible: a mean of 0.01 already gives 0.34.
        b.activity = labClamp01 (3.4f * std::sqrt (b.perProcessedSample (sum)) + 0.14f * b.a);
        b.movement = labClamp01 (0.12f * b.a + 0.24f * b.m + 0.1f);
    }

    void glueLatch (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.16f * b.a + 1.02f);
        // Here a lowers the threshold from -20 to -30 dB and raises the ratio from 1.8 to 4.8. At
        // a = 0.5 a level of -10 dB lies 15 dB over the threshold of -25, and the ratio of 3.3
        // takes off about 10.5 dB.
        const GainComputer computer { b.coef (180.0f * b.m + 90.0f), b.env ((1.0f - b.m) * 0.012f + 0.004f),
                                      b.env (0.18f * b.m + 0.08f), b.env ((1.0f - b.m) * 0.008f + 0.003f),
                                      b.env (0.16f * b.m + 0.04f), -10.0f * b.a - 20.0f, 3.0f * b.a + 1.8f };
        // The makeup depends on a alone, not on the reduction, so passages below the threshold are
        // raised by the full 1.2 to 5.4 dB.
        const auto makeup = std::pow (10.0f, (4.2f * b.a + 1.2f) / 20.0f);
        float grSum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            float gr = 0.0f;
            // One gain serves both channels, which keeps the stereo balance while the level is
            // pulled down.
            const auto g = computer.gain (b, i, gr);
            grSum += gr;
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                x = clip (x * g * makeup) * (0.04f * b.m + 0.84f);
            }
        }

        b.activity = labClamp01 (0.06f * b.m + 0.14f * b.a + 0.1f);
        b.movement = labClamp01 (0.08f * b.perSampleFrame (grSum) + 0.1f * b.a);
    }

    void smackPress (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.54f * b.a + 1.1f);
        // Compared with Glue Latch the threshold is lower, -28 to -40 dB, the ratio higher, 4 to
        // 12, and the time arguments are shorter, so more of the signal is caught and the gain
        // moves faster.
        const GainComputer computer { b.coef (260.0f * b.m + 140.0f), b.env ((1.0f - b.m) * 0.003f + 0.001f),
                                      b.env (0.09f * b.m + 0.036f), b.env ((1.0f - b.m) * 0.0022f + 0.0008f),
                                      b.env (0.08f * b.m + 0.028f), -12.0f * b.a - 28.0f, 8.0f * b.a + 4.0f };
        const auto kCrack = b.coef (2200.0f * b.m + 680.0f);
        const auto makeup = std::pow (10.0f, (6.0f * b.a + 3.0f) / 20.0f);
        auto& rt = b.runtime;
        float grSum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            float gr = 0.0f;
            const auto g = computer.gain (b, i, gr);
            grSum += gr;
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto v = x * g * makeup;
                // The computer already uses filterStateA for its detector, so this high-pass must
                // keep its memory in filterStateB.
                const auto crack = applyOnePoleHighPass (v, kCrack, rt.filterStateB[c]);
                x = 0.86f * clip (v * (0.06f * b.a + 0.74f) + crack * (0.26f * b.m + 0.1f));
            }
        }

        b.activity = labClamp01 (0.1f * b.perSampleFrame (grSum) + 0.16f * b.a);
        b.movement = labClamp01 (0.18f * b.m + 0.12f);
    }

    void edgeSplit (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.34f * b.a + 1.04f);
        const TransientDetector detector { b.env ((1.0f - b.a) * 0.0016f + 0.0008f), b.env (0.03f * b.a + 0.012f),
                                           b.env (0.022f * b.m + 0.01f), b.env (0.18f * b.m + 0.08f) };
        const auto kHp = b.coef (3200.0f * b.a + 900.0f);
        const auto kLp = b.coef (1800.0f * b.m + 620.0f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto tr = detector.transient (std::abs (x[i]), rt, c);
                const auto h = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                const auto l = applyOnePoleLowPass (x[i], kLp, rt.filterStateB[c]);
                // When no transient is present the last term vanishes and just the input with some
                // low end remains. The high band then comes in with the attack: at a = 1 a
                // transient of 0.1 weights it by 1.1.
                const auto y = l * (0.46f * b.m + 0.04f) + x[i] * (0.18f * b.m + 0.76f) + h * tr * (7.0f * b.a + 4.0f);
                x[i] = clip (y) * (0.06f * b.m + 0.84f);
                sum += tr;
            }
        }

        b.activity = labClamp01 (3.0f * std::sqrt (b.perProcessedSample (sum)) + 0.12f * b.a);
        b.movement = labClamp01 (0.2f * b.m + 0.1f);
    }

    // A free-running one-beat ducking cycle kept as a phase 0..1.
    void pumpFiction (LabEffectBlock& b)
    {
        const LabSoftClip clip (1.08f);
        const auto beatSamples = b.sr * b.beatSeconds;
        // With sr at 48000 and a beat of 0.5 s a cycle lasts 24000 samples. The floor of 32 keeps
        // the step below 1, so one subtraction is enough to wrap the phase.
        const auto step = 1.0f / std::max (32.0f, beatSamples);
        const auto depth = 0.76f * b.a + 0.16f;
        const auto curve = 3.4f * b.m + 0.55f;
        auto& phase = b.runtime.phase;
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            phase += step;
            if (phase >= 1.0f)
                phase -= 1.0f;

            // The gain starts a cycle at 1 - depth and climbs back towards 1, and the curve
            // decides how soon. With a depth of 0.92, halfway through the beat it has reached
            // about 0.71 at m = 0 but just 0.14 at m = 1.
            const auto g = 1.0f - depth * (1.0f - std::pow (phase, curve));
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto y = clip (x * g * (0.04f * b.a + 0.96f));
                // The difference has to be taken before x, a reference into the block, receives y.
                sum += std::abs (x - y);
                x = y;
            }
        }

        b.activity = labClamp01 (0.06f * b.m + 0.16f * b.a + 0.12f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.1f * b.a);
    }

    void transientSoft (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.08f * b.a + 1.02f);
        const auto kLp = b.coef (2200.0f * b.m + 420.0f);
        const auto fastAttack = b.env (0.0004f);
        const TransientDetector detector { fastAttack, b.env ((1.0f - b.m) * 0.04f + 0.012f),
                                           fastAttack, b.env ((1.0f - b.m) * 0.18f + 0.09f) };
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                float slow = 0.0f;
                const auto t = labClamp01 (detector.difference (std::abs (x[i]), rt, c, slow) * (4.0f * b.a + 2.0f));
                const auto l = applyOnePoleLowPass (x[i], kLp, rt.filterStateB[c]);
                const auto y = x[i] * (1.0f - t * (0.24f * b.a + 0.46f)) + l * t * (0.34f * b.a + 0.52f);
                const auto out = clip (y);
                sum += std::abs (x[i] - out);
                x[i] = out;
            }
        }

        b.activity = labClamp01 (0.12f * b.a + 0.08f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.08f * b.m);
    }

    void topBite (LabEffectBlock& b)
    {
        const LabSoftClip innerClip (0.22f * b.a + 1.04f);
        const LabSoftClip outputClip (0.2f * b.a + 1.04f);
        // The two cutoffs move apart as m rises: from 4800 and 4600, where they nearly meet and
        // leave a thin band, to 2200 and 9600.
        const auto kHp = b.coef ((1.0f - b.m) * 2600.0f + 2200.0f);
        const auto kLp = b.coef (5000.0f * b.m + 4600.0f);
        const auto fastAttack = b.env (0.0004f);
        const TransientDetector detector { fastAttack, b.env (0.016f * b.m + 0.01f),
                                           fastAttack, b.env ((1.0f - b.m) * 0.12f + 0.06f) };
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto band = applyOnePoleLowPass (applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]), kLp, rt.filterStateB[c]);
                const auto tr = detector.transient (std::abs (band), rt, c);
                const auto bite = innerClip (band * (2.4f * b.a + 0.4f) + std::abs (band) * tr * (0.8f * b.m + 0.1f));
                // The clipped band is laid over the input rather than replacing it. As a goes from
                // 0 to 1 its share grows from 0.16 to 0.76 while the input falls from 0.88 to
                // 0.82, which leaves the outer clip some room.
                x[i] = outputClip (x[i] * (0.88f - 0.06f * b.a) + bite * (0.6f * b.a + 0.16f));
                sum += std::abs (bite);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.16f * b.a + 0.1f);
        b.movement = labClamp01 (2.1f * b.perProcessedSample (sum) + 0.1f * b.m);
    }
}

LabEffectTable labEffectsDynamics() noexcept
{
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::ThumpForge, thumpForge },
        { LabEffectType::GlueLatch, glueLatch },
        { LabEffectType::SmackPress, smackPress },
        { LabEffectType::EdgeSplit, edgeSplit },
        { LabEffectType::PumpFiction, pumpFiction },
        { LabEffectType::TransientSoft, transientSoft },
        { LabEffectType::TopBite, topBite },
    };
    return { entries, std::size (entries) };
}

// Gain reduction in dB of the bus compressors for a detector level in dB.
float labCompressorGainReductionDb (float levelDb, float threshold, float ratio) noexcept
{
    // A level of -10 dB against a threshold of -30 and a ratio of 4 gives 20 * 0.75 = 15 dB.
    // Levels below the threshold and a ratio of 1 both give 0. The ratio must not be 0, and below
    // 1 the result would turn negative.
    return std::max (0.0f, std::max (-72.0f, levelDb) - threshold) * (1.0f - 1.0f / ratio);
}

} // namespace tolvane
