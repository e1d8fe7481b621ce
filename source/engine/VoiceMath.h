#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvane
{

// Sine to within about 1e-7 of std::sin for |x| up to a few thousand radians, written so that a loop over an array
// vectorises: the argument loses whole turns (in two parts, so the loss is exact), is folded into [-pi/2, pi/2] and
// goes through an odd polynomial of degree 11.
forcedinline float voiceSin (float x) noexcept
{
    constexpr float invTwoPi = 0.159154943f;
    constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23: adding and removing it rounds to a whole number
    constexpr float turnHigh = 6.28125f;         // 2 pi in two parts; k x turnHigh is exact for |k| < 2^16
    constexpr float turnLow = 1.93530717958647692e-3f;
    constexpr float pi = 3.14159265358979f;

    const auto k = (x * invTwoPi + roundingShift) - roundingShift;
    auto r = (x - k * turnHigh) - k * turnLow;
    // pi - r and -pi - r are exact where they are taken, so these are the folds r > pi / 2 and r < -pi / 2.
    r = std::min (r, pi - r);
    r = std::max (r, -pi - r);

    const auto r2 = r * r;
    const auto p = -1.66666667e-1f + r2 * (8.33333333e-3f + r2 * (-1.98412698e-4f + r2 * (2.75573192e-6f + r2 * -2.50521084e-8f)));
    return r + r * r2 * p;
}

// exp (x) to a few float ulps for x in [-87, 88], vectorisable: 2^n times a polynomial on [-ln 2 / 2, ln 2 / 2].
forcedinline float voiceExpInRange (float x) noexcept
{
    const auto n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
    const auto r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    auto p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const auto er = p * r * r + r + 1.0f;
    const auto bits = static_cast<int32_t> ((static_cast<uint32_t> (static_cast<int32_t> (n) + 127)) << 23);
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return er * scale;
}

// exp (x), the argument clamped to [-87, 88].
forcedinline float voiceExp (float x) noexcept
{
    return voiceExpInRange (std::min (std::max (x, -87.0f), 88.0f));
}

// tanh to within about 1e-7.
forcedinline float voiceTanh (float x) noexcept
{
    const auto magnitude = std::min (std::abs (x), 9.0f);
    return std::copysign (1.0f - 2.0f / (voiceExpInRange (2.0f * magnitude) + 1.0f), x);
}

// voiceTanh of every value, in three passes over the array: one loop of the whole keeps a branch that the compiler
// adds for the clamped magnitude and does not vectorise.
forcedinline void voiceTanhInPlace (float* values, int count) noexcept
{
    constexpr int part = 64;
    float magnitudes[part];

    for (int start = 0; start < count; start += part)
    {
        const auto n = std::min (part, count - start);
        auto* v = values + start;
        for (int i = 0; i < n; ++i)
            magnitudes[i] = std::min (std::abs (v[i]), 9.0f);
        for (int i = 0; i < n; ++i)
            magnitudes[i] = 1.0f - 2.0f / (voiceExpInRange (2.0f * magnitudes[i]) + 1.0f);
        for (int i = 0; i < n; ++i)
            v[i] = std::copysign (magnitudes[i], v[i]);
    }
}

// The first sample count n >= 1 at which a voice's elapsed time, float (n / sampleRate), exceeds `seconds` (the
// largest count when it never does): the frame at which a timed end comes, found once instead of compared per frame.
inline int64_t firstFrameAfter (float seconds, double sampleRate) noexcept
{
    constexpr auto never = std::numeric_limits<int64_t>::max();
    if (! (sampleRate > 0.0) || ! (static_cast<double> (seconds) * sampleRate < 1.0e15))
        return never;

    auto after = [sampleRate, seconds] (int64_t n) { return static_cast<float> (static_cast<double> (n) / sampleRate) > seconds; };
    auto n = std::max<int64_t> (1, static_cast<int64_t> (std::floor (static_cast<double> (seconds) * sampleRate)));
    while (n > 1 && after (n - 1))
        --n;
    while (! after (n))
        ++n;
    return n;
}

// exp (-rate x |t - centre|) at t = n / sampleRate for n = 0, 1, 2, ...: one multiplication a sample in double
// precision (within a few 1e-16 of the exact value after a million samples), recomputed once where t passes the
// centre.
struct ExpEnvelope
{
    double value = 1.0, grow = 1.0, decay = 1.0, rate = 0.0, centre = 0.0, sampleRate = 44100.0;
    int64_t index = 0, peak = 0;

    void start (double ratePerSecond, double rateOfSamples, double centreSeconds = 0.0) noexcept
    {
        rate = ratePerSecond;
        sampleRate = rateOfSamples;
        centre = centreSeconds;
        index = 0;
        peak = centre > 0.0 ? static_cast<int64_t> (std::ceil (centre * sampleRate)) : 0;
        grow = std::exp (rate / sampleRate);
        decay = std::exp (-rate / sampleRate);
        value = std::exp (-rate * centre);
    }

    // A decay (no centre) picked up at sample n.
    void startAt (double ratePerSecond, double rateOfSamples, int64_t n) noexcept
    {
        start (ratePerSecond, rateOfSamples);
        index = n;
        value = std::exp (-rate * static_cast<double> (n) / sampleRate);
    }

    float next() noexcept
    {
        const auto v = static_cast<float> (value);
        ++index;
        if (index < peak)
            value *= grow;
        else if (index == peak)
            value = std::exp (-rate * std::abs (static_cast<double> (index) / sampleRate - centre));
        else
            value *= decay;
        return v;
    }

    // The next `count` values. Past the centre they come as four interleaved products, each multiplied by decay^4
    // (within a few 1e-16 of one multiplication a sample, and not one long chain of dependent multiplications).
    void fill (float* out, int count) noexcept
    {
        if (index < peak)
        {
            // The values before the peak grow; next() takes the peak and what follows it.
            const auto rising = static_cast<int> (std::clamp<int64_t> (peak - 1 - index, 0, std::max (0, count)));
            for (int i = 0; i < rising; ++i)
            {
                out[i] = static_cast<float> (value);
                value *= grow;
            }
            index += rising;
            for (int i = rising; i < count; ++i)
                out[i] = next();
            return;
        }

        const auto d2 = decay * decay, d4 = d2 * d2;
        double v[4] { value, value * decay, value * d2, value * d2 * decay };
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                out[i + k] = static_cast<float> (v[k]);
                v[k] *= d4;
            }

        const auto rest = count - i;
        for (int k = 0; k < rest; ++k)
            out[i + k] = static_cast<float> (v[k]);

        value = v[rest];
        index += count;
    }
};

