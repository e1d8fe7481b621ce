// Delay and space effects: tempo-synced echoes, springs, sweeping taps, early reflections and filtered reverbs.
#include "lab/LabEffects.h"

namespace tolvane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Runs the slot's reverb fully wet over the block.
    void runReverb (LabEffectBlock& b, float roomSize, float damping, float width)
    {
        juce::dsp::Reverb::Parameters parameters;
        parameters.roomSize = roomSize;
        parameters.damping = damping;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = width;
        parameters.freezeMode = 0.0f;
        // The reverb writes its result over the block, and with a dry level of 0 nothing of the
        // input is left afterwards. A caller that still needs the input must therefore call
        // copyDryInput first. The block is a named variable because the replacing context takes it
        // by non-const reference.
        b.runtime.reverb.setParameters (parameters);
        auto block = b.audioBlock();
        b.runtime.reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // Band-limits a sample with the channel's high-pass (filterStateA) and low-pass (filterStateB) memories.
    float bandPass (LabEffectBlock& b, int c, float x, float kHp, float kLp) noexcept
    {
        // The high-pass runs first and the low-pass takes its result. A call moves both memories
        // of channel c on by one sample, so an effect may call this once per channel and sample; a
        // second call would run two signals through the same filter memories.
        return applyOnePoleLowPass (applyOnePoleHighPass (x, kHp, b.runtime.filterStateA[c]), kLp, b.runtime.filterStateB[c]);
    }

    // Two delay lines feed each other: what leaves the left line goes, filtered and scaled, into
    // the right one and back again. Echoes therefore alternate between the sides, and a repeat
    // passes the band-pass once more on each crossing. The feedback runs from 0.1 to 0.34 as a
    // goes from 0 to 1, so repeats die away.
    void hazeDelay (LabEffectBlock& b)
    {
        const auto feedback = 0.1f + 0.24f * b.a;
        const auto kHp = b.coef (b.byTarget (460.0f, 300.0f, 220.0f));
        const auto kLp = b.coef (1800.0f + 2800.0f * b.a);
        const auto wet = 0.78f + 0.06f * b.a;
        // The requested echo time is 0.12 to 0.48 of a beat as m goes from 0 to 1; with a beat of
        // 0.5 s that is 60 to 240 ms. It is worked out for m0 and for m so that the delay can
        // glide between the two, since a jump of the read point would click.
        auto delayFor = [&] (float m) { return b.samples (b.beatSeconds * (0.12f + 0.36f * m), 64.0f, 1.4f); };
        const auto delays = b.glide (delayFor (b.m0), delayFor (b.m));
        auto& rt = b.runtime;
        auto* left = b.channel (0);
        auto* right = b.channels > 1 ? b.channel (1) : nullptr;
        float energy = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            const auto delay = delays.at (i);
            const auto inL = left[i];
            // With one channel the right line is fed the left input and keeps running, because the
            // left line takes its feedback from it.
            const auto inR = right != nullptr ? right[i] : inL;
            // Both reads come before the writes, so a delay of d returns the value pushed d
            // samples earlier and the loop is exactly d long. This needs delays of at least 1:
            // below that, the slot about to be overwritten, a whole ring old, would enter the
            // interpolation.
            const auto dL = rt.longDelayA.popSample (delay);
            const auto dR = rt.longDelayB.popSample (delay * (1.0f + 0.04f * b.motionAt (i)));
            const auto fbL = bandPass (b, 0, dR, kHp, kLp) * feedback;
            const auto fbR = bandPass (b, 1, dL, kHp, kLp) * feedback;
            rt.longDelayA.pushSample (0.22f * inL + fbL);
            rt.longDelayB.pushSample (0.22f * inR + fbR);
            left[i] = dL * wet + (b.insert ? inL : 0.0f);
            if (right != nullptr)
                right[i] = dR * wet + (b.insert ? inR : 0.0f);
            energy += 0.5f * (std::abs (dL) + std::abs (dR));
        }

        // The square root lifts quiet echoes: a per-frame mean of 0.04 gives 2.3 * 0.2 = 0.46, and
        // a feedback of 0.2 adds another 0.24.
        b.movement = labClamp01 (2.3f * std::sqrt (b.perSampleFrame (energy)) + 1.2f * feedback);
    }

    void bloomVerb (LabEffectBlock& b)
    {
        // The copy has to be taken before the reverb overwrites the block. It is read below in
        // insert mode alone, so otherwise the copying is skipped.
        if (b.insert)
            b.copyDryInput();

        const auto fullKit = b.target == LabTarget::FullKit;
        // With a and m at 1 the room size is at most 0.34 + 0.28 = 0.62 and the width at most 0.62
        // + 0.22 = 0.84, inside the reverb's range of 0 to 1. The full kit gets a room that grows
        // less with a, and a narrower image.
        runReverb (b, b.byTarget (0.26f, 0.30f, 0.34f) + (fullKit ? 0.2f : 0.28f) * b.a, 0.38f + 0.28f * b.m,
                   (fullKit ? 0.52f : 0.62f) + 0.22f * b.m);

        const auto kHp = b.coef (b.byTarget (420.0f, 280.0f, 200.0f));
        const auto kLp = b.coef (2600.0f + 2400.0f * b.a);
        const auto gain = 0.76f + 0.06f * b.a;
        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
                x[i] = bandPass (b, c, x[i], kHp, kLp) * gain + (b.insert ? b.dryInput.getSample (c, i) : 0.0f);
        }
    }

    // Two taps sweeping through a window of a delay line, each faded by a half sine of its ramp: the shared core
    // of Backwash and Ice Lock. The ramp lives in the runtime's phase; shape turns the tap sum into the wet sample.
    template <typename Shape>
    float runSweepingTaps (LabEffectBlock& b, float step, LabEffectBlock::Glide windows, LabEffectBlock::Glide offsets, Shape&& shape)
    {
        b.copyDryInput();
        auto& rt = b.runtime;
        // Indexed by channel, so the block may have at most two channels.
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int i = 0; i < b.n; ++i)
        {
            // One subtraction is enough to wrap because the step stays far below 1: at most 2 / 32
            // from Backwash and 0.8 / 32 from Ice Lock. The ramp moves once per frame, outside the
            // channel loop, so both channels sweep together.
            rt.phase += step;
            if (rt.phase >= 1.0f)
                rt.phase -= 1.0f;

            const auto window = windows.at (i), offset = offsets.at (i);
            const auto r = rt.phase;
            // The taps run half a ramp apart. A tap's delay jumps back when its ramp wraps, and
            // there its sine is 0 while the other tap stands at its peak of 1, so the jump is not
            // heard. The squares of the two gains add up to 1 throughout: at r = 0.25 both are
            // about 0.707.
            const auto r2 = labWrapUnit (0.5f + r);
            const auto g1 = std::sin (pi * r), g2 = std::sin (pi * r2);

            for (int c = 0; c < b.channels; ++c)
            {
                const auto dry = b.dryInput.getSample (c, i);
                // Writing first makes a delay of 0 mean the current sample. The first read leaves
                // the read position alone and the second advances it, which gives one advance per
                // push; with two, the taps would drift away from the write position by a sample
                // per frame.
                lines[c]->pushSample (dry);
                const auto t1 = lines[c]->popSample (r * window + offset, false);
                const auto t2 = lines[c]->popSample (r2 * window + offset);
                const auto y = shape (c, t1 * g1 + t2 * g2);
                b.channel (c)[i] = shape.output (dry, y);
                // The wet sample is summed as it was before shape.output mixed it, so the insert
                // setting does not alter the returned sum.
                sum += std::abs (y);
            }
        }
        return sum;
    }

    void backwash (LabEffectBlock& b)
    {
        auto windowFor = [&] (float m) { return b.samples (0.1f + 0.4f * m, 80.0f, 0.8f); };
        auto offsetFor = [&] (float a) { return b.samples (0.018f + 0.14f * a, 24.0f, 0.3f); };

        // The call operator turns the tap sum into the wet sample and output mixes it with the dry
        // one. The initializer below fills the members by position, so its values must keep the
        // order of the declarations.
        struct Shape
        {
            LabEffectBlock& b;
            float kHp, kLp;
            LabSoftClip clip;
            float gain, insertGain;
            // Although const, this advances the channel's filter memories through b, so it must
            // run once per channel and sample.
            float operator() (int c, float taps) const noexcept { return clip (bandPass (b, c, taps, kHp, kLp)) * gain; }
            float output (float dry, float y) const noexcept { return b.insert ? dry + y * insertGain : y; }
        } shape { b, b.coef (b.byTarget (420.0f, 280.0f, 220.0f)), b.coef (2400.0f + 2600.0f * b.a), LabSoftClip (1.02f + 0.18f * b.a),
                  0.86f + 0.1f * b.a, 0.72f + 0.1f * b.a };

        // The ramp crosses the window at twice the pace of time, so each tap plays it backwards at its own pitch (at
        // the pace of time the taps would freeze on one sample each).
        const auto window = windowFor (b.m);
        // With a window of 8000 the step is 1/4000, so a tap's delay grows by 2 samples per frame
        // while the line moves on by 1, and the read point walks back by 1. The step is fixed for
        // the block while the window glides, so the speed strays slightly from exact reverse as m
        // moves. The floor of 32 bounds the step for tiny windows.
        const auto sum = runSweepingTaps (b, 2.0f / std::max (32.0f, window), b.glide (windowFor (b.m0), window),
                                          b.glide (offsetFor (b.a0), offsetFor (b.a)), shape);
        b.activity = labClamp01 (0.08f + 0.12f * b.a + 0.1f * b.m);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.18f * b.m);
    }

    void iceLock (LabEffectBlock& b)
    {
        auto grainFor = [&] (float a) { return b.samples (0.06f + 0.54f * a, 64.0f, 0.85f); };

        struct Shape
        {
            LabEffectBlock& b;
            float kHp, kLp, level;
            LabSoftClip clip;
            float insertGain;
            // The level acts before the clip and so also sets how hard the clip is driven, unlike
            // the gain in Backwash, which follows the clip.
            float operator() (int c, float taps) const noexcept { return clip (bandPass (b, c, taps, kHp, kLp) * level); }
            float output (float dry, float y) const noexcept { return b.insert ? 0.82f * dry + y * insertGain : y; }
        } shape { b, b.coef (b.byTarget (240.0f, 160.0f, 120.0f)), b.coef (1800.0f + 5200.0f * (1.0f - b.m)), 0.84f + 0.16f * b.a,
                  LabSoftClip (1.04f + 0.18f * b.m), 0.3f + 0.34f * b.a };

        const auto grain = grainFor (b.a);
        // The delay grows by 0.08 samples per frame at m = 0 and by 0.8 at m = 1, so the taps play
        // forwards at 0.92 down to 0.2 of normal speed, and the pitch sinks with it. The offset
        // stays at 20 samples.
        const auto sum = runSweepingTaps (b, (0.08f + 0.72f * b.m) / std::max (32.0f, grain), b.glide (grainFor (b.a0), grain),
                                          b.glide (20.0f, 20.0f), shape);
        b.activity = labClamp01 (0.08f + 0.12f * b.a + 0.1f * b.m);
        b.movement = labClamp01 (1.9f * b.perProcessedSample (sum) + 0.18f * b.m);
    }

    void springRiot (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto feedback = 0.22f + 0.64f * b.a;
        const auto kLp = b.coef (6800.0f - 5200.0f * b.m);
        const auto kHp = b.coef (180.0f + 420.0f * b.a);
        const auto wobbleDepth = 0.01f + 0.03f * b.a;
        const auto rate = 0.09f + 0.24f * b.a;
        auto delayFor = [&] (float a) { return b.samples (0.018f + 0.055f * a, 12.0f, 0.18f); };
        const auto delays = b.glide (delayFor (b.a0), delayFor (b.a));
        auto& rt = b.runtime;
        const bool stereo = b.channels > 1;
        float sum = 0.0f;

        // The fresh input joins the other line's output ahead of the filters, and the feedback
        // factor, 0.22 to 0.86 for a from 0 to 1, scales both. It advances the memories of channel
        // c, so it runs once per side and frame, even with one channel.
        auto feed = [&] (int c, float in, float delayed)
        {
            return applyOnePoleHighPass (applyOnePoleLowPass (0.16f * in + delayed, kLp, rt.filterStateB[c]), kHp, rt.filterStateA[c]) * feedback;
        };

        for (int i = 0; i < b.n; ++i)
        {
            const auto delay = delays.at (i);
            // Here the phase is an angle for the sine, not the 0 to 1 ramp that the sweeping taps
            // keep in the same field.
            const auto wobble = 1.0f + std::sin (rt.phase) * wobbleDepth;
            b.advance (rt.phase, rate);
            const auto inL = b.dryInput.getSample (0, i);
            const auto inR = stereo ? b.dryInput.getSample (1, i) : inL;
            const auto dA = rt.longDelayA.popSample (delay * wobble);
            // One line is multiplied by the wobble and the other divided by it, so one stretches
            // as the other shrinks, and the factor 1.19 keeps their echoes from coinciding. With a
            // delay of 1000 and a wobble of 1.04 the reads lie at 1040 and about 1144.
            const auto dB = rt.longDelayB.popSample (1.19f * delay / wobble);
            const auto fL = feed (0, inL, dB);
            const auto fR = feed (1, inR, dA);
            rt.longDelayA.pushSample (0.16f * inL + fL);
            rt.longDelayB.pushSample (0.16f * inR + fR);

            // The filtered feed already holds the current input, so some sound comes out at once,
            // ahead of the first echo in dA.
            const auto yL = 0.64f * fL + dA;
            b.channel (0)[i] = b.insert ? inL + 0.72f * yL : 0.76f * yL;
            sum += std::abs (yL);
            if (stereo)
            {
                const auto yR = 0.64f * fR + dB;
                b.channel (1)[i] = b.insert ? inR + 0.72f * yR : 0.76f * yR;
                sum += std::abs (yR);
            }
        }

        b.activity = labClamp01 (0.08f + 0.16f * b.a + 0.08f * b.m);
        b.movement = labClamp01 (2.0f * b.perProcessedSample (sum) + 0.12f * b.a);
    }

    // The level both channels of the dry copy share: the mean of their absolute values.
    float dryLevel (const LabEffectBlock& b, int i) noexcept
    {
        // With one channel the left value counts twice, so the mean is that value itself: 0.5 *
        // (0.4 + 0.4) = 0.4.
        const auto left = std::abs (b.dryInput.getSample (0, i));
        return 0.5f * (left + (b.channels > 1 ? std::abs (b.dryInput.getSample (1, i)) : left));
    }

    // A reverb whose filtered output is scaled per sample by a gain computed from the dry level (ducking or
    // gating): the shared core of Duck Halo and Gate Chapel.
    template <typename Gain>
    float runKeyedReverb (LabEffectBlock& b, float kHp, float kLp, float level, Gain&& gainFor)
    {
        // On entry the channels must hold the wet reverb and dryInput the untouched input, so
        // callers run copyDryInput, then runReverb, then this.
        float sum = 0.0f;
        for (int i = 0; i < b.n; ++i)
        {
            // The gain is taken once per frame, ahead of the channel loop, because gainFor
            // advances an envelope follower. A call per channel would run that envelope too fast
            // and give the sides different gains.
            const auto g = gainFor (dryLevel (b, i)) * level;
            for (int c = 0; c < b.channels; ++c)
            {
                auto& x = b.channel (c)[i];
                const auto y = bandPass (b, c, x, kHp, kLp) * g;
                x = b.insert ? b.dryInput.getSample (c, i) + y : y;
                sum += std::abs (y);
            }
        }
        return sum;
    }

    void duckHalo (LabEffectBlock& b)
    {
        b.copyDryInput();
        runReverb (b, 0.2f + 0.58f * b.m, 0.3f + 0.34f * (1.0f - b.m), 0.6f + 0.28f * b.m);

        const auto attack = b.env (0.003f + 0.004f * (1.0f - b.a));
        const auto release = b.env (0.08f + 0.24f * b.m);
        const auto depth = 0.2f + 0.72f * b.a;
        auto& follower = b.runtime.auxState[0];
        const auto sum = runKeyedReverb (b, b.coef (b.byTarget (360.0f, 240.0f, 180.0f)), b.coef (2200.0f + 2600.0f * b.m),
                                         0.78f + 0.08f * b.m, [&] (float level)
        {
            // At a = 1 the depth is 0.92, so an envelope of 0.5 leaves a gain of 0.54 and an
            // envelope of 1 leaves 0.08. The lower limit keeps louder input from driving the gain
            // through zero, which would flip the sign of the reverb.
            return juce::jlimit (0.08f, 1.0f, 1.0f - followEnvelope (level, attack, release, follower) * depth);
        });

        b.activity = labClamp01 (0.08f + 0.12f * b.a + 0.06f * b.m);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.14f * b.m);
    }

    void gateChapel (LabEffectBlock& b)
    {
        b.copyDryInput();
        runReverb (b, 0.34f + 0.5f * b.a, 0.22f + 0.2f * (1.0f - b.m), 0.68f + 0.2f * b.a);

        const auto attack = b.env (0.0015f);
        const auto release = b.env (0.024f + 0.16f * (1.0f - b.m));
        // The threshold falls from 0.105 to 0.025 as a rises, and the range shrinks or grows with
        // it so that the gate is fully open at an envelope of 0.24 whatever a is.
        const auto threshold = 0.025f + 0.08f * (1.0f - b.a);
        const auto range = std::max (0.01f, 0.24f - threshold);
        const auto exponent = 0.6f + 1.8f * (1.0f - b.m);
        auto& follower = b.runtime.auxState[0];
        const auto sum = runKeyedReverb (b, b.coef (b.target == LabTarget::Shells ? 180.0f : 220.0f), b.coef (2600.0f + 3400.0f * b.a),
                                         0.84f + 0.1f * b.a, [&] (float level)
        {
            const auto open = labClamp01 ((followEnvelope (level, attack, release, follower) - threshold) / range);
            // At a = 1 an envelope of 0.1 gives an opening of about 0.35, which the exponent turns
            // into 0.08 at m = 0 and 0.53 at m = 1. At 0 and 1 the power would change nothing, so
            // it is skipped.
            return open <= 0.0f || open >= 1.0f ? open : std::pow (open, exponent);
        });

        b.activity = labClamp01 (0.08f + 0.12f * b.a + 0.06f * b.m);
        b.movement = labClamp01 (1.9f * b.perProcessedSample (sum) + 0.1f * b.a);
    }

    void haloLift (LabEffectBlock& b)
    {
        const LabSoftClip clip (1.02f + 0.18f * b.a);
        b.copyDryInput();
        runReverb (b, 0.26f + 0.6f * b.a, 0.2f + 0.26f * (1.0f - b.m), 0.72f + 0.22f * b.m);

        const auto kHp = b.coef (b.byTarget (280.0f, 200.0f, 160.0f));
        const auto kLp = b.coef (2200.0f + 5200.0f * b.m);
        const auto kHp40 = b.coef (40.0f);
        auto& rt = b.runtime;
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto h = applyOnePoleHighPass (x[i], kHp, rt.filterStateA[c]);
                // Taking the absolute value folds the negative half waves up, which doubles the
                // frequency of a sine and so adds an octave. It also adds a constant offset, which
                // the 40 Hz high-pass removes; envelopeState serves as that filter's memory.
                const auto u = applyOnePoleLowPass (applyOnePoleHighPass (std::abs (h), kHp40, rt.envelopeState[c]), kLp, rt.filterStateB[c]);
                const auto y = clip (h * (0.32f + 0.18f * b.m) + u * (0.44f + 0.86f * b.a))
                             * (0.74f + 0.1f * b.m);
                x[i] = b.insert ? b.dryInput.getSample (c, i) + 0.7f * y : y;
                sum += std::abs (y);
            }
        }

        b.activity = labClamp01 (0.08f + 0.12f * b.a + 0.08f * b.m);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.16f * b.m);
    }

    void roomBounce (LabEffectBlock& b)
    {
        b.copyDryInput();
        const auto kHp = b.coef (220.0f + 280.0f * b.m);
        const auto kLp = b.coef (2600.0f + 2600.0f * (1.0f - b.m));
        const LabSoftClip clip (1.02f + 0.12f * b.a);
        const auto insertGain = 0.62f + 0.22f * b.a;
        auto& rt = b.runtime;
        LabDelayLine* lines[] { &rt.longDelayA, &rt.longDelayB };
        float sum = 0.0f;

        for (int c = 0; c < b.channels; ++c)
        {
            auto* x = b.channel (c);
            for (int i = 0; i < b.n; ++i)
            {
                const auto a = b.amountAt (i);
                const auto stretch = 1.0f + 0.24f * b.motionAt (i);
                // The first tap comes sooner on the left and later on the right, which spreads the
                // image as motion rises. With sr at 48000, an amount of 0.5 and a motion of 1, the
                // 576 samples become about 465 and 714. The second tap is not stretched, and the
                // third is stretched alike on both sides.
                const auto scale = c == 0 ? 1.0f / stretch : stretch;
                const auto dry = b.dryInput.getSample (c, i);
                lines[c]->pushSample (dry);
                // The three reads share one position, so just the last one may advance it.
                const auto t1 = lines[c]->popSample (b.sr * (0.006f + 0.012f * a) * scale, false);
                const auto t2 = lines[c]->popSample (b.sr * (0.012f + 0.022f * a), false);
                const auto t3 = lines[c]->popSample (b.sr * (0.02f + 0.034f * a) * stretch);
                const auto y = clip (bandPass (b, c, 0.52f * t1 + 0.34f * t2 + 0.22f * t3, kHp, kLp));
                x[i] = b.insert ? dry + y * insertGain : y;
                sum += std::abs (y);
            }
        }

        b.activity = labClamp01 (0.08f + 0.1f * b.a + 0.06f * b.m);
        b.movement = labClamp01 (1.8f * b.perProcessedSample (sum) + 0.1f * b.m);
    }
}

// The table refers to an array with static storage, so it stays valid after the call. The effects
// above have internal linkage and are reached through their row here, so a new one needs its own
// row.
LabEffectTable labEffectsDelaySpace() noexcept
{
    static constexpr LabEffectEntry entries[] {
        { LabEffectType::HazeDelay, hazeDelay },
        { LabEffectType::BloomVerb, bloomVerb },
        { LabEffectType::Backwash, backwash },
        { LabEffectType::SpringRiot, springRiot },
        { LabEffectType::DuckHalo, duckHalo },
        { LabEffectType::IceLock, iceLock },
        { LabEffectType::HaloLift, haloLift },
        { LabEffectType::GateChapel, gateChapel },
        { LabEffectType::RoomBounce, roomBounce },
    };
    return { entries, std::size (entries) };
}

} // namespace tolvane
