#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Marks a function whose loops run on wider vectors where the processor has them: GCC builds it three times
// (AVX-512 with its 32 vector registers, AVX2 and the baseline) and picks one when the program loads. No build
// fuses multiplies and adds (the files are compiled without contraction), so all give the same results, bit for
// bit.
// Not under ThreadSanitizer: its instrumented resolver runs at load, before the sanitizer's runtime, and crashes.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__)
 #define TOLVANE_LAB_WIDE_VECTORS __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#else
 #define TOLVANE_LAB_WIDE_VECTORS
#endif

// Transcendental functions for the Lab's per-sample and per-bin loops: no library calls and no branches (so
// loops over them vectorise), results within about one float rounding of the library's.
namespace tolvane::fastmath
{
// The inline functions are local to each file that uses them: the spectral filter's file is compiled with
// options that let its loops vectorise, and a link-time merge with another file's copy would stop the
// compiler from inlining them there.
namespace
{

// Natural logarithm of a positive, normal float, to about 1e-10 relative (float exponent and mantissa split,
// then the atanh series in double).
inline double logPositive (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // The mantissa is moved into [sqrt(1/2), sqrt(2)) with integer steps only, so that loops over it vectorise.
    const uint32_t mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
    const uint32_t high = mantissaBits > 0x3fb504f3u ? 1u : 0u;
    const uint32_t reducedBits = mantissaBits - (high << 23);
    const auto exponent = static_cast<int> ((bits >> 23) & 0xffu) - 127 + static_cast<int> (high);
    float mantissa;
    std::memcpy (&mantissa, &reducedBits, sizeof (mantissa));
    const auto m = static_cast<double> (mantissa);

    const auto s = (m - 1.0) / (m + 1.0);
    const auto s2 = s * s;
    const auto series = 1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0)))));
    return 2.0 * s * series + static_cast<double> (exponent) * 0.69314718055994530942;
}

// e^y for y clamped to -87..88, in double: a Taylor polynomial of e^r, |r| <= ln(2) / 2, times 2^n.
inline double expLimited (double y) noexcept
{
    y = std::min (std::max (y, -87.0), 88.0);
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const auto n = (y * 1.4426950408889634074 + roundingShift) - roundingShift;
    const auto r = (y - n * 0.693145751953125) - n * 1.4286068203094172321e-6;
    const auto p = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                 + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0)))))))));
    const auto scaleBits = static_cast<uint32_t> (static_cast<int> (n) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * static_cast<double> (scale);
}

// e^y rounded to float (normal results only).
inline float expToFloat (double y) noexcept
{
    return static_cast<float> (expLimited (y));
}

// tanh(x): (1 - e^-2|x|) / (1 + e^-2|x|) in double, with the series near 0.
inline float tanhFloat (float x) noexcept
{
    const auto z = std::abs (static_cast<double> (x));
    const auto e = expLimited (-2.0 * std::min (z, 20.0));
    const auto t = z < 1.0e-4 ? z * (1.0 - z * z * (1.0 / 3.0)) : (1.0 - e) / (1.0 + e);
    return static_cast<float> (x < 0.0f ? -t : t);
}

// tanh(x) in float arithmetic throughout, so that a loop works four values at a time: e^2|x| - 1 from a
// reduced argument (no cancellation near 0), then t / (t + 2); within about three float roundings.
inline float tanhFast (float x) noexcept
{
    const auto y = 2.0f * std::min (std::abs (x), 10.0f);
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const auto n = (y * 1.44269504088896341f + roundingShift) - roundingShift;
    const auto r = (y - n * 0.693145751953125f) - n * 1.428606765330187e-06f;
    const auto p = r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                 + r * (1.0f / 720.0f + r * (1.0f / 5040.0f + r * (1.0f / 40320.0f))))))));
    const auto scaleBits = static_cast<uint32_t> (static_cast<int> (n) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    const auto t = scale * p + (scale - 1.0f); // e^y - 1
    const auto magnitude = t / (t + 2.0f);
    return x < 0.0f ? -magnitude : magnitude;
}

