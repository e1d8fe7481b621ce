/*
 * Turns one recorded sound into a randomly altered copy and lets the analysis read that copy as if
 * it were a file. Pitch and length change first, then channels and start, then tone, dynamics and
 * room, and last the fade, noise, sample rate, level and bit depth. One random generator, seeded
 * per variant, runs through all these steps, so adding, removing or moving a draw changes
 * everything after it for the same seed. Audio stays at the source rate until the rate change near
 * the end, and the finished buffer goes to the reader with its new rate.
 */
#include "SampleVariants.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace tolvane::training
{
namespace
{
    using Buffer = juce::AudioBuffer<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Takes exactly one draw, with low included; chance below also takes one, whatever its
    // outcome.
    float uniform (juce::Random& random, float low, float high) { return low + (high - low) * random.nextFloat(); }
    bool chance (juce::Random& random, float p) { return random.nextFloat() < p; }

    // Reads the buffer at fractional positions start + i * step (linear interpolation), at most maxLength.
    Buffer resample (const Buffer& in, double step, int maxLength)
    {
        const int inLength = in.getNumSamples();
        // Stops early enough that every position has a right-hand neighbour: 101 samples at step 2
        // give 50 outputs, the last at position 98. An empty input gives a negative count, which
        // is clamped to 0.
        const int length = juce::jlimit (0, maxLength, static_cast<int> (std::floor ((inLength - 1) / step)));
        // Allocates at least one sample so the pointers are valid; the setSize at the end cuts the
        // buffer to the real length, which may be 0.
        Buffer out (in.getNumChannels(), juce::jmax (1, length));
        out.clear();
        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            const float* x = in.getReadPointer (c);
            float* y = out.getWritePointer (c);
            for (int i = 0; i < length; ++i)
            {
                const double position = i * step;
                const int index = static_cast<int> (position);
                const auto fraction = static_cast<float> (position - index);
                // Position 1.5 gives the midpoint of samples 1 and 2. The index limit keeps the
                // neighbour inside the input.
                y[i] = x[index] + (x[juce::jmin (inLength - 1, index + 1)] - x[index]) * fraction;
            }
        }
        out.setSize (out.getNumChannels(), length, true, true, true);
        return out;
    }

    // Overlap-add time stretch with 40 ms Hann grains: factor > 1 is longer, the pitch stays.
    Buffer stretch (const Buffer& in, double factor, double rate, int maxLength)
    {
        // At 44,100 Hz a grain has 1764 samples; the minimum of 64 keeps grains usable at very low
        // rates.
        const int grain = juce::jmax (64, static_cast<int> (0.04 * rate));
        const int hopOut = grain / 2;
        // Grains are laid down every half grain but picked up at another spacing: with factor 1.1
        // and a hop of 882, the input advances about 802 samples a grain, so the same material
        // lasts longer.
        const double hopIn = hopOut / factor;
        const int inLength = in.getNumSamples();
        const int length = juce::jmin (maxLength, static_cast<int> (inLength * factor));
        // One extra grain of room, because the last grain starts before `length` and runs past it;
        // the surplus is cut off at the end.
        Buffer out (in.getNumChannels(), juce::jmax (1, length + grain));
        out.clear();
        std::vector<float> window (static_cast<size_t> (grain));
        // Divided by the grain and not by one less, so two windows half an even grain apart add up
        // to exactly 1 and the overlap keeps the level.
        for (int i = 0; i < grain; ++i)
            window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * i / grain);

        for (int g = 0; g * hopOut < length; ++g)
        {
            const int from = static_cast<int> (g * hopIn);
            for (int c = 0; c < in.getNumChannels(); ++c)
            {
                const float* x = in.getReadPointer (c);
                float* y = out.getWritePointer (c);
                // The second condition ends a grain where the input ends, which leaves the rest of
                // it silent.
                for (int i = 0; i < grain && from + i < inLength; ++i)
                    y[g * hopOut + i] += x[from + i] * window[static_cast<size_t> (i)];
            }
        }
        // The first half grain has only one window over it: restore its level.
        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            float* y = out.getWritePointer (c);
            // The first grain starts at input sample 0, so the plain input is what a full window
            // would give. It joins smoothly: at the end of this stretch the first window is at 1
            // and the second starts from 0.
            for (int i = 0; i < hopOut; ++i)
                y[i] = in.getSample (c, juce::jmin (inLength - 1, i));
        }
        out.setSize (out.getNumChannels(), juce::jmax (1, length), true, true, true);
        return out;
    }

    // Works in place. Each channel gets its own filter starting from silence, so no state leaks
    // from one channel into the next; only the coefficients are shared.
    void filter (Buffer& audio, Coefficients::Ptr coefficients)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            juce::dsp::IIR::Filter<float> f (coefficients);
            float* x = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                x[i] = f.processSample (x[i]);
        }
    }

    void equalise (Buffer& audio, double rate, juce::Random& random)
    {
        // A ceiling just below half the sample rate for the drawn corner frequencies: at 22,050 Hz
        // a drawn 16,000 Hz becomes about 9,922 Hz.
        const auto nyquist = static_cast<float> (0.45 * rate);
        // One draw tips both shelves in opposite directions: a tilt of 6 lowers the bass by 3 dB
        // and raises the treble by 3 dB.
        const float tilt = uniform (random, -7.0f, 7.0f);
        filter (audio, Coefficients::makeLowShelf (rate, uniform (random, 120.0f, 400.0f), 0.7f,
                                                   juce::Decibels::decibelsToGain (-0.5f * tilt)));
        filter (audio, Coefficients::makeHighShelf (rate, juce::jmin (nyquist, uniform (random, 2000.0f, 7000.0f)), 0.7f,
                                                    juce::Decibels::decibelsToGain (0.5f * tilt)));
        if (chance (random, 0.3f))
            filter (audio, Coefficients::makeHighPass (rate, uniform (random, 25.0f, 180.0f), uniform (random, 0.6f, 1.1f)));
        if (chance (random, 0.3f))
            filter (audio, Coefficients::makeLowPass (rate, juce::jmin (nyquist, uniform (random, 3000.0f, 16000.0f)),
                                                      uniform (random, 0.6f, 1.1f)));
        if (chance (random, 0.35f))
            filter (audio, Coefficients::makePeakFilter (rate, juce::jmin (nyquist, uniform (random, 150.0f, 8000.0f)),
                                                         uniform (random, 1.0f, 8.0f),
                                                         juce::Decibels::decibelsToGain (uniform (random, -8.0f, 12.0f))));
    }

    void compress (Buffer& audio, double rate, juce::Random& random)
    {
        const float peak = juce::jmax (1.0e-6f, audio.getMagnitude (0, audio.getNumSamples()));
        // Relative to the sound's own peak, so quiet and loud sources are compressed alike. The
        // floor on the peak keeps the threshold above zero for silence.
        const float threshold = peak * juce::Decibels::decibelsToGain (uniform (random, -24.0f, -6.0f));
        const float ratio = uniform (random, 2.0f, 10.0f);
        // Turns a time constant into a per-sample step: 10 ms at 44,100 Hz gives 1 - exp(-1/441),
        // about 0.0023.
        const auto attack = static_cast<float> (1.0 - std::exp (-1.0 / (uniform (random, 0.0005f, 0.012f) * rate)));
        const auto release = static_cast<float> (1.0 - std::exp (-1.0 / (uniform (random, 0.04f, 0.25f) * rate)));
        float envelope = 0.0f;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            float level = 0.0f;
            // Follows the loudest channel and applies one gain to all, so the stereo balance does
            // not shift.
            for (int c = 0; c < audio.getNumChannels(); ++c)
                level = juce::jmax (level, std::abs (audio.getSample (c, i)));
            envelope += (level - envelope) * (level > envelope ? attack : release);
            // An envelope 12 dB over the threshold at ratio 4 gets a gain of 0.25 to the power
            // 0.75, about -9 dB, which leaves it 3 dB over.
            const float gain = envelope > threshold ? std::pow (threshold / envelope, 1.0f - 1.0f / ratio) : 1.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.setSample (c, i, audio.getSample (c, i) * gain);
        }
    }

    void saturate (Buffer& audio, juce::Random& random)
    {
        const float peak = juce::jmax (1.0e-6f, audio.getMagnitude (0, audio.getNumSamples()));
        // Dividing by the peak makes the curve independent of level: the loudest sample meets tanh
        // at 1.5 to 8.
        const float drive = uniform (random, 1.5f, 8.0f) / peak;
        // Brings the loudest sample back to its old height, so only what lies below it gains: at
        // the mildest drive, very quiet samples rise by about 1.66.
        const float norm = 1.0f / std::tanh (drive * peak);
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            float* x = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                x[i] = peak * norm * std::tanh (drive * x[i]);
        }
    }

    // A synthesised small room (sparse early reflections, short decay) or plate (dense, bright, longer).
    std::vector<float> roomResponse (double rate, juce::Random& random, bool plate)
    {
        const float decay = plate ? uniform (random, 0.25f, 1.0f) : uniform (random, 0.06f, 0.35f);
        // Longer than the decay time, since the tail is only 60 dB down at `decay`: exp(-6.9) is
        // about 0.001.
        const int length = static_cast<int> (rate * decay * 1.4);
        std::vector<float> ir (static_cast<size_t> (juce::jmax (1, length)), 0.0f);
        float low = 0.0f;
        const float damping = plate ? 0.7f : uniform (random, 0.15f, 0.5f);
        for (int i = 0; i < length; ++i)
        {
            const float t = static_cast<float> (i / rate);
            // White noise through a one-pole low-pass. A larger damping value follows the noise
            // more closely and sounds brighter.
            low += ((random.nextFloat() * 2.0f - 1.0f) - low) * damping;
            ir[static_cast<size_t> (i)] = low * std::exp (-6.9f * t / decay);
        }
        // Six reflections at random places in the first 30 ms. They are added to the noise, so two
        // that land on the same sample combine.
        if (! plate)
            for (int k = 0; k < 6; ++k)
                ir[static_cast<size_t> (random.nextInt (juce::jmax (1, juce::jmin (length, static_cast<int> (0.03 * rate)))))]
                    += uniform (random, -0.8f, 0.8f);
        return ir;
    }

    // Mixes in the reverberated signal in place and keeps the buffer's length, so a tail that
    // would ring past the end is dropped.
    void convolve (Buffer& audio, const std::vector<float>& ir, float wet)
    {
        const int n = audio.getNumSamples();
        const int total = n + static_cast<int> (ir.size());
        int order = 1;
        // The transform must hold the signal and the whole response, or the tail would wrap round
        // onto the start: a total of 50,000 needs order 16, which is 65,536.
        while ((1 << order) < total)
            ++order;
        const int size = 1 << order;
        juce::dsp::FFT fft (order);
        // The real-only transform works in place on twice its size in floats, to have room for the
        // complex bins.
        std::vector<float> response (static_cast<size_t> (2 * size), 0.0f);
        std::copy (ir.begin(), ir.end(), response.begin());
        fft.performRealOnlyForwardTransform (response.data());
        float irEnergy = 0.0f;
        for (auto v : ir)
            irEnergy += v * v;
        // Scales the response to unit energy, so `wet` means about the same for a short room and a
        // long plate. The floor avoids dividing by zero.
        const float scale = 1.0f / std::sqrt (juce::jmax (1.0e-9f, irEnergy));

        std::vector<float> work (static_cast<size_t> (2 * size));
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + n, work.begin());
            fft.performRealOnlyForwardTransform (work.data());
            // Multiplying spectra convolves the signals. For real signals the upper bins mirror
            // the lower ones, so those up to the middle are enough.
            for (int k = 0; k <= size / 2; ++k)
            {
                const std::complex<float> a (work[static_cast<size_t> (2 * k)], work[static_cast<size_t> (2 * k + 1)]);
                const std::complex<float> b (response[static_cast<size_t> (2 * k)], response[static_cast<size_t> (2 * k + 1)]);
                const auto p = a * b;
                work[static_cast<size_t> (2 * k)] = p.real();
                work[static_cast<size_t> (2 * k + 1)] = p.imag();
            }
            fft.performRealOnlyInverseTransform (work.data());
            float* x = audio.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = (1.0f - wet) * x[i] + wet * scale * work[static_cast<size_t> (i)];
        }
    }

    // Handles one and two channels only, which the caller ensures by clamping the target. It draws
    // random numbers only when going from mono to stereo.
    Buffer toChannels (const Buffer& in, int channels, double rate, juce::Random& random)
    {
        if (channels == in.getNumChannels())
            return in;
        Buffer out (channels, in.getNumSamples());
        if (channels == 1)
        {
            out.copyFrom (0, 0, in, 0, 0, in.getNumSamples());
            out.addFrom (0, 0, in, 1, 0, in.getNumSamples());
            // Halving the sum gives the average of the two channels, which cannot exceed the
            // louder one.
            out.applyGain (0.5f);
            return out;
        }
        // Mono to stereo: the right channel a few milliseconds later and a little quieter.
        const int delay = random.nextInt (juce::jmax (1, static_cast<int> (0.004 * rate)));
        // Needed because the right channel is added to, not overwritten, and its first `delay`
        // samples are never written.
        out.clear();
        out.copyFrom (0, 0, in, 0, 0, in.getNumSamples());
        if (delay < in.getNumSamples())
            out.addFrom (1, delay, in, 0, 0, in.getNumSamples() - delay, uniform (random, 0.7f, 1.0f));
        return out;
    }
}

