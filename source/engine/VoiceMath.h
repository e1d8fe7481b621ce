#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvane
{

// Sine to within about 1e-7 of std::sin for |x| up to a few thousand radians, written so that a loop over an array
// vectorises: the argument loses whole turns (in two parts, so the loss is exact), is folded into [-pi/2, pi/2] and
// goes through an odd polynomial of degree 11.
inline float voiceSin (float x) noexcept
{
    constexpr float invTwoPi = 0.159154943f;
    constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23: adding and removing it rounds to a whole number
    constexpr float turnHigh = 6.28125f;         // 2 pi in two parts; k x turnHigh is exact for |k| < 2^16
    constexpr float turnLow = 1.93530717958647692e-3f;
    constexpr float pi = 3.14159265358979f;
    constexpr float halfPi = 1.57079632679490f;

    const auto k = (x * invTwoPi + roundingShift) - roundingShift;
    auto r = (x - k * turnHigh) - k * turnLow;
    r = r > halfPi ? pi - r : r;
    r = r < -halfPi ? -pi - r : r;

    const auto r2 = r * r;
    const auto p = -1.66666667e-1f + r2 * (8.33333333e-3f + r2 * (-1.98412698e-4f + r2 * (2.75573192e-6f + r2 * -2.50521084e-8f)));
    return r + r * r2 * p;
}

// exp (x) to a few float ulps for x in [-87, 88] (clamped there), vectorisable: 2^n times a polynomial on
// [-ln 2 / 2, ln 2 / 2].
inline float voiceExp (float x) noexcept
{
    x = x < -87.0f ? -87.0f : (x > 88.0f ? 88.0f : x);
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

// tanh to within about 1e-7, vectorisable.
inline float voiceTanh (float x) noexcept
{
    const auto magnitude = std::min (std::abs (x), 9.0f);
    const auto t = 1.0f - 2.0f / (voiceExp (2.0f * magnitude) + 1.0f);
    return x < 0.0f ? -t : t;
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
};

// The white noise of a voice: the same numbers as juce::Random::nextFloat from the same seed, inline.
struct VoiceNoise
{
    int64_t seed = juce::Random().getSeed(); // seeded at random until a voice sets its own seed

    // The seed after `count` more numbers.
    static int64_t advance (int64_t from, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            from = static_cast<int64_t> (((static_cast<uint64_t> (from) * 0x5deece66dULL) + 11) & 0xffffffffffffULL);
        return from;
    }

    float next() noexcept
    {
        seed = static_cast<int64_t> (((static_cast<uint64_t> (seed) * 0x5deece66dULL) + 11) & 0xffffffffffffULL);
        const auto result = static_cast<float> (static_cast<uint32_t> (static_cast<int> (seed >> 16)))
                          / (static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }
};

} // namespace tolvane
