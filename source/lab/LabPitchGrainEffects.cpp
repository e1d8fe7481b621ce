// Pitch, comb, grain and formant effects: delay-line pitch shifting, tuned resonators, random grains and vowels.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Twelve semitones double the ratio: 12 gives 2, 0 gives 1 and -12 gives 0.5.
    float semitoneRatio (float semitones) noexcept { return std::pow (2.0f, semitones / 12.0f); }

    // The window is 20 ms at amount 0 and 60 ms at amount 1, so 960 and 2880 samples at 48 kHz.
    // The upper limit is itself held to at least 96 because jlimit needs its bounds in order.
    float pitchVeilWindow (float sr, float a) noexcept
    {
        return juce::jlimit (96.0f, std::max (96.0f, 0.08f * sr), sr * (0.04f * a + 0.02f));
    }

    // Two read points half a cycle apart drift away from the write point, so what they read falls
    // in pitch. Before the channel spread the delay grows by step * window per sample: at amount 1
    // and 48 kHz that is 0.5 / 2880 * 2880 = 0.5, half speed, an octave down. rt.phase carries the
    // drift from block to block.
    void pitchVeil (LabEffectBlock& b)
    {
        const auto windows = b.glide (pitchVeilWindow (b.sr, b.a0), pitchVeilWindow (b.sr, b.a));
        const auto step = labPitchVeilStep (b.sr, b.a);
        const auto kHp = b.coef (labJmap (b.m, 110.0f, 880.0f));
        const auto kLp = b.coef (labJmap (b.m, 1700.0f, 6200.0f));
        const auto kLow = b.coef (840.0f * b.m + 420.0f);
        const auto veilGain = 0.16f * b.m + 0.88f;
        const LabSoftClip clip (0.24f * b.a + 1.02f);
        const auto outGain = 0.04f * b.a + 0.84f;
        constexpr float spread[] { 0.985f, 1.015f };
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            // One subtraction is enough to wrap, since labPitchVeilStep holds the step to 0.1 at
            // most.
            rt.phase += step;
            if (rt.phase >= 1.0f)
                rt.phase -= 1.0f;

            const auto w = windows.at (i);
            const auto p1 = rt.phase;
            const auto p2 = labWrapUnit (rt.phase + 0.5f);
            // With the phases half a cycle apart, the squares of the two gains add up to 1 and the
            // crossfade keeps its power. A read point is silent where its phase wraps, which hides
            // the jump from the longest delay back to about 24 samples.
            const auto w1 = std::sin (pi * p1), w2 = std::sin (pi * p2);

            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                lines[c]->pushSample (x);
                // Both reads belong to the same sample, so the first passes false to leave the
                // line where it is and the second moves it on.
                const auto t1 = lines[c]->popSample ((p1 * w + 24.0f) * spread[c], false);
                const auto t2 = lines[c]->popSample ((p2 * w + 24.0f) * spread[c]);
                const auto veil = applyOnePoleLowPass (applyOnePoleHighPass (t1 * w1 + t2 * w2, kHp, rt.filterStateA[c]), kLp,
                                                       rt.filterStateB[c]);
                const auto low = applyOnePoleLowPass (x, kLow, rt.envelopeState[c]);
                x = clip (veil * veilGain + 0.18f * low) * outGain;
                sum += std::abs (veil);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.16f * b.a + 0.1f);
        b.movement = labClamp01 (1.9f * std::sqrt (b.perProcessedSample (sum)) + 0.1f * b.m);
    }

    // Each channel's line feeds back on itself and rings at the pitch labCombShrinePeriod gives.
    // Feedback runs from 0.28 to 0.96 with motion; staying below 1 is what lets the ring die away.
    // Motion also lowers the damping cutoff from 6100 to 900 Hz, so a longer ring is a darker one.
    void combShrine (LabEffectBlock& b)
    {
        const auto periods = b.glide (labCombShrinePeriod (b.sr, b.a0), labCombShrinePeriod (b.sr, b.a));
        const auto feedback = 0.68f * b.m + 0.28f;
        const auto kDamp = b.coef ((1.0f - b.m) * 5200.0f + 900.0f);
        const auto kHp = b.coef (220.0f * b.a + 70.0f);
        const auto ringGain = 0.06f * b.m + 0.9f;
        const LabSoftClip clip (0.18f * b.m + 1.02f);
        constexpr float detune[] { 0.992f, 1.008f };
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.shortDelayA, &rt.shortDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto period = periods.at (i);
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto h = applyOnePoleHighPass (x, kHp, rt.filterStateA[c]);
                // The line is read before it is written because the value written contains the
                // damped ring just read.
                const auto ring = lines[c]->popSample (period * detune[c]);
                const auto damp = applyOnePoleLowPass (ring, kDamp, rt.filterStateB[c]);
                lines[c]->pushSample (0.3f * h + damp * feedback);
                x = clip (ring * ringGain + 0.12f * h);
                sum += std::abs (ring);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.14f * b.a + 0.08f);
        b.movement = labClamp01 (1.8f * std::sqrt (b.perProcessedSample (sum)) + 0.16f * b.m);
    }

    void grainSpill (LabEffectBlock& b)
    {
        const auto grain = b.samples (0.064f * b.a + 0.012f, 24.0f, 0.1f);
        // The lower limit, 32 samples more than the grain, also props up the upper one so that the
        // two can't cross.
        const auto reach = juce::jlimit (32.0f + grain, std::max (32.0f + grain, 0.35f * b.sr), b.sr * (0.2f * b.m + 0.035f));
        const auto kDamp = b.coef ((1.0f - b.m) * 5200.0f + 1800.0f);
        const LabSoftClip clip (0.36f * b.m + 1.02f);
        const auto outGain = 0.04f * b.a + 0.92f;
        const auto topIncrement = 0.56f * b.m + 0.88f;
        const bool reverses = b.m > 0.62f;
        auto& rt = b.runtime;
        // Samples left in the current grain; pitchVeil uses the same runtime field as a 0 to 1
        // phase.
        auto& countdown = rt.phase;
        float* delays = rt.effectState;         // left and right read delays
        float* increments = rt.effectState + 2; // and their per-sample increments
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            if (countdown <= 0.0f)
            {
                countdown = grain;
                delays[0] = b.noise (0) * reach + 20.0f;
                delays[1] = b.noise (1) * reach + 20.0f;
                // A delay that grows by d per sample plays at speed 1 - d, so 0.24 gives 0.76 and
                // anything above 1 plays backwards. topIncrement passes 1 once motion is above
                // about 0.21.
                increments[0] = labJmap (b.noise (0), 0.24f, topIncrement);
                increments[1] = labJmap (b.noise (1), 0.24f, topIncrement);
                // These reversed grains are faster: at motion 1 the increment is 1.70, which plays
                // backwards at 0.70 of normal speed.
                for (int c = 0; c < 2; ++c)
                    if (reverses && b.noise (c) > 0.68f)
                        increments[c] = 0.62f * b.m + 1.08f;
            }

            // The sine is near 0 at both ends of the countdown, which hides the jump to the next
            // grain's delay.
            const auto w = std::sin (pi * labClamp01 (countdown / std::max (1.0f, grain)));
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                lines[c]->pushSample (x);
                auto g = lines[c]->popSample (delays[c]);
                // A delay that reaches the limit stays there, so the rest of that grain plays
                // forwards at normal speed.
                delays[c] = juce::jlimit (12.0f, reach, delays[c] + increments[c]);
                g = applyOnePoleLowPass (g, kDamp, rt.filterStateB[c]);
                x = clip (g * w) * outGain;
                sum += std::abs (x);
            }
            countdown -= 1.0f;
        }

        b.activity = labClamp01 (0.14f * b.m + 0.12f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.12f * b.m);
    }

    // Each formant is a band: a high-pass below its centre, then a low-pass above it. At amount
    // 0.375 labVowelPosition gives from 1, to 2 and t 0.5, so the first centre is 540 Hz and the
    // second is 1700 Hz plus 260 times motion.
    void vowelWire (LabEffectBlock& b)
    {
        const LabSoftClip innerClip (0.24f * b.m + 1.02f);
        const LabSoftClip outputClip (0.24f * b.a + 1.04f);
        constexpr float firstFormant[] { 320.0f, 430.0f, 650.0f, 450.0f, 300.0f };
        constexpr float secondFormant[] { 900.0f, 1300.0f, 2100.0f, 2300.0f, 2800.0f };
        const auto vowel = labVowelPosition (b.a);
        const auto f1 = labJmap (vowel.t, firstFormant[vowel.from], firstFormant[vowel.to]);
        const auto f2 = 260.0f * b.m + labJmap (vowel.t, secondFormant[vowel.from], secondFormant[vowel.to]);
        const auto b1 = 170.0f * b.m + 110.0f;
        const auto b2 = 240.0f * b.m + 180.0f;
        // The floors hold up the lower edge of a wide band: at amount 1 and motion 1, 300 - 280 =
        // 20 Hz becomes 80 Hz.
        const auto k1lo = b.coef (std::max (80.0f, f1 - b1)), k1hi = b.coef (f1 + b1);
        const auto k2lo = b.coef (std::max (120.0f, f2 - b2)), k2hi = b.coef (f2 + b2);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                // Two bands need four filter states per channel, so the envelope and aux states
                // hold those of the second band.
                const auto v1 = applyOnePoleLowPass (applyOnePoleHighPass (x[i], k1lo, rt.filterStateA[c]), k1hi, rt.filterStateB[c]);
                const auto v2 = applyOnePoleLowPass (applyOnePoleHighPass (x[i], k2lo, rt.envelopeState[c]), k2hi, rt.auxState[c]);
                auto v = v1 * (2.0f * b.a + 1.0f) + v2 * (1.8f * b.m + 0.6f);
                v = innerClip (0.6f * b.m * v2 + v);
                x[i] = outputClip (x[i] * ((1.0f - b.a) * 0.18f + 0.32f) + v * (0.18f * b.a + 0.58f));
                sum += std::abs (v);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.16f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.1f * b.m);
    }

    // The three tap delays of Chord Ash for one channel at an amount and motion.
    struct ChordTaps
    {
        float d[3];
    };

    // A tap's delay is one period of its note. At amount 0.5, motion 0 and 48 kHz the chord is
    // major on 170 Hz, with taps of about 282, 224 and 188 samples. Motion lowers the root to 140
    // Hz and spreads the tuning by up to 9 %.
    ChordTaps chordTaps (float sr, float a, float m, int channel) noexcept
    {
        static constexpr float minor[] { 0.0f, 3.0f, 7.0f }, major[] { 0.0f, 4.0f, 7.0f }, sixth[] { 0.0f, 5.0f, 9.0f };
        const auto* intervals = a > 0.66f ? sixth : (a > 0.33f ? major : minor);
        const auto root = 170.0f - 30.0f * m;
        const auto detune = 0.09f * m + 1.0f;
        const float tuning[] { channel == 1 ? detune : 1.0f / detune, 1.0f, detune };
        ChordTaps taps {};
        for (int k = 0; k < 3; ++k)
            taps.d[k] = juce::jlimit (18.0f, std::max (18.0f, 0.4f * sr), sr / (root * semitoneRatio (intervals[k]) * tuning[k]));
        return taps;
    }

    void chordAsh (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.24f * b.a + 1.02f);
        const auto feedback = labChordAshFeedback (b.m);
        const auto kLp = b.coef (2600.0f * b.m + 1200.0f);
        const auto kHp = b.coef (360.0f * b.m + 160.0f);
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            // Ramping from the block's starting taps to its final ones makes the chord slide when
            // the amount crosses 0.33 or 0.66, instead of jumping to the new intervals.
            const auto start = chordTaps (b.sr, b.a0, b.m0, c);
            const auto end = chordTaps (b.sr, b.a, b.m, c);
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto t = b.rampFraction (i);
                auto tap = [&] (int k, bool advance)
                {
                    return lines[c]->popSample (start.d[k] + (end.d[k] - start.d[k]) * t, advance);
                };
                // Just the last of the three reads moves the line on. The push has to follow them
                // because it feeds their sum back.
                const auto t0 = tap (0, false), t1 = tap (1, false), t2 = tap (2, true);
                const auto chord = applyOnePoleHighPass (0.62f * t0 + 0.5f * t1 + 0.42f * t2, kHp, rt.filterStateA[c]);
                lines[c]->pushSample (applyOnePoleLowPass (x[i] * (0.2f * b.a + 0.16f) + chord * feedback, kLp, rt.filterStateB[c]));
                x[i] = b.insert ? clip (x[i] * (0.82f - 0.08f * b.a) + chord * (0.84f * b.a + 0.22f))
                                : chord * (0.1f * b.a + 0.78f);
                sum += std::abs (chord);
            }
        }

        b.activity = labClamp01 (0.08f * b.m + 0.12f * b.a + 0.08f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.12f * b.m);
    }

    // The level of a transient sets the read delay, so the wet sound drops in pitch while the
    // delay grows and rises again as it shrinks back. Motion shortens both releases, the fast one
    // from 28 to 10 ms and the slow one from 200 to 80 ms.
    void pitchDrop (LabEffectBlock& b)
    {
        const LabSoftClip clip (0.22f * b.a + 1.03f);
        b.copyDryInput();
        auto depthFor = [&] (float a) { return b.samples (0.04f * a + 0.004f, 10.0f, 0.08f); };
        const auto depths = b.glide (depthFor (b.a0), depthFor (b.a));
        const auto kA = b.env (0.0004f);
        const auto kFastR = b.env ((1.0f - b.m) * 0.018f + 0.01f);
        const auto kSlowR = b.env ((1.0f - b.m) * 0.12f + 0.08f);
        const auto kLp = b.coef (3600.0f * b.m + 1200.0f);
        const auto kick = 2.6f * b.a + 0.8f;
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* out = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto x = b.dryInput.getSample (c, i);
                const auto k = labTransient (std::abs (x), kA, kFastR, kSlowR, rt.envelopeState[c], rt.auxState[c]) * kick;
                lines[c]->pushSample (x);
                const auto w = applyOnePoleLowPass (lines[c]->popSample (k * depths.at (i) + 8.0f), kLp, rt.filterStateB[c]);
                const auto y = clip (x * (0.64f - 0.08f * b.a) + w * (0.86f * b.a + 0.36f));
                // When not an insert, the output is just the change, so that adding the dry signal
                // back gives y.
                out[i] = b.insert ? y : y - x;
                sum += std::abs (w - x);
            }
        }

        b.activity = labClamp01 (0.06f * b.m + 0.16f * b.a + 0.1f);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.1f * b.a);
    }
}

