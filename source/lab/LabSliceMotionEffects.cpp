// Slicing and motion effects: tape brakes, beat repeats, smears, attack echoes, stepped filters, rattles and swells.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Advances a 0..1 phase by d.
    void advanceUnit (float& phase, float d) noexcept
    {
        // One subtraction wraps the phase only while d is at most 1. The cycles of sliceVault and
        // stepSweep are held to 32 samples or more, so their d stays at or below 1/32.
        phase += d;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    // Sweeps a read tap away from the write position and back once per cycle. While the delay
    // grows the sound drops in pitch and darkens; while it shrinks the pitch rises again.
    void brakeDive (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto cycle = b.samples ((1.0f - b.m) * 0.46f + 0.22f, 96.0f, 1.0f);
        auto depthFor = [&] (float a) { return b.samples (0.11f * a + 0.01f, 28.0f, 0.16f); };
        // The depth glides from its value for a0 to its value for a, read per sample, so a changed
        // amount does not make the delay time jump at a block edge.
        const auto depths = b.glide (depthFor (b.a0), depthFor (b.a));
        // The share of the cycle spent diving: 0.66 at m = 0, 0.26 at m = 1. The rest is the
        // return, whose curve steepens with release.
        const auto split = (1.0f - b.m) * 0.4f + 0.26f;
        const auto release = 1.8f * b.m + 0.9f;
        const auto cutoffRange = 1600.0f * b.m + 4200.0f;
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            advanceUnit (rt.phase, 1.0f / cycle);
            // e climbs from 0 to 1 up to split, then falls back to 0, and both branches meet at 1.
            // With m = 0.5 split is 0.46 and release 1.8: phase 0.23 gives 0.5^0.72, about 0.61,
            // and phase 0.73 gives 0.5^1.8, about 0.29.
            const auto e = rt.phase < split ? std::pow (labClamp01 (rt.phase / split), 0.72f)
                                            : std::pow (labClamp01 (1.0f - (rt.phase - split) / std::max (0.01f, 1.0f - split)), release);
            // The fixed 12 samples keep the tap behind the write position when e is 0.
            const auto d = e * depths.at (i) + 12.0f;
            // Recomputed per sample because the cutoff follows e: at m = 1 it falls from 6700 at e
            // = 0 to 900 at the deepest point.
            const auto kLp = b.coef ((1.0f - e) * cutoffRange + 900.0f);

            for (int c = 0; c < b.channels; ++c)
            {
                const auto x = b.dryInput.getSample (c, i);
                lines[c]->pushSample (x);
                auto w = applyOnePoleLowPass (lines[c]->popSample (d), kLp, rt.filterStateB[c]);
                w = applySoftClip (w, 0.22f * e + 1.02f) * (0.92f - 0.1f * e);
                // As an insert the dry share falls from 0.58 to 0.28 while the wet share rises
                // from 0.42 to 1 as e goes from 0 to 1; otherwise only the wet signal is written.
                b.channel (c)[i] = b.insert ? x * (0.58f - 0.3f * e) + w * (0.58f * e + 0.42f) : w;
                sum += std::abs (w - x);
            }
        }

        b.activity = labClamp01 (0.06f * b.m + 0.14f * b.a + 0.1f);
        b.movement = labClamp01 (1.9f * b.perProcessedSample (sum) + 0.12f * b.a);
    }

    // Repeats short windowed reads of the recent input within each half-beat cycle. rt.phase is
    // the position in the cycle and sub the position in the current repeat.
    void sliceVault (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto beat = b.sr * b.beatSeconds;
        const auto cycle = labSliceVaultCycle (b.sr, b.beatSeconds);
        auto sliceFor = [&] (float a) { return b.samples (0.06f * a + 0.008f, 18.0f, 0.16f); };
        const auto slices = b.glide (sliceFor (b.a0), sliceFor (b.a));
        const auto repeats = 5.0f * b.m + 1.0f;
        const auto kLp = b.coef (4200.0f * b.m + 1800.0f);
        const auto jitterDepth = 0.2f * b.m + 0.02f;
        const LabSoftClip clip (0.2f * b.m + 1.04f);
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            advanceUnit (rt.phase, 1.0f / cycle);
            // At m = 0.4 there are 3 repeats, so phase 0.5 gives cycles 1.5 and sub 0.5, the
            // middle of the second repeat, where the window w peaks at 1.
            const auto cycles = rt.phase * repeats;
            const auto sub = cycles - std::floor (cycles);
            // The half sine is 0 at both ends of a repeat, which hides the jump of the read
            // position when sub wraps from 1 to 0.
            const auto w = std::sin (pi * sub);
            const auto slice = slices.at (i);

            for (int c = 0; c < b.channels; ++c)
            {
                const auto x = b.dryInput.getSample (c, i);
                lines[c]->pushSample (x);
                const auto jitter = (b.noise (c) - 0.5f) * slice * jitterDepth;
                // The delay grows slowly with the cycle and faster within each repeat. The inner
                // max keeps the upper limit from falling below the lower one, which jlimit
                // requires.
                const auto d = juce::jlimit (12.0f, std::max (12.0f, 0.4f * b.sr), 0.18f * rt.phase * beat + sub * slice + 22.0f + jitter);
                // The window is applied before the low-pass, so the filter also rounds off the
                // window's corners.
                const auto s = clip (applyOnePoleLowPass (w * lines[c]->popSample (d), kLp, rt.filterStateB[c]));
                b.channel (c)[i] = b.insert ? x * ((1.0f - w) * 0.3f + 0.4f) + s * (0.2f * w + 0.6f) : s;
                sum += std::abs (s);
            }
        }

        b.activity = labClamp01 (0.16f * b.m + 0.1f * b.a + 0.12f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.14f * b.m);
    }

    // Blends the input with a smear made of two delayed taps of it. Unlike its neighbours it
    // writes the same mix whether or not b.insert is set.
    void prismMelt (LabEffectBlock& b)
    {
        b.copyDryInput();
        auto blurFor = [&] (float a) { return b.samples (0.04f * a + 0.004f, 10.0f, 0.08f); };
        const auto blurs = b.glide (blurFor (b.a0), blurFor (b.a));
        // Runs from -1 at m = 0 to 1 at m = 1. Below 0 it lifts the smear's gain from 0.82 towards
        // 1; above 0 it lifts the high-passed edge from 0.18 towards 0.72.
        const auto tilt = 2.0f * b.m - 1.0f;
        const auto kLp = b.coef (2200.0f * b.a + (0.5f * tilt + 1.0f) * 3000.0f + 900.0f);
        const auto kHp = b.coef (1800.0f * std::max (0.0f, tilt) + 120.0f);
        const auto mix = labClamp01 (0.72f * b.a + 0.18f);
        const auto smearGain = 0.82f - 0.18f * std::min (0.0f, tilt);
        const auto edgeGain = 0.54f * std::max (0.0f, tilt) + 0.18f;
        const LabSoftClip clip (0.18f * b.a + 1.02f);
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto blur = blurs.at (i);
            for (int c = 0; c < b.channels; ++c)
            {
                const auto x = b.dryInput.getSample (c, i);
                lines[c]->pushSample (x);
                // Both taps follow a single push: a blur of 100 samples reads at 76 and 134. Their
                // weights add up to 1, so the smear keeps the level of a steady input.
                const auto t1 = lines[c]->popSample (0.76f * blur, false);
                const auto t2 = lines[c]->popSample (1.34f * blur);
                const auto s = applyOnePoleLowPass (0.58f * t1 + 0.42f * t2, kLp, rt.filterStateB[c]);
                const auto h = applyOnePoleHighPass (s, kHp, rt.filterStateA[c]);
                const auto v = s * smearGain + h * edgeGain;
                const auto y = clip (x + mix * (v - x));
                b.channel (c)[i] = y;
                sum += std::abs (y - x);
            }
        }

        b.activity = labClamp01 (0.1f * b.m + 0.1f * b.a + 0.08f);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.12f * b.m);
    }


    // An echo loop on the channel's line fed by the transients of the dry copy or of the buffer itself: feed (c, x,
    // transient) is what enters the loop besides the fed-back echo. Returns the sum of |wet|.
    template <typename Feed>
    float runTransientEcho (LabEffectBlock& b, bool fromDryCopy, LabEffectBlock::Glide delays, float feedback,
                            float kA, float kFastR, float kSlowR, float kHp, float kLp, const LabSoftClip& clip, float insertGain,
                            Feed&& feed)
    {
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        // Channels can run one after the other because the line, both envelopes and both filter
        // states are kept per channel.
        for (int c = 0; c < b.channels; ++c)
        {
            auto* out = b.channel (c);
            const auto* in = fromDryCopy ? b.dryInput.getReadPointer (c) : out;
            for (int i = 0; i < b.n; ++i)
            {
                // Read before out[i] is written: without the dry copy, in and out are the same
                // row.
                const auto x = in[i];
                const auto tr = labTransient (std::abs (x), kA, kFastR, kSlowR, rt.envelopeState[c], rt.auxState[c]);
                const auto echo = lines[c]->popSample (delays.at (i));
                // The pop comes first because the pushed value contains the echo. The loop carries
                // the unfiltered echo, so the filters and the clip below shape only what is heard.
                // Callers must keep feedback below 1; for controls in 0..1 it peaks at 0.82 in
                // attackCast and 0.70 in wireRattle.
                lines[c]->pushSample (feed (c, x, tr) + echo * feedback);
                const auto w = clip (applyOnePoleLowPass (applyOnePoleHighPass (echo, kHp, rt.filterStateA[c]), kLp,
                                                                   rt.filterStateB[c]));
                out[i] = b.insert ? x + insertGain * w : w;
                sum += std::abs (w);
            }
        }
        return sum;
    }

    // Scales the input by its own transient before it enters the echo loop, so attacks are
    // repeated while sustained sound feeds in little.
    void attackCast (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto boost = 3.8f * b.a + 0.5f;
        auto delayFor = [&] (float a) { return b.samples (0.11f * a + 0.01f, 12.0f, 0.18f); };
        const auto sum = runTransientEcho (b, true, b.glide (delayFor (b.a0), delayFor (b.a)),
                                           0.74f * b.m + 0.08f, b.env ((1.0f - b.a) * 0.001f + 0.0005f), b.env (0.024f * b.m + 0.014f),
                                           b.env (0.12f * b.m + 0.07f), b.coef (labAttackCastLowCut (b.target)),
                                           b.coef (4200.0f * b.m + 1800.0f), LabSoftClip (0.22f * b.a + 1.02f), 0.72f,
                                           [&] (int, float x, float tr) { return x * tr * boost; });

        // The square root lifts quiet echoes: a mean of 0.04 becomes 0.2 and adds 0.16. Here
        // activity is the measured value and movement follows the control alone.
        b.activity = labClamp01 (0.8f * std::sqrt (b.perProcessedSample (sum)) + 0.12f * b.a + 0.1f);
        b.movement = labClamp01 (0.18f * b.m + 0.08f);
    }

    // Feeds the loop with noise shaped by the transient; the input itself never enters it. The
    // buffer is processed in place, so no dry copy is taken.
    void wireRattle (LabEffectBlock& b)
    {
        const auto boost = 3.4f * b.a + 0.3f;
        // The delay depends on m, hence the glide from m0 to m. It shortens from 0.0067 to 0.0022
        // s as m rises, which raises the pitch of the loop's ringing.
        auto delayFor = [&] (float m) { return b.samples ((1.0f - m) * 0.0045f + 0.0022f, 8.0f, 0.04f); };
        const auto sum = runTransientEcho (b, false, b.glide (delayFor (b.m0), delayFor (b.m)), (1.0f - b.m) * 0.52f + 0.18f,
                                           b.env (0.0004f), b.env (0.024f * b.m + 0.012f), b.env ((1.0f - b.m) * 0.12f + 0.08f),
                                           b.coef (2200.0f * b.m + 1400.0f), b.coef ((1.0f - b.m) * 2200.0f + 4600.0f),
                                           LabSoftClip (0.2f * b.a + 1.02f), 0.8f * b.a + 0.5f,
                                           [&] (int c, float, float tr) { return (2.0f * b.noise (c) - 1.0f) * tr * boost; });

        b.activity = labClamp01 (0.08f * b.m + 0.14f * b.a + 0.1f);
        b.movement = labClamp01 (2.1f * b.perProcessedSample (sum) + 0.12f * b.m);
    }

    // Splits the beat into steps and holds one low-pass and high-pass pair through each, both fed
    // from the same input sample and then summed.
    void stepSweep (LabEffectBlock& b)
    {
        const auto cycle = std::max (32.0f, b.sr * b.beatSeconds);
        const auto steps = labStepSweepSteps (b.a);
        const auto sweep = 0.76f * b.m + 0.18f;
        const auto top = 5600.0f * sweep + 1000.0f;
        const auto lowGain = 0.82f - 0.22f * sweep;
        const auto highGain = 0.8f * sweep + 0.2f;
        const LabSoftClip clip (0.14f * sweep + 1.02f);
        auto& rt = b.runtime;
        // An impossible index makes the first sample of every block compute the coefficients,
        // which start at 0 and are not kept between blocks.
        int index = -1;
        float kLp = 0.0f, kHp = 0.0f, sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            advanceUnit (rt.phase, 1.0f / cycle);
            const auto newIndex = juce::jlimit (0, steps - 1, static_cast<int> (std::floor (rt.phase * static_cast<float> (steps))));
            if (newIndex != index)
            {
                index = newIndex;
                // labStepSweepSteps returns at least 2, so the divisor is never 0 and t covers
                // 0..1.
                const auto t = static_cast<float> (labStepSweepPosition (index, steps)) / static_cast<float> (steps - 1);
                const auto f = labJmap (t, 220.0f, top);
                kLp = b.coef (f);
                // The high-pass follows well below f. At m = 0 the lowest step would put it near
                // 55, and the floor of 60 takes over.
                kHp = b.coef (std::max (60.0f, f * (0.16f * sweep + 0.22f)));
            }

            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto l = applyOnePoleLowPass (x, kLp, rt.filterStateB[c]);
                const auto h = applyOnePoleHighPass (x, kHp, rt.filterStateA[c]);
                const auto y = clip (l * lowGain + h * highGain);
                sum += std::abs (y - x);
                x = y;
            }
        }

        b.activity = labClamp01 (0.14f * b.m + 0.1f * b.a + 0.12f);
        b.movement = labClamp01 (1.9f * b.perProcessedSample (sum) + 0.1f * b.m);
    }

    // Drops the gain to 0 on each detected hit and lets it climb back, turning attacks into
    // swells.
    void fadeIn (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto length = std::max (16.0f, b.sr * (0.12f * b.a + 0.004f));
        const auto curve = 2.8f * b.m + 0.55f;
        const auto kA = b.env (0.0005f);
        const auto kFastR = b.env (0.016f);
        const auto kSlowR = b.env (0.08f * b.m + 0.09f);
        const auto hitThreshold = (1.0f - b.a) * 0.03f + 0.04f;
        auto& rt = b.runtime;
        // rt.phase holds the gain ramp here, not a cycle position: it stops at 1 and waits for the
        // next hit.
        auto& gain = rt.phase;
        const bool stereo = b.channels > 1;
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            // Mono repeats channel 0, so the average below is that channel's level. One detector
            // and one gain serve both channels, which keeps the stereo image steady.
            const float sources[] { b.dryInput.getSample (0, i), stereo ? b.dryInput.getSample (1, i) : b.dryInput.getSample (0, i) };
            const auto e = 0.5f * (std::abs (sources[0]) + std::abs (sources[1]));
            const auto hit = labTransient (e, kA, kFastR, kSlowR, rt.envelopeState[0], rt.auxState[0]) > hitThreshold;
            gain = hit ? 0.0f : std::min (1.0f, gain + 1.0f / length);
            // The curve runs from 0.55 to 3.35 with m: halfway up the ramp, k is about 0.68 at the
            // low end and 0.10 at the high end.
            const auto k = std::pow (labClamp01 (gain), curve);

            for (int c = 0; c < b.channels; ++c)
            {
                const auto s = sources[c];
                // Outside insert use only the change is written, so adding it to the dry signal
                // gives s * k: for s = 0.5 and k = 0.2 it is -0.4, leaving 0.1.
                b.channel (c)[i] = b.insert ? s * k : s * k - s;
                sum += std::abs (s - s * k);
            }
        }

        b.activity = labClamp01 (0.12f * b.m + 0.1f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.12f * b.a);
    }
}