// The sum of n values, in eight interleaved partial sums (so that loops over it vectorise).
inline float sumOf (const float* x, int n) noexcept
{
    float partial[8] {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += x[i + j];
    for (; i < n; ++i)
        partial[0] += x[i];
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

// sin(x) for |x| below about 1e4, in float arithmetic without branches, so that loops over it vectorise: whole
// turns taken off (2 pi in two parts), folded into [-pi/2, pi/2], then an odd polynomial; within a few float
// roundings of the library's.
inline float sinFast (float x) noexcept
{
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    constexpr float pi = 3.14159265358979323846f;
    const auto turns = (x * 0.159154943091895336f + roundingShift) - roundingShift;
    auto r = (x - turns * 6.28318548202514648f) + turns * 1.74845553146951718e-07f; // [-pi, pi]
    r = r > 0.5f * pi ? pi - r : (r < -0.5f * pi ? -pi - r : r);
    const auto r2 = r * r;
    return r * (1.0f + r2 * (-1.0f / 6.0f + r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f + r2 * (1.0f / 362880.0f
             + r2 * (-1.0f / 39916800.0f))))));
}

// x^e for a positive, normal x.
inline float powPositive (float x, float e) noexcept
{
    return expToFloat (static_cast<double> (e) * logPositive (x));
}

// x^e for a positive, normal x in float arithmetic throughout, so that a loop works four values at a time:
// within about 5e-7 relative while |e ln x| stays below 3, 5e-6 up to the float range.
inline float powFloat (float x, float e) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const uint32_t mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
    const uint32_t high = mantissaBits > 0x3fb504f3u ? 1u : 0u;
    const uint32_t reducedBits = mantissaBits - (high << 23);
    const auto exponent = static_cast<float> (static_cast<int> ((bits >> 23) & 0xffu) - 127 + static_cast<int> (high));
    float m;
    std::memcpy (&m, &reducedBits, sizeof (m));
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto lnM = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));

    // y = e ln x, kept as a sum of two parts (ln 2 split in two) until the reduction for e^y.
    const auto yHigh = e * exponent * 0.693145751953125f;
    const auto yLow = e * (exponent * 1.428606765330187e-06f + lnM);
    const auto y = std::min (std::max (yHigh + yLow, -87.0f), 88.0f);
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const auto n = (y * 1.44269504088896341f + roundingShift) - roundingShift;
    const auto r = std::min (std::max (((yHigh - n * 0.693145751953125f) + yLow) - n * 1.428606765330187e-06f, -0.36f), 0.36f);
    const auto p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                 + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const auto scaleBits = static_cast<uint32_t> (static_cast<int> (n) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * scale;
}

} // namespace

// The envelope smoother's one-pole pass: y[0] = x[0], then y[k] = y[k-1] + (x[k] - y[k-1]) * alpha, over
// count values read and written with the given stride (1 forward, -1 backward). decay[j] must hold
// (1 - alpha)^(j + 1) for j below onePoleDecayLength (count). x and y may be the same row. Each value is stored
// raised to at least floor (the recurrence runs on the values before that; one that is not a number stores the
// floor).
inline int onePoleDecayLength (int /*count*/) noexcept { return 8; }
void fillOnePoleDecay (float alpha, float* decay, int length) noexcept;
void onePoleAcross (const float* x, float* y, int count, int stride, float alpha, const float* decay,
                    float floor = std::numeric_limits<float>::lowest()) noexcept;

// The same pass over one or two rows (of the same count and stride) side by side: their carries from block to
// block are independent chains, so each one's latency hides the other's. Each row reads from x and writes to y
// with the given stride from the pointers given.
struct OnePoleRow
{
    const float* x;
    float* y;
    float alpha;
    const float* decay;
    float floor;
};
void onePoleAcross (const OnePoleRow* rows, int numRows, int count, int stride) noexcept;

// The peak magnitude of n samples raised into peak, and the sum of their squares (in double) added to sumSquares;
// both in eight interleaved lanes, so that the loop runs on vectors.
void addPeakAndSquares (const float* x, int n, float& peak, double& sumSquares) noexcept;
// The sum of the magnitudes of n samples, in double, in eight interleaved lanes.
double sumOfMagnitudes (const float* x, int n) noexcept;

} // namespace tolvane::fastmath
