#include "lab/LabRealFft.h"

#include "lab/LabFastMath.h"

#include <juce_dsp/juce_dsp.h>

#if MERIDUNE_FFTW
 #include <fftw3.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tolvane::labfft
{
namespace
{
    constexpr std::uintptr_t alignment = 64;

#if MERIDUNE_FFTW
    // FFTW's planner is not thread-safe by itself, and the framework's transforms may be planned on other threads
    // too: the planner is made safe once, before main runs.
    const bool plannerMadeThreadSafe = [] { fftwf_make_planner_thread_safe(); return true; }();

    // A real transform of n points runs as a complex one of n / 2 (FFTW's real plans of these sizes take about
    // twice as long as its complex plans of half the size), with the halves' spectra split or joined around it.
    struct Transform
    {
        explicit Transform (int order) : m ((1 << order) / 2)
        {
            std::vector<float> inRow (static_cast<size_t> (2 * m + alignmentSlack)), outRow (static_cast<size_t> (2 * m + alignmentSlack));
            auto* in = reinterpret_cast<fftwf_complex*> (alignedStart (inRow));
            auto* out = reinterpret_cast<fftwf_complex*> (alignedStart (outRow));
            forward = fftwf_plan_dft_1d (m, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_1d (m, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);

            // Per bin k, for both floats of its pair: cos and sin of 2 pi k / n, arranged as the loops below take them.
            for (auto* row : { &cosPair, &sinPair, &cosSigned, &sinNegated })
                row->assign (static_cast<size_t> (2 * (m + 1)), 0.0f);
            for (int k = 0; k <= m; ++k)
            {
                const auto angle = juce::MathConstants<double>::pi * k / m;
                const auto c = static_cast<float> (std::cos (angle)), sn = static_cast<float> (std::sin (angle));
                const auto at = static_cast<size_t> (2 * k);
                cosPair[at] = cosPair[at + 1] = c;
                sinPair[at] = sn;
                sinPair[at + 1] = -sn;
                cosSigned[at] = -c;
                cosSigned[at + 1] = c;
                sinNegated[at] = sinNegated[at + 1] = -sn;
            }
        }

        bool ready() const noexcept { return forward != nullptr && inverse != nullptr; }

        int m;
        // Kept for the life of the process: filters on any thread may run them until the end.
        fftwf_plan forward = nullptr, inverse = nullptr;
        std::vector<float> cosPair, sinPair, cosSigned, sinNegated;
    };
#else
    struct Transform
    {
        explicit Transform (int order) : fft (order), size (1 << order) {}
        bool ready() const noexcept { return true; }

        juce::dsp::FFT fft;
        int size;
    };
#endif

    struct Transforms
    {
        Transforms()
        {
            for (int order = minOrder; order <= maxOrder; ++order)
                byOrder[static_cast<size_t> (order)] = std::make_unique<Transform> (order);
        }

        std::array<std::unique_ptr<Transform>, maxOrder + 1> byOrder;
    };

    std::atomic<const Transforms*> madeTransforms { nullptr };

    const Transform& transformOf (int order) noexcept
    {
        return *madeTransforms.load (std::memory_order_acquire)->byOrder[static_cast<size_t> (order)];
    }
}

bool prepare()
{
    // Made once, on the first filter's prepare (thread-safe initialisation), and never destroyed.
    static const Transforms* transforms = new Transforms();
    madeTransforms.store (transforms, std::memory_order_release);
    for (int order = minOrder; order <= maxOrder; ++order)
        if (! isReady (order))
            return false;
    return true;
}

bool isReady (int order) noexcept
{
    const auto* transforms = madeTransforms.load (std::memory_order_acquire);
    return transforms != nullptr && order >= minOrder && order <= maxOrder && transforms->byOrder[static_cast<size_t> (order)]->ready();
}

float* alignedStart (std::vector<float>& row) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (row.data());
    return row.data() + ((alignment - address % alignment) % alignment) / sizeof (float);
}

#if MERIDUNE_FFTW
// (The helpers pass vectors by value only where they are inlined, so the vectors' calling convention, which
// differs between the AVX build and the baseline, never applies; the note on it is off for the rest of the file.)
#pragma GCC diagnostic ignored "-Wpsabi"
namespace
{
    typedef float Pairs __attribute__ ((vector_size (8 * sizeof (float)))); // four complex values, interleaved

    [[gnu::always_inline]] inline Pairs load (const float* x) noexcept
    {
        Pairs v;
        std::memcpy (&v, x, sizeof (v));
        return v;
    }

    [[gnu::always_inline]] inline void store (float* x, Pairs v) noexcept { std::memcpy (x, &v, sizeof (v)); }

    // The complex values z[j], z[j - 1], z[j - 2], z[j - 3].
    [[gnu::always_inline]] inline Pairs loadBackwards (const float* z, int j) noexcept
    {
        const auto v = load (z + 2 * (j - 3));
        return __builtin_shufflevector (v, v, 6, 7, 4, 5, 2, 3, 0, 1);
    }

    [[gnu::always_inline]] inline Pairs swapped (Pairs v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

    constexpr Pairs halves { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    constexpr Pairs plusMinus { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };

    // Largest half size, for the rows on the stack.
    constexpr int maxHalf = 1 << (maxOrder - 1);
}

// The complex transform of the even and odd samples as one row z (x read as m complex values), then bin k of x
// from bins k and m - k of z: the even samples' spectrum e plus the odd samples' o turned by -2 pi k / n.
TOLVANE_LAB_WIDE_VECTORS void forward (int order, const float* real, float* complex, float*) noexcept
{
    const auto& t = transformOf (order);
    const auto m = t.m;
    alignas (64) float z[2 * maxHalf];
    // The plan only reads its input.
    fftwf_execute_dft (t.forward, reinterpret_cast<fftwf_complex*> (const_cast<float*> (real)), reinterpret_cast<fftwf_complex*> (z));

    const auto* cosPair = t.cosPair.data();
    const auto* sinPair = t.sinPair.data();
    int k = 1;
    for (; k + 3 <= m - 1; k += 4)
    {
        const auto a = load (z + 2 * k), b = loadBackwards (z, m - k);
        const auto e = halves * (a + plusMinus * b);                      // ((ar + br) / 2, (ai - bi) / 2)
        const auto o = halves * (plusMinus * swapped (a) + swapped (b)); // ((ai + bi) / 2, (br - ar) / 2)
        store (complex + 2 * k, e + load (cosPair + 2 * k) * o + load (sinPair + 2 * k) * swapped (o));
    }
    for (; k < m; ++k)
    {
        const auto ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * (m - k)], bi = z[2 * (m - k) + 1];
        const auto er = 0.5f * (ar + br), ei = 0.5f * (ai - bi), orr = 0.5f * (ai + bi), oi = 0.5f * (br - ar);
        const auto c = cosPair[2 * k], sn = sinPair[2 * k];
        complex[2 * k] = er + c * orr + sn * oi;
        complex[2 * k + 1] = ei + c * oi - sn * orr;
    }
    complex[0] = z[0] + z[1];
    complex[1] = 0.0f;
    complex[2 * m] = z[0] - z[1];
    complex[2 * m + 1] = 0.0f;
}

// The reverse: z joined from the bins (their DC and Nyquist imaginary parts taken as 0), transformed back and
// read as the n real samples.
TOLVANE_LAB_WIDE_VECTORS void inverse (int order, float* complex, float* real, float*) noexcept
{
    const auto& t = transformOf (order);
    const auto m = t.m;
    alignas (64) float z[2 * maxHalf];
    const auto* x = complex;

    const auto* cosSigned = t.cosSigned.data();
    const auto* sinNegated = t.sinNegated.data();
    int k = 1;
    for (; k + 3 <= m - 1; k += 4)
    {
        const auto a = load (x + 2 * k), b = loadBackwards (x, m - k);
        const auto e = a + plusMinus * b; // (ar + br, ai - bi)
        const auto o = a - plusMinus * b; // (ar - br, ai + bi)
        store (z + 2 * k, e + load (cosSigned + 2 * k) * swapped (o) + load (sinNegated + 2 * k) * o);
    }
    for (; k < m; ++k)
    {
        const auto ar = x[2 * k], ai = x[2 * k + 1], br = x[2 * (m - k)], bi = x[2 * (m - k) + 1];
        const auto er = ar + br, ei = ai - bi, orr = ar - br, oi = ai + bi;
        const auto c = -cosSigned[2 * k], sn = -sinNegated[2 * k];
        z[2 * k] = er - c * oi - sn * orr;
        z[2 * k + 1] = ei + c * orr - sn * oi;
    }
    z[0] = x[0] + x[2 * m];
    z[1] = x[0] - x[2 * m];
    fftwf_execute_dft (t.inverse, reinterpret_cast<fftwf_complex*> (z), reinterpret_cast<fftwf_complex*> (real));
}
#else
void forward (int order, const float* real, float* complex, float* scratch) noexcept
{
    const auto& t = transformOf (order);
    std::copy (real, real + t.size, scratch);
    std::fill (scratch + t.size, scratch + 2 * t.size, 0.0f);
    t.fft.performRealOnlyForwardTransform (scratch, true);
    std::copy (scratch, scratch + t.size + 2, complex);
}

void inverse (int order, float* complex, float* real, float* scratch) noexcept
{
    const auto& t = transformOf (order);
    std::copy (complex, complex + t.size + 2, scratch);
    std::fill (scratch + t.size + 2, scratch + 2 * t.size, 0.0f);
    t.fft.performRealOnlyInverseTransform (scratch);
    const auto scale = static_cast<float> (t.size);
    for (int i = 0; i < t.size; ++i)
        real[i] = scratch[i] * scale;
}
#endif

} // namespace tolvane::labfft