SampleVariant makeSampleVariant (const Buffer& source, double rate, juce::int64 seed, double keepSeconds)
{
    juce::Random random (seed);
    SampleVariant variant;

    // Pitch (played faster or slower) up to 4 semitones, then a small stretch that keeps the pitch.
    const double speed = std::pow (2.0, uniform (random, -4.0f, 4.0f) / 12.0);
    // About a third of variants are stretched; exactly 1.0 marks the others, and the comparison
    // further down relies on that to skip the stretch.
    const double factor = chance (random, 0.35f) ? uniform (random, 0.9f, 1.12f) : 1.0;
    // Seven in ten keep the source rate. Of all variants, 15% go to 48,000 Hz and 7.5% each to
    // 22,050 and 32,000 Hz.
    const double outRate = chance (random, 0.3f) ? (chance (random, 0.5f) ? 48000.0 : (chance (random, 0.5f) ? 22050.0 : 32000.0))
                                                 : rate;
    // The length of the full sound, not of the part kept: 1 s at speed 1.25 and factor 1.1 is 0.88
    // s.
    const double wholeSeconds = source.getNumSamples() / rate / speed * factor;
    // Counted at the output rate, with a few spare samples: 2 s at 48,000 Hz is 96,016.
    const int keep = static_cast<int> (std::ceil (keepSeconds * outRate)) + 16;

    // Work at the source rate over the part that will be kept, then move to the output rate.
    Buffer audio = resample (source, speed, static_cast<int> (keep * rate / outRate / factor) + 64);
    if (factor != 1.0)
        audio = stretch (audio, factor, rate, static_cast<int> (keep * rate / outRate) + 64);

    // Three minus the channel count swaps mono and stereo in a fifth of the variants.
    const int channels = chance (random, 0.2f) ? 3 - source.getNumChannels() : source.getNumChannels();
    audio = toChannels (audio, juce::jlimit (1, 2, channels), rate, random);

    // Start: a few milliseconds cut into the attack, or some silence before it.
    if (chance (random, 0.3f))
    {
        const int trim = random.nextInt (juce::jmax (1, static_cast<int> (0.006 * rate)));
        Buffer trimmed (audio.getNumChannels(), juce::jmax (1, audio.getNumSamples() - trim));
        for (int c = 0; c < audio.getNumChannels(); ++c)
            trimmed.copyFrom (c, 0, audio, c, trim, trimmed.getNumSamples());
        audio = trimmed;
    }
    else if (chance (random, 0.3f))
    {
        const int lead = random.nextInt (juce::jmax (1, static_cast<int> (0.015 * rate)));
        Buffer led (audio.getNumChannels(), audio.getNumSamples() + lead);
        led.clear();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            led.copyFrom (c, lead, audio, c, 0, audio.getNumSamples());
        audio = led;
    }

    equalise (audio, rate, random);
    // The bandwidth of a recording made at 11, 16 or 22 kHz, for every class alike: many recorded sources
    // are, so a missing top octave must not tell the class.
    if (chance (random, 0.3f))
    {
        const float rates[] = { 11025.0f, 16000.0f, 22050.0f };
        // A drawn 11,025 Hz gives a cutoff of about 4,961 Hz. The first term keeps the cutoff
        // valid when the working rate is itself low.
        const auto cutoff = juce::jmin (static_cast<float> (0.45 * rate), 0.45f * rates[random.nextInt (3)]);
        // Two passes double the slope to about 24 dB an octave, closer to the steep edge of a real
        // low-rate recording.
        for (int pass = 0; pass < 2; ++pass)
            filter (audio, Coefficients::makeLowPass (rate, cutoff, 0.7071f));
    }
    if (chance (random, 0.4f))
        compress (audio, rate, random);
    if (chance (random, 0.3f))
        saturate (audio, random);
    if (chance (random, 0.35f))
        convolve (audio, roomResponse (rate, random, chance (random, 0.4f)), uniform (random, 0.1f, 0.45f));

    // Fade-out over the end of a shortened sound.
    double seconds = wholeSeconds;
    if (chance (random, 0.3f) && wholeSeconds > 0.15)
    {
        // The shortened length also replaces the reported one, so the seconds match what is heard.
        seconds = wholeSeconds * uniform (random, 0.45f, 1.0f);
        const int end = juce::jmin (audio.getNumSamples(), static_cast<int> (seconds * rate));
        // Never longer than the sound up to `end`, so the loop below cannot start before sample 0.
        const int fade = juce::jmax (1, juce::jmin (end, static_cast<int> (uniform (random, 0.01f, 0.25f) * rate)));
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            float* x = audio.getWritePointer (c);
            // Falls in a straight line from full level: with a fade of 4 the gains are 1, 0.75,
            // 0.5 and 0.25, and the buffer is cut right after.
            for (int i = end - fade; i < end; ++i)
                x[i] *= static_cast<float> (end - i) / static_cast<float> (fade);
        }
        audio.setSize (audio.getNumChannels(), juce::jmax (1, end), true, true, true);
    }

    float peak = audio.getMagnitude (0, audio.getNumSamples());
    if (chance (random, 0.3f))
    {
        // White noise 30 to 62 dB below the peak. It comes after the fade, so it stays level
        // beneath the faded end.
        const float level = peak * juce::Decibels::decibelsToGain (uniform (random, -62.0f, -30.0f));
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
        // The noise can raise the peak, and the final gain divides by it, so it is measured again.
        peak = audio.getMagnitude (0, audio.getNumSamples());
    }

    // Band-limit and change the rate.
    if (outRate != rate)
    {
        // Only a lower rate needs this: content above half the new rate would fold back as false
        // tones. The two filters, with these Q values, form one fourth-order Butterworth low-pass.
        if (outRate < rate)
        {
            const auto cutoff = static_cast<float> (0.45 * outRate);
            filter (audio, Coefficients::makeLowPass (rate, cutoff, 0.54f));
            filter (audio, Coefficients::makeLowPass (rate, cutoff, 1.31f));
        }
        // The step is the ratio of the rates: 44,100 to 22,050 Hz reads every second sample.
        audio = resample (audio, rate / outRate, keep);
    }
    else if (chance (random, 0.2f))
    {
        filter (audio, Coefficients::makeLowPass (rate, uniform (random, 4000.0f, 11000.0f), 0.7f));
    }
    // Still needed without a rate change, because the margin in the first resampling and any
    // silence put in front can exceed the limit.
    if (audio.getNumSamples() > keep)
        audio.setSize (audio.getNumChannels(), keep, true, true, true);

    // Level, then fewer bits.
    const float gain = uniform (random, 0.08f, 0.99f) / juce::jmax (1.0e-6f, peak);
    audio.applyGain (gain);
    if (chance (random, 0.15f))
    {
        // Gives 128 to 2048 steps per unit, the resolution of 8 to 12 bit audio. It follows the
        // gain, so quiet variants lose more detail.
        const float steps = static_cast<float> (1 << (random.nextInt (5) + 7));
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            float* x = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                x[i] = std::round (x[i] * steps) / steps;
        }
    }

    variant.audio = std::move (audio);
    variant.sampleRate = outRate;
    variant.seconds = seconds;
    return variant;
}