// Half a beat, at least 32 samples.
float labSliceVaultCycle (float sampleRate, float beatSeconds) noexcept
{
    // At 48 kHz and 0.5 s per beat this is 12000 samples. The floor keeps 1 / cycle finite for a
    // beat length of 0.
    return std::max (32.0f, 0.5f * sampleRate * beatSeconds);
}

int labStepSweepSteps (float effectiveAmount) noexcept
{
    // Amount 0 gives 2 steps, 0.5 gives 5 and 1 gives 8.
    return juce::jlimit (2, 8, juce::roundToInt (6.0f * effectiveAmount) + 2);
}

int labStepSweepPosition (int index, int steps) noexcept
{
    // Moves by 3 so that neighbouring steps land far apart: 8 steps visit 1, 4, 7, 2, 5, 0, 3, 6.
    // A step count that is not a multiple of 3 visits each position once.
    return (3 * index + 1) % std::max (1, steps);
}

float labAttackCastLowCut (LabTarget target) noexcept
{
    return target == LabTarget::Shells ? 360.0f : 520.0f;
}

LabEffectTable labEffectsSliceMotion() noexcept
{
    // Static, so the entries outlive the call that hands out the table.
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::BrakeDive, brakeDive },
        { LabEffectType::SliceVault, sliceVault },
        { LabEffectType::PrismMelt, prismMelt },
        { LabEffectType::AttackCast, attackCast },
        { LabEffectType::StepSweep, stepSweep },
        { LabEffectType::WireRattle, wireRattle },
        { LabEffectType::FadeIn, fadeIn },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