// The white noise of a voice: the same numbers as juce::Random::nextFloat from the same seed, inline.
struct VoiceNoise
{
    static constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

    int64_t seed = juce::Random().getSeed(); // seeded at random until a voice sets its own seed

    // The seed after `count` more numbers, by squaring the step (a step is seed -> multiplier x seed + increment).
    static int64_t advance (int64_t from, int count) noexcept
    {
        uint64_t jumpMultiplier = 1, jumpIncrement = 0, stepMultiplier = multiplier, stepIncrement = increment;

        for (auto n = static_cast<unsigned> (std::max (0, count)); n > 0; n >>= 1)
        {
            if ((n & 1) != 0)
            {
                jumpMultiplier *= stepMultiplier;
                jumpIncrement = jumpIncrement * stepMultiplier + stepIncrement;
            }
            stepIncrement *= stepMultiplier + 1;
            stepMultiplier *= stepMultiplier;
        }

        return static_cast<int64_t> ((jumpMultiplier * static_cast<uint64_t> (from) + jumpIncrement) & mask);
    }

    float next() noexcept
    {
        seed = static_cast<int64_t> ((static_cast<uint64_t> (seed) * multiplier + increment) & mask);
        return toFloat (static_cast<uint32_t> (static_cast<uint64_t> (seed) >> 16));
    }

    // 2 x next() - 1 for the next `count` (at most maxFill) numbers: four interleaved streams of seeds, then the
    // conversions together.
    static constexpr int maxFill = 64;

    void fillBipolar (float* out, int count) noexcept
    {
        jassert (count <= maxFill);
        count = std::min (count, maxFill);
        constexpr auto stride4Multiplier = multiplier * multiplier * multiplier * multiplier;
        constexpr auto stride4Increment = increment * (1 + multiplier + multiplier * multiplier
                                                       + multiplier * multiplier * multiplier);
        uint32_t bits[maxFill];
        uint64_t s[4];
        s[0] = (static_cast<uint64_t> (seed) * multiplier + increment) & mask;
        for (int k = 1; k < 4; ++k)
            s[k] = (s[k - 1] * multiplier + increment) & mask;

        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                bits[i + k] = static_cast<uint32_t> (s[k] >> 16);
                s[k] = (s[k] * stride4Multiplier + stride4Increment) & mask;
            }
        for (int k = 0; i + k < count; ++k)
            bits[i + k] = static_cast<uint32_t> (s[k] >> 16);

        for (int j = 0; j < count; ++j)
            out[j] = 2.0f * toFloat (bits[j]) - 1.0f;

        seed = advance (seed, count);
    }

    void skip (int count) noexcept { seed = advance (seed, count); }

    // juce::Random's float from the top 32 bits of a seed (a value that would round to 1 gives the float below 1).
    // The conversion is split into two exact halves whose sum rounds once, as the direct conversion does, and the
    // rounding to 1 is taken out beforehand without a branch, so that a loop of these vectorises.
    static float toFloat (uint32_t bits) noexcept
    {
        constexpr uint32_t roundsToOne = 0xffffff80u, belowOne = 0xfffffe00u; // belowOne / 2^32 = 1 - 2^-23
        bits -= static_cast<uint32_t> (bits >= roundsToOne) * (bits - belowOne);
        const auto whole = static_cast<float> (static_cast<int32_t> (bits >> 16)) * 65536.0f
                         + static_cast<float> (static_cast<int32_t> (bits & 0xffffu));
        return whole * (1.0f / 4294967296.0f);
    }
};

} // namespace tolvane