// The step that makes the delay grow by 1 - ratio samples per sample over one window; the ratio
// runs from one semitone down to twelve.
float labPitchVeilStep (float sampleRate, float effectiveAmount) noexcept
{
    const auto ratio = semitoneRatio (labJmap (effectiveAmount, -1.0f, -12.0f));
    return juce::jlimit (0.0001f, 0.1f, (1.0f - ratio) / std::max (48.0f, pitchVeilWindow (sampleRate, effectiveAmount)));
}

// The amount picks a note number from 34 to 88, where 69 is 440 Hz. At 48 kHz that is from about
// 824 samples (58 Hz) down to about 36 (1319 Hz).
float labCombShrinePeriod (float sampleRate, float effectiveAmount) noexcept
{
    const auto hz = 440.0f * semitoneRatio (labJmap (effectiveAmount, 34.0f, 88.0f) - 69.0f);
    return juce::jlimit (18.0f, 2048.0f, sampleRate / std::max (40.0f, hz));
}

// Splits the amount into four steps between five vowels. At amount 1, from and to are both 4 and t
// is 0, so the result stays a valid index into the formant tables.
LabVowelPosition labVowelPosition (float effectiveAmount) noexcept
{
    const auto position = 4.0f * effectiveAmount;
    const auto from = juce::jlimit (0, 4, static_cast<int> (std::floor (position)));
    return { from, std::min (from + 1, 4), labClamp01 (position - static_cast<float> (from)) };
}

// The comb loop sums three taps (1.54 at most) through filters of unit gain; its feedback is scaled down where
// that would give a loop gain above 0.96, so the chord always dies away.
float labChordAshFeedback (float effectiveMotion) noexcept
{
    const auto feedback = 0.54f * effectiveMotion + 0.28f;
    const auto loopGain = 1.54f * feedback;
    // At motion 1 the feedback of 0.82 would give a loop gain of 1.26, so it is cut to 0.96 / 1.54
    // = 0.62.
    return loopGain > 0.96f ? feedback * 0.96f / loopGain : feedback;
}

LabEffectTable labEffectsPitchGrain() noexcept
{
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::PitchVeil, pitchVeil },
        { LabEffectType::CombShrine, combShrine },
        { LabEffectType::GrainSpill, grainSpill },
        { LabEffectType::VowelWire, vowelWire },
        { LabEffectType::ChordAsh, chordAsh },
        { LabEffectType::PitchDrop, pitchDrop },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
