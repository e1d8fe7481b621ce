#include "engine/SpatialSpectra.h"

#include <cmath>
#include <cstring>

// The eight-lane helpers are always inlined, so the vector ABI note about passing them by value does not apply.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tolvane
{

namespace
{
    constexpr int transformLength = binauralTransformLength;
    constexpr int lastBin = transformLength / 2;

    // Radix-2 twiddles, stage by stage: the stage that pairs elements `half` apart uses e^(-2 pi i j / (2 half))
    // for j < half, stored from offset half - 1. Bit reversal maps a bin to where the forward transform leaves it.
    struct TransformTables
    {
        TransformTables() noexcept
        {
            for (int half = 1; half < transformLength; half *= 2)
                for (int j = 0; j < half; ++j)
                {
                    const auto angle = -3.14159265358979323846 * j / half;
                    cosines[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::cos (angle));
                    sines[static_cast<size_t> (half - 1 + j)] = static_cast<float> (std::sin (angle));
                }

            for (int k = 0; k < transformLength; ++k)
            {
                int reversed = 0;
                for (int bit = 1, mirror = transformLength / 2; bit < transformLength; bit *= 2, mirror /= 2)
                    if ((k & bit) != 0)
                        reversed |= mirror;

                bitReversed[static_cast<size_t> (k)] = reversed;
            }
        }

        std::array<float, transformLength> cosines {}, sines {};
        std::array<int, transformLength> bitReversed {};
    };

    const TransformTables tables;

   #if defined(__GNUC__)
    typedef float Lanes8 __attribute__ ((vector_size (32)));
   #else
    struct Lanes8
    {
        float v[8];
        Lanes8 operator+ (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] + o.v[i]; return r; }
        Lanes8 operator- (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] - o.v[i]; return r; }
        Lanes8 operator* (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] * o.v[i]; return r; }
    };
   #endif

    [[gnu::always_inline]] inline Lanes8 load8 (const float* p) noexcept
    {
        Lanes8 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    [[gnu::always_inline]] inline void store8 (float* p, const Lanes8& v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    struct Block
    {
        alignas (32) float re[transformLength];
        alignas (32) float im[transformLength];
    };

    // Decimation in frequency: natural order in, bit-reversed order out.
    [[gnu::always_inline]] inline void forwardInPlace (Block& block) noexcept
    {
        float* __restrict re = block.re;
        float* __restrict im = block.im;

        for (int half = transformLength / 2; half >= 1; half /= 2)
        {
            const float* __restrict wr = tables.cosines.data() + half - 1;
            const float* __restrict wi = tables.sines.data() + half - 1;

            if (half >= 8)
            {
                for (int start = 0; start < transformLength; start += 2 * half)
                    for (int j = 0; j < half; j += 8)
                    {
                        const auto p = start + j, q = p + half;
                        const auto ar = load8 (re + p), ai = load8 (im + p), br = load8 (re + q), bi = load8 (im + q);
                        const auto cr = load8 (wr + j), ci = load8 (wi + j);
                        store8 (re + p, ar + br);
                        store8 (im + p, ai + bi);
                        const auto dr = ar - br, di = ai - bi;
                        store8 (re + q, dr * cr - di * ci);
                        store8 (im + q, dr * ci + di * cr);
                    }
                continue;
            }

            for (int start = 0; start < transformLength; start += 2 * half)
                for (int j = 0; j < half; ++j)
                {
                    const auto p = start + j, q = p + half;
                    const auto ar = re[p], ai = im[p], br = re[q], bi = im[q];
                    re[p] = ar + br;
                    im[p] = ai + bi;
                    const auto dr = ar - br, di = ai - bi;
                    re[q] = dr * wr[j] - di * wi[j];
                    im[q] = dr * wi[j] + di * wr[j];
                }
        }
    }

    // Decimation in time with the conjugate twiddles: bit-reversed order in, natural order out, not scaled.
    [[gnu::always_inline]] inline void inverseInPlace (Block& block) noexcept
    {
        float* __restrict re = block.re;
        float* __restrict im = block.im;

        for (int half = 1; half < transformLength; half *= 2)
        {
            const float* __restrict wr = tables.cosines.data() + half - 1;
            const float* __restrict wi = tables.sines.data() + half - 1;

            if (half >= 8)
            {
                for (int start = 0; start < transformLength; start += 2 * half)
                    for (int j = 0; j < half; j += 8)
                    {
                        const auto p = start + j, q = p + half;
                        const auto cr = load8 (wr + j), ci = load8 (wi + j);
                        const auto qr = load8 (re + q), qi = load8 (im + q);
                        const auto br = qr * cr + qi * ci;
                        const auto bi = qi * cr - qr * ci;
                        const auto ar = load8 (re + p), ai = load8 (im + p);
                        store8 (re + p, ar + br);
                        store8 (im + p, ai + bi);
                        store8 (re + q, ar - br);
                        store8 (im + q, ai - bi);
                    }
                continue;
            }

            for (int start = 0; start < transformLength; start += 2 * half)
                for (int j = 0; j < half; ++j)
                {
                    const auto p = start + j, q = p + half;
                    const auto br = re[q] * wr[j] + im[q] * wi[j];
                    const auto bi = im[q] * wr[j] - re[q] * wi[j];
                    const auto ar = re[p], ai = im[p];
                    re[p] = ar + br;
                    im[p] = ai + bi;
                    re[q] = ar - br;
                    im[q] = ai - bi;
                }
        }
    }

    [[gnu::always_inline]] inline void forwardSpectra (const float* a, const float* b, BinauralSpectrum& spectrumA,
                                                       BinauralSpectrum& spectrumB) noexcept
    {
        Block block;
        for (int t = 0; t < transformLength; ++t)
        {
            block.re[t] = a[t];
            block.im[t] = b != nullptr ? b[t] : 0.0f;
        }

        forwardInPlace (block);

        // Z = A + iB with A and B the spectra of real blocks: A[k] = (Z[k] + conj Z[N-k]) / 2 and
        // B[k] = (Z[k] - conj Z[N-k]) / 2i.
        const auto& order = tables.bitReversed;
        for (int k = 0; k <= lastBin; ++k)
        {
            const auto here = static_cast<size_t> (order[static_cast<size_t> (k)]);
            const auto mirror = static_cast<size_t> (order[static_cast<size_t> ((transformLength - k) % transformLength)]);
            const auto zr = block.re[here], zi = block.im[here], wr = block.re[mirror], wi = block.im[mirror];
            const auto bin = static_cast<size_t> (k);
            spectrumA.re[bin] = 0.5f * (zr + wr);
            spectrumA.im[bin] = 0.5f * (zi - wi);
            spectrumB.re[bin] = 0.5f * (zi + wi);
            spectrumB.im[bin] = 0.5f * (wr - zr);
        }

        for (size_t bin = BinauralSpectrum::bins; bin < BinauralSpectrum::paddedBins; ++bin)
            spectrumA.re[bin] = spectrumA.im[bin] = spectrumB.re[bin] = spectrumB.im[bin] = 0.0f;
    }

    [[gnu::always_inline]] inline void inverseSpectra (const BinauralSpectrum& spectrumA,
                                                       const BinauralSpectrum& spectrumB, float* a, float* b) noexcept
    {
        // Z = A + iB over the whole circle, from the halves: Z[N-k] = conj A[k] + i conj B[k].
        Block block;
        const auto& order = tables.bitReversed;
        for (int k = 0; k <= lastBin; ++k)
        {
            const auto bin = static_cast<size_t> (k);
            const auto ar = spectrumA.re[bin], ai = spectrumA.im[bin], br = spectrumB.re[bin], bi = spectrumB.im[bin];
            const auto here = order[bin];
            block.re[here] = ar - bi;
            block.im[here] = ai + br;

            if (k > 0 && k < lastBin)
            {
                const auto mirror = order[static_cast<size_t> (transformLength - k)];
                block.re[mirror] = ar + bi;
                block.im[mirror] = br - ai;
            }
        }

        inverseInPlace (block);

        for (int t = 0; t < transformLength; ++t)
        {
            a[t] = block.re[t];
            b[t] = block.im[t];
        }
    }

    // Eight bins at a time, every partition summed in registers before the sums are stored.
    [[gnu::always_inline]] inline void accumulatePartitions (const BinauralSpectrum* const* inputs,
                                                             const BinauralSpectrum* lefts, const BinauralSpectrum* rights,
                                                             int count, BinauralSpectrum& toLeft,
                                                             BinauralSpectrum& toRight) noexcept
    {
        for (int bin = 0; bin < BinauralSpectrum::paddedBins; bin += 8)
        {
            auto leftRe = load8 (toLeft.re.data() + bin), leftIm = load8 (toLeft.im.data() + bin);
            auto rightRe = load8 (toRight.re.data() + bin), rightIm = load8 (toRight.im.data() + bin);

            for (int p = 0; p < count; ++p)
            {
                const auto xr = load8 (inputs[p]->re.data() + bin), xi = load8 (inputs[p]->im.data() + bin);
                const auto lr = load8 (lefts[p].re.data() + bin), li = load8 (lefts[p].im.data() + bin);
                const auto rr = load8 (rights[p].re.data() + bin), ri = load8 (rights[p].im.data() + bin);
                leftRe = leftRe + (xr * lr - xi * li);
                leftIm = leftIm + (xr * li + xi * lr);
                rightRe = rightRe + (xr * rr - xi * ri);
                rightIm = rightIm + (xr * ri + xi * rr);
            }

            store8 (toLeft.re.data() + bin, leftRe);
            store8 (toLeft.im.data() + bin, leftIm);
            store8 (toRight.re.data() + bin, rightRe);
            store8 (toRight.im.data() + bin, rightIm);
        }
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2,fma"))) void forwardSpectraAvx2 (const float* a, const float* b, BinauralSpectrum& sa,
                                                                    BinauralSpectrum& sb) noexcept
    {
        forwardSpectra (a, b, sa, sb);
    }

    __attribute__ ((target ("avx2,fma"))) void inverseSpectraAvx2 (const BinauralSpectrum& sa, const BinauralSpectrum& sb,
                                                                    float* a, float* b) noexcept
    {
        inverseSpectra (sa, sb, a, b);
    }

    __attribute__ ((target ("avx2,fma"))) void accumulatePartitionsAvx2 (const BinauralSpectrum* const* inputs,
                                                                          const BinauralSpectrum* lefts,
                                                                          const BinauralSpectrum* rights, int count,
                                                                          BinauralSpectrum& toL, BinauralSpectrum& toR) noexcept
    {
        accumulatePartitions (inputs, lefts, rights, count, toL, toR);
    }
   #endif
}

namespace
{
   #if defined(__x86_64__) && defined(__GNUC__)
    const bool processorHasAvx2AndFma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    constexpr bool processorHasAvx2AndFma = false;
   #endif
}

bool binauralCodeUsesAvx2() noexcept
{
    return processorHasAvx2AndFma;
}

void forwardBinauralSpectra (const float* a, const float* b, BinauralSpectrum& spectrumA,
                             BinauralSpectrum& spectrumB) noexcept
{
   #if defined(__x86_64__) && defined(__GNUC__)
    if (binauralCodeUsesAvx2())
        return forwardSpectraAvx2 (a, b, spectrumA, spectrumB);
   #endif
    forwardSpectra (a, b, spectrumA, spectrumB);
}

void inverseBinauralSpectra (const BinauralSpectrum& spectrumA, const BinauralSpectrum& spectrumB, float* a,
                             float* b) noexcept
{
   #if defined(__x86_64__) && defined(__GNUC__)
    if (binauralCodeUsesAvx2())
        return inverseSpectraAvx2 (spectrumA, spectrumB, a, b);
   #endif
    inverseSpectra (spectrumA, spectrumB, a, b);
}

void accumulateBinauralPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                                   const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                                   BinauralSpectrum& toRight) noexcept
{
   #if defined(__x86_64__) && defined(__GNUC__)
    if (binauralCodeUsesAvx2())
        return accumulatePartitionsAvx2 (inputs, lefts, rights, count, toLeft, toRight);
   #endif
    accumulatePartitions (inputs, lefts, rights, count, toLeft, toRight);
}

} // namespace tolvane