// Passes no stream to the base class, since the samples come from memory; the fields set here are
// what callers such as the analysis read about the sound.
BufferAudioReader::BufferAudioReader (const juce::AudioBuffer<float>& source, double rate)
    : juce::AudioFormatReader (nullptr, "Memory"), buffer (source)
{
    sampleRate = rate;
    bitsPerSample = 32;
    // Tells the base class that the integer buffers handed to readSamples are filled with floats,
    // which is why the cast there is right.
    usesFloatingPointData = true;
    lengthInSamples = buffer.getNumSamples();
    numChannels = static_cast<unsigned int> (buffer.getNumChannels());
}

bool BufferAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    for (int c = 0; c < numDestChannels; ++c)
    {
        // A null entry means that the caller does not want this channel.
        if (destChannels[c] == nullptr)
            continue;
        auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
        // A request for more channels than exist repeats the last one, so a mono buffer fills both
        // sides.
        const int channel = juce::jmin (c, buffer.getNumChannels() - 1);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = startSampleInFile + i;
            // Positions before the start or past the end read as silence, so a caller may ask
            // beyond the length.
            dest[i] = index >= 0 && index < buffer.getNumSamples() ? buffer.getSample (channel, static_cast<int> (index)) : 0.0f;
        }
    }
    return true;
}

} // namespace tolvane::training
