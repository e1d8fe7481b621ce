// Tape and modulation effects: colour or movement without dynamics processing.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Tape colour along three paths: the high-passed input h is clipped into s, s is split at kTop
    // into a duller part t and the rest, and a low band is taken from h before the clipper, so the
    // bottom is added back without saturation.
    void tapeHeat (LabEffectBlock& b)
    {
        const auto mc = std::pow (labClamp01 (b.m), 0.82f);
        const LabSoftClip clip (2.4f * b.a + 1.12f);
        const auto kTop = b.coef (labJmap (mc, 2800.0f, 18000.0f));
        const auto kLow = b.coef (labJmap (mc, 86.0f, 180.0f));
        const auto kHp = b.coef (30.0f * mc + b.byTarget (24.0f, 34.0f, 72.0f));
        const auto hiss = 0.22f * mc + 0.04f;
        const auto lowMix = (0.14f * b.a + 0.02f) * (1.0f - 0.52f * mc);
        const auto outGain = juce::jlimit (0.72f, 1.04f, 0.82f + 0.12f * mc - 0.06f * b.a);
        auto& rt = b.runtime;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto h = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                const auto s = clip (h * (1.6f * b.a + 1.0f));
                const auto t = applyOnePoleLowPass (s, kTop, rt.envelopeState[c]);
                const auto low = applyOnePoleLowPass (h, kLow, rt.filterStateB[c]);
                // Despite its name hiss adds no noise: s - t is the clipped signal above kTop, let
                // back in at 0.04 to 0.26 so that the top is softened rather than cut off.
                const auto y = low * lowMix + t * (0.1f * b.a + 0.88f) + (s - t) * hiss;
                x[i] = juce::jlimit (-1.2f, 1.2f, y * outGain);
            }
        }

        b.activity = labClamp01 (0.06f * mc + 0.18f * b.a + 0.08f);
        b.movement = labClamp01 (0.08f * b.a + 0.18f * mc + 0.08f);
    }

    // Band-limits the channels in place: y = LP (HP (x)) x gain.
    void bandLimit (LabEffectBlock& b, float kHp, float kLp, float gain)
    {
        // filterStateA holds the high-pass memory and filterStateB the low-pass memory, so an
        // effect that calls this must not use either slot for a filter of its own.
        auto& rt = b.runtime;
        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
                x[i] = applyOnePoleLowPass (applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]), kLp, rt.filterStateB[c]) * gain;
        }
    }

    void motionChorus (LabEffectBlock& b)
    {
        auto& chorus = b.runtime.chorus;
        chorus.setRate (0.9f * b.m + 0.05f);
        chorus.setDepth (0.28f * b.m + 0.12f);
        chorus.setCentreDelay (6.0f * b.a + 4.0f);
        chorus.setFeedback (0.08f * b.a + 0.02f);
        auto block = b.audioBlock();
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));

        bandLimit (b, b.coef (180.0f * b.a + b.byTarget (320.0f, 220.0f, 160.0f)), b.coef (3800.0f * b.m + 6500.0f),
                   0.1f * b.a + 0.7f);
    }

    void phaseSweep (LabEffectBlock& b)
    {
        auto& phaser = b.runtime.phaser;
        phaser.setRate (0.62f * b.m + 0.05f);
        phaser.setDepth (0.24f * b.a + 0.26f);
        phaser.setCentreFrequency (labJmap (b.m, 520.0f, 1500.0f));
        phaser.setFeedback (0.12f * b.a + 0.02f);
        auto block = b.audioBlock();
        phaser.process (juce::dsp::ProcessContextReplacing<float> (block));

        const auto kHp = b.coef (160.0f * b.a + b.byTarget (340.0f, 220.0f, 160.0f));
        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
                x[i] = 0.78f * applyOnePoleHighPass (x[i], kHp, b.runtime.filterStateA[c]);
        }
    }

    // A swept delay with feedback for each channel. Both channels follow one LFO, which is why
    // samples form the outer loop: the phase must move once per frame, not once per channel. The
    // lines array has two entries, so there may be at most two channels.
    void flangeLift (LabEffectBlock& b)
    {
        const auto rate = 0.72f * b.m + 0.08f;
        const auto baseDelay = 68.0f * b.a + 16.0f;
        const auto sweep = 74.0f * b.m + 14.0f;
        const auto feedback = 0.18f * b.a + 0.05f;
        const auto kHp = b.coef (140.0f * b.a + b.byTarget (360.0f, 240.0f, 180.0f));
        const auto outGain = 0.1f * b.a + 0.74f;
        auto& rt = b.runtime;
        decltype (rt.shortDelayA)* lines[] { &rt.shortDelayA, &rt.shortDelayB };

        for (int i = 0; i < b.n; ++i)
        {
            const auto lfo = 0.5f * std::sin (rt.phase) + 0.5f;
            b.advance (rt.phase, rate);
            // With a, m and lfo at 1 the delay is 74 + 14 + 68 + 16 = 172, which the short lines
            // must be able to hold.
            const auto d = sweep * lfo + baseDelay;

            for (int c = 0; c < b.channels; ++c)
            {
                auto* x = b.channel (c);
                const auto h = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                // The read comes before the write because the value written contains the fed-back
                // read. Feedback is at most 0.23 for a up to 1, and the limiter bounds what goes
                // round the loop.
                const auto w = lines[c]->popSample (d);
                lines[c]->pushSample (h + juce::jlimit (-1.0f, 1.0f, w * feedback));
                x[i] = (w - 0.42f * h) * outGain;
            }
        }
    }

    // Works on mid and side: only the side is filtered, driven and modulated, while the mid passes
    // with the output gain alone, which keeps the centre of the image undistorted.
    void widthDrive (LabEffectBlock& b)
    {
        const auto kHp = b.coef (b.byTarget (360.0f, 250.0f, 180.0f));
        const auto kLp = b.coef (3600.0f * b.m + 5600.0f);
        const LabSoftClip clip (1.9f * b.a + 1.05f);
        const auto sideGain = 0.72f * b.a + 0.78f;
        auto& rt = b.runtime;
        auto* left = b.channel (0);
        auto* right = b.channels > 1 ? b.channel (1) : nullptr;

        for (int i = 0; i < b.n; ++i)
        {
            const auto l = left[i];
            const auto r = right != nullptr ? right[i] : l;
            const auto mid = 0.5f * (l + r);
            auto side = 0.5f * (l - r);
            const auto mod = 0.1f * b.m * std::sin (rt.phase) + 1.0f;
            b.advance (rt.phase, 0.18f * b.m + 0.05f);
            side = applyOnePoleLowPass (applyOnePoleHighPass (side, kHp, rt.filterStateA[0]), kLp, rt.filterStateB[0]);
            side = clip (side * sideGain * mod);
            left[i] = 0.82f * (mid + side);
            if (right != nullptr)
                right[i] = 0.82f * (mid - side);
        }
    }

    void pulseGate (LabEffectBlock& b)
    {
        const auto division = labJmap (b.m, 0.125f, 0.5f);
        // With a beat of 0.5 s and a division of 0.5 the pulse lasts 0.25 s and the rate is 4. The
        // minimum of 0.04 s caps the rate at 25 and prevents a division by zero when the beat
        // length is 0.
        const auto rate = 1.0f / std::max (0.04f, b.beatSeconds * division);
        const auto depth = labClamp01 (0.74f * b.a + 0.16f);
        const auto floor = b.byTarget (0.52f, 0.40f, 0.22f);
        const auto shape = 2.8f * b.a + 1.4f;
        auto& rt = b.runtime;
        // The right phase is derived afresh from the left on each call and is not stored, so the
        // 0.55 radian offset cannot drift; for FullKit both sides pulse together.
        auto rightPhase = rt.phase + (b.target == LabTarget::FullKit ? 0.0f : 0.55f);
        // The peak is 1 whatever the depth, and the trough is depth * floor + 1 - depth: depth 0.9
        // and floor 0.4 give 0.46. The sine is moved into 0 to 1 first because pow with a
        // fractional exponent needs a base that is not negative.
        auto gate = [&] (float phase) { return depth * ((1.0f - floor) * std::pow (0.5f * std::sin (phase) + 0.5f, shape) + floor) + (1.0f - depth); };
        auto* left = b.channel (0);
        auto* right = b.channels > 1 ? b.channel (1) : nullptr;
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto gL = gate (rt.phase);
            const auto gR = gate (rightPhase);
            b.advance (rt.phase, rate);
            b.advance (rightPhase, rate);
            left[i] *= 0.92f * gL;

            if (right != nullptr)
            {
                right[i] *= 0.92f * gR;
                sum += 0.5f * (std::abs (left[i]) + std::abs (right[i])) * (1.0f - 0.5f * (gL + gR));
            }
            else
            {
                sum += std::abs (left[i]) * (1.0f - gL);
            }
        }

        b.activity = labClamp01 (3.0f * std::sqrt (b.perSampleFrame (sum)));
    }

    // Two one-pole filters cut out a low band below kLow and a high band above kHigh; what lies
    // between the corners reaches neither in full, and the LFO shifts the weight from one band to
    // the other.
    void orbitFilter (LabEffectBlock& b)
    {
        const auto kLow = b.coef (b.byTarget (240.0f, 320.0f, 440.0f));
        const auto kHigh = b.coef (b.byTarget (2200.0f, 2800.0f, 3600.0f));
        const auto rate = 0.62f * b.m + 0.05f;
        const auto depth = 0.7f * b.a + 0.22f;
        const auto q = b.target == LabTarget::FullKit ? 0.46f : 0.58f;
        auto& rt = b.runtime;

        for (int i = 0; i < b.n; ++i)
        {
            const auto lfo = 0.5f * std::sin (rt.phase) + 0.5f;
            b.advance (rt.phase, rate);
            const auto gLow = (1.0f - lfo) * depth * q + 0.72f;
            const auto gHigh = 0.92f * lfo * depth + 0.68f;

            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto low = applyOnePoleLowPass (x, kLow, rt.envelopeState[c]);
                const auto high = x - applyOnePoleLowPass (x, kHigh, rt.auxState[c]);
                x = 0.76f * (low * gLow + high * gHigh);
            }
        }
    }

    void rotarySpin (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto speed = 4.0f * b.a + 0.18f;
        const auto h = 0.74f * b.m + 0.18f;
        const auto kHp = b.coef (2200.0f * h + 700.0f);
        const auto kLp = b.coef (2600.0f * h + 1200.0f);
        const LabSoftClip clip (0.18f * h + 1.02f);
        auto& rt = b.runtime;
        decltype (rt.longDelayA)* lines[] { &rt.longDelayA, &rt.longDelayB };
        auto phase = rt.phase;
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            // The rotors stand half a turn apart: at a phase of pi / 2 the left p is 1 and the
            // right p is 0, so delay and level move in opposite directions on the two sides.
            const float rotor[] { std::sin (phase), std::sin (phase + pi) };
            b.advance (phase, speed);

            for (int c = 0; c < b.channels; ++c)
            {
                const auto x = b.dryInput.getSample (c, i);
                const auto p = 0.5f * rotor[c] + 0.5f;
                const auto d = p * (18.0f * h + 6.0f) + 10.0f;
                lines[c]->pushSample (x);
                const auto w = lines[c]->popSample (d);
                const auto band = applyOnePoleLowPass (applyOnePoleHighPass (w, kHp, rt.filterStateA[c]), kLp, rt.filterStateB[c]);
                const auto g = h * (0.28f * p + 0.18f) + 0.54f;
                // As an insert the effect has to carry the dry signal itself, mixed in before the
                // clipper; otherwise it returns the moving band alone.
                b.channel (c)[i] = b.insert ? clip (x * ((1.0f - h) * 0.28f + 0.34f) + band * g)
                                            : band * g;
                sum += std::abs (band);
            }
        }

        rt.phase = phase;
        b.activity = labClamp01 (0.08f * b.m + 0.16f * b.a + 0.1f);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.14f * b.m);
    }
}

LabEffectTable labEffectsTapeModulation() noexcept
{
    // The handlers are local to this source, so this table is their way out: a new effect needs
    // its entry here. The array is static because the returned table is built from its address and
    // must outlast the call.
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::TapeHeat, tapeHeat },
        { LabEffectType::MotionChorus, motionChorus },
        { LabEffectType::PhaseSweep, phaseSweep },
        { LabEffectType::FlangeLift, flangeLift },
        { LabEffectType::WidthDrive, widthDrive },
        { LabEffectType::PulseGate, pulseGate },
        { LabEffectType::OrbitFilter, orbitFilter },
        { LabEffectType::RotarySpin, rotarySpin },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
