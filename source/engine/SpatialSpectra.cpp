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
    // for j < half, stored from offset half - 1.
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
        }

        std::array<float, transformLength> cosines {}, sines {};
    };

    const TransformTables tables;

   #if defined(__GNUC__)
    typedef float Lanes8 __attribute__ ((vector_size (32)));
   #endif
   #if defined(__GNUC__) && defined(__x86_64__)
    // Sixteen float lanes: one AVX-512 register where the processor has it.
    typedef float Lanes16 __attribute__ ((vector_size (64)));
   #endif
   #if ! defined(__GNUC__)
    struct Lanes8
    {
        float v[8];
        Lanes8 operator+ (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] + o.v[i]; return r; }
        Lanes8 operator- (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] - o.v[i]; return r; }
        Lanes8 operator* (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] * o.v[i]; return r; }
        Lanes8 operator* (float s) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] * s; return r; }
        Lanes8 operator-() const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = -v[i]; return r; }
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

    // Lane k of the result is lane i_k of a, or of b for i_k >= 8.
    template <int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7>
    [[gnu::always_inline]] inline Lanes8 mix (const Lanes8& a, const Lanes8& b) noexcept
    {
       #if defined(__clang__)
        return __builtin_shufflevector (a, b, i0, i1, i2, i3, i4, i5, i6, i7);
       #elif defined(__GNUC__)
        typedef int Indices8 __attribute__ ((vector_size (32)));
        return __builtin_shuffle (a, b, Indices8 { i0, i1, i2, i3, i4, i5, i6, i7 });
       #else
        constexpr int indices[] { i0, i1, i2, i3, i4, i5, i6, i7 };
        Lanes8 result;
        for (int k = 0; k < 8; ++k)
            result.v[k] = indices[k] < 8 ? a.v[indices[k]] : b.v[indices[k] - 8];
        return result;
       #endif
    }

    // Rows become columns: lane j of rows[i] moves to lane i of rows[j].
    [[gnu::always_inline]] inline void transpose8 (Lanes8* rows) noexcept
    {
        const auto t0 = mix<0, 8, 1, 9, 4, 12, 5, 13> (rows[0], rows[1]), t1 = mix<2, 10, 3, 11, 6, 14, 7, 15> (rows[0], rows[1]);
        const auto t2 = mix<0, 8, 1, 9, 4, 12, 5, 13> (rows[2], rows[3]), t3 = mix<2, 10, 3, 11, 6, 14, 7, 15> (rows[2], rows[3]);
        const auto t4 = mix<0, 8, 1, 9, 4, 12, 5, 13> (rows[4], rows[5]), t5 = mix<2, 10, 3, 11, 6, 14, 7, 15> (rows[4], rows[5]);
        const auto t6 = mix<0, 8, 1, 9, 4, 12, 5, 13> (rows[6], rows[7]), t7 = mix<2, 10, 3, 11, 6, 14, 7, 15> (rows[6], rows[7]);
        const auto s0 = mix<0, 1, 8, 9, 4, 5, 12, 13> (t0, t2), s1 = mix<2, 3, 10, 11, 6, 7, 14, 15> (t0, t2);
        const auto s2 = mix<0, 1, 8, 9, 4, 5, 12, 13> (t1, t3), s3 = mix<2, 3, 10, 11, 6, 7, 14, 15> (t1, t3);
        const auto s4 = mix<0, 1, 8, 9, 4, 5, 12, 13> (t4, t6), s5 = mix<2, 3, 10, 11, 6, 7, 14, 15> (t4, t6);
        const auto s6 = mix<0, 1, 8, 9, 4, 5, 12, 13> (t5, t7), s7 = mix<2, 3, 10, 11, 6, 7, 14, 15> (t5, t7);
        rows[0] = mix<0, 1, 2, 3, 8, 9, 10, 11> (s0, s4);
        rows[1] = mix<0, 1, 2, 3, 8, 9, 10, 11> (s1, s5);
        rows[2] = mix<0, 1, 2, 3, 8, 9, 10, 11> (s2, s6);
        rows[3] = mix<0, 1, 2, 3, 8, 9, 10, 11> (s3, s7);
        rows[4] = mix<4, 5, 6, 7, 12, 13, 14, 15> (s0, s4);
        rows[5] = mix<4, 5, 6, 7, 12, 13, 14, 15> (s1, s5);
        rows[6] = mix<4, 5, 6, 7, 12, 13, 14, 15> (s2, s6);
        rows[7] = mix<4, 5, 6, 7, 12, 13, 14, 15> (s3, s7);
    }

    // Eight-point transforms run across vectors: x[e] holds element e of eight separate transforms, one per lane.
    struct Lanes8Complex
    {
        Lanes8 re[8], im[8];
    };

    constexpr float rootHalf = 0.70710678118654752f;

    // a, b <- a + b, (a - b) w; w is 1, e^(-i pi / 4), -i or e^(-3i pi / 4) for eighth = 0, 1, 2, 3.
    template <int eighth>
    [[gnu::always_inline]] inline void forwardButterfly (Lanes8Complex& x, int p, int q) noexcept
    {
        const auto ar = x.re[p], ai = x.im[p], br = x.re[q], bi = x.im[q];
        x.re[p] = ar + br;
        x.im[p] = ai + bi;
        const auto dr = ar - br, di = ai - bi;
        if constexpr (eighth == 0) { x.re[q] = dr; x.im[q] = di; }
        if constexpr (eighth == 1) { x.re[q] = (dr + di) * rootHalf; x.im[q] = (di - dr) * rootHalf; }
        if constexpr (eighth == 2) { x.re[q] = di; x.im[q] = -dr; }
        if constexpr (eighth == 3) { x.re[q] = (di - dr) * rootHalf; x.im[q] = (dr + di) * -rootHalf; }
    }

    // a, b <- a + b conj w, a - b conj w, with w as in forwardButterfly.
    template <int eighth>
    [[gnu::always_inline]] inline void inverseButterfly (Lanes8Complex& x, int p, int q) noexcept
    {
        const auto qr = x.re[q], qi = x.im[q];
        Lanes8 br, bi;
        if constexpr (eighth == 0) { br = qr; bi = qi; }
        if constexpr (eighth == 1) { br = (qr - qi) * rootHalf; bi = (qr + qi) * rootHalf; }
        if constexpr (eighth == 2) { br = -qi; bi = qr; }
        if constexpr (eighth == 3) { br = (qr + qi) * -rootHalf; bi = (qr - qi) * rootHalf; }
        const auto ar = x.re[p], ai = x.im[p];
        x.re[p] = ar + br;
        x.im[p] = ai + bi;
        x.re[q] = ar - br;
        x.im[q] = ai - bi;
    }

    struct Block
    {
        alignas (32) float re[transformLength];
        alignas (32) float im[transformLength];
    };

    static_assert (transformLength == 128, "the last three stages run as eight-point transforms on 8 x 8 blocks");

    // Elements at..at + 7 of a block given in order, or given newest first (element t at N - 1 - t).
    template <bool newestFirst>
    [[gnu::always_inline]] inline Lanes8 loadBlockElements (const float* block, int at) noexcept
    {
        if constexpr (newestFirst)
        {
            const auto reversed = load8 (block + transformLength - 8 - at);
            return mix<7, 6, 5, 4, 3, 2, 1, 0> (reversed, reversed);
        }
        else
            return load8 (block + at);
    }

    // Decimation in frequency: natural order in, bit-reversed order out, each run of 64 transposed as an 8 x 8
    // matrix. The stages pairing elements 64 to 8 apart run on vectors of consecutive elements; each
    // run of 64 is then transposed so the last three stages (eight-point transforms of consecutive elements) run
    // across vectors.
    // The first stage reads the two real blocks (a silent second one where `b` is null) straight into `block`, in
    // order or, with `newestFirst`, each from its last element back to its first.
    template <bool newestFirst>
    [[gnu::always_inline]] inline void forwardTransform (const float* a, const float* b, Block& block) noexcept
    {
        float* __restrict re = block.re;
        float* __restrict im = block.im;

        for (int half = transformLength / 2; half >= 8; half /= 2)
        {
            const float* __restrict wr = tables.cosines.data() + half - 1;
            const float* __restrict wi = tables.sines.data() + half - 1;
            const bool first = half == transformLength / 2;
            const bool silentSecond = first && b == nullptr;

            for (int start = 0; start < transformLength; start += 2 * half)
                for (int j = 0; j < half; j += 8)
                {
                    const auto p = start + j, q = p + half;
                    const auto ar = first ? loadBlockElements<newestFirst> (a, p) : load8 (re + p);
                    const auto br = first ? loadBlockElements<newestFirst> (a, q) : load8 (re + q);
                    const auto ai = silentSecond ? Lanes8 {}
                                  : first ? loadBlockElements<newestFirst> (b, p) : load8 (im + p);
                    const auto bi = silentSecond ? Lanes8 {}
                                  : first ? loadBlockElements<newestFirst> (b, q) : load8 (im + q);
                    const auto cr = load8 (wr + j), ci = load8 (wi + j);
                    store8 (re + p, ar + br);
                    store8 (im + p, ai + bi);
                    const auto dr = ar - br, di = ai - bi;
                    store8 (re + q, dr * cr - di * ci);
                    store8 (im + q, dr * ci + di * cr);
                }
        }

        for (int run = 0; run < transformLength; run += 64)
        {
            Lanes8Complex x;
            for (int row = 0; row < 8; ++row)
            {
                x.re[row] = load8 (re + run + 8 * row);
                x.im[row] = load8 (im + run + 8 * row);
            }
            transpose8 (x.re);
            transpose8 (x.im);

            forwardButterfly<0> (x, 0, 4);
            forwardButterfly<1> (x, 1, 5);
            forwardButterfly<2> (x, 2, 6);
            forwardButterfly<3> (x, 3, 7);
            for (int start = 0; start < 8; start += 4)
            {
                forwardButterfly<0> (x, start, start + 2);
                forwardButterfly<2> (x, start + 1, start + 3);
            }
            for (int start = 0; start < 8; start += 2)
                forwardButterfly<0> (x, start, start + 1);

            for (int row = 0; row < 8; ++row)
            {
                store8 (re + run + 8 * row, x.re[row]);
                store8 (im + run + 8 * row, x.im[row]);
            }
        }
    }

    // Decimation in time with the conjugate twiddles, the mirror of forwardTransform: its output order in, natural
    // order out, not scaled. The last stage writes only the second half of the real parts to a[0..N/2) and of the
    // imaginary parts to b[0..N/2); the first halves are not worked out.
    [[gnu::always_inline]] inline void inverseTransform (Block& block, float* a, float* b) noexcept
    {
        float* __restrict re = block.re;
        float* __restrict im = block.im;

        for (int run = 0; run < transformLength; run += 64)
        {
            Lanes8Complex x;
            for (int row = 0; row < 8; ++row)
            {
                x.re[row] = load8 (re + run + 8 * row);
                x.im[row] = load8 (im + run + 8 * row);
            }

            for (int start = 0; start < 8; start += 2)
                inverseButterfly<0> (x, start, start + 1);
            for (int start = 0; start < 8; start += 4)
            {
                inverseButterfly<0> (x, start, start + 2);
                inverseButterfly<2> (x, start + 1, start + 3);
            }
            inverseButterfly<0> (x, 0, 4);
            inverseButterfly<1> (x, 1, 5);
            inverseButterfly<2> (x, 2, 6);
            inverseButterfly<3> (x, 3, 7);

            transpose8 (x.re);
            transpose8 (x.im);
            for (int row = 0; row < 8; ++row)
            {
                store8 (re + run + 8 * row, x.re[row]);
                store8 (im + run + 8 * row, x.im[row]);
            }
        }

        for (int half = 8; half < transformLength; half *= 2)
        {
            const float* __restrict wr = tables.cosines.data() + half - 1;
            const float* __restrict wi = tables.sines.data() + half - 1;

            const bool last = 2 * half == transformLength;

            for (int start = 0; start < transformLength; start += 2 * half)
                for (int j = 0; j < half; j += 8)
                {
                    const auto p = start + j, q = p + half;
                    const auto cr = load8 (wr + j), ci = load8 (wi + j);
                    const auto qr = load8 (re + q), qi = load8 (im + q);
                    const auto br = qr * cr + qi * ci;
                    const auto bi = qi * cr - qr * ci;
                    const auto ar = load8 (re + p), ai = load8 (im + p);
                    if (last)
                    {
                        store8 (a + j, ar - br);
                        store8 (b + j, ai - bi);
                        continue;
                    }

                    store8 (re + p, ar + br);
                    store8 (im + p, ai + bi);
                    store8 (re + q, ar - br);
                    store8 (im + q, ai - bi);
                }
        }
    }

    // The forward transform's output pairs with itself mirrored: the bin at position 64 + 8 row + lane has its
    // mirror (bin N - k) at 64 + 8 (7 - row) + (7 - lane); below 64, lanes 1 to 7 of a row pair with lanes
    // 1, 3, 2, 7, 6, 5, 4 of row 7 - row, while lane 0's rows hold bins 0 and N/2 (rows 0 and 1) and pair as
    // 2-3, 4-7 and 5-6. A spectrum keeps one bin of each pair, rows 0 to 3 of each half side by side, whole
    // vectors at a time; its lane-0 slots of rows 1 to 3 take lane 0's three pairs.
    [[gnu::always_inline]] inline Lanes8 mirrorLow (const Lanes8& v) noexcept { return mix<0, 1, 3, 2, 7, 6, 5, 4> (v, v); }
    [[gnu::always_inline]] inline Lanes8 mirrorHigh (const Lanes8& v) noexcept { return mix<7, 6, 5, 4, 3, 2, 1, 0> (v, v); }

    constexpr int laneZeroPairs[3][3] { { 8, 32, 56 }, { 16, 16, 24 }, { 24, 40, 48 } }; // slot, position, mirror

    template <bool newestFirst>
    [[gnu::always_inline]] inline void forwardSpectra (const float* a, const float* b, BinauralSpectrum& spectrumA,
                                                       BinauralSpectrum& spectrumB) noexcept
    {
        Block block;
        forwardTransform<newestFirst> (a, b, block);

        // Z = A + iB with A and B the spectra of real blocks: A[k] = (Z[k] + conj Z[N-k]) / 2 and
        // B[k] = (Z[k] - conj Z[N-k]) / 2i; at bins 0 and N/2 these are the real and imaginary parts of Z.
        const auto unpack = [&] (size_t slot, const Lanes8& zr, const Lanes8& zi, const Lanes8& wr, const Lanes8& wi)
        {
            store8 (spectrumA.re.data() + slot, (zr + wr) * 0.5f);
            store8 (spectrumA.im.data() + slot, (zi - wi) * 0.5f);
            store8 (spectrumB.re.data() + slot, (zi + wi) * 0.5f);
            store8 (spectrumB.im.data() + slot, (wr - zr) * 0.5f);
        };

        for (int row = 0; row < 4; ++row)
        {
            const auto low = 8 * row, lowMirror = 8 * (7 - row), high = 64 + low, highMirror = 64 + lowMirror;
            unpack (static_cast<size_t> (low), load8 (block.re + low), load8 (block.im + low),
                    mirrorLow (load8 (block.re + lowMirror)), mirrorLow (load8 (block.im + lowMirror)));
            unpack (static_cast<size_t> (high - 32), load8 (block.re + high), load8 (block.im + high),
                    mirrorHigh (load8 (block.re + highMirror)), mirrorHigh (load8 (block.im + highMirror)));
        }

        for (const auto& pair : laneZeroPairs)
        {
            const auto slot = static_cast<size_t> (pair[0]);
            const auto zr = block.re[pair[1]], zi = block.im[pair[1]], wr = block.re[pair[2]], wi = block.im[pair[2]];
            spectrumA.re[slot] = 0.5f * (zr + wr);
            spectrumA.im[slot] = 0.5f * (zi - wi);
            spectrumB.re[slot] = 0.5f * (zi + wi);
            spectrumB.im[slot] = 0.5f * (wr - zr);
        }

        spectrumA.re[0] = block.re[0];
        spectrumA.im[0] = block.re[8];
        spectrumB.re[0] = block.im[0];
        spectrumB.im[0] = block.im[8];
    }

    [[gnu::always_inline]] inline void inverseSpectra (const BinauralSpectrum& spectrumA,
                                                       const BinauralSpectrum& spectrumB, float* a, float* b) noexcept
    {
        // Z = A + iB over the whole circle, from the halves: Z[N-k] = conj A[k] + i conj B[k].
        Block block;
        const auto pack = [&] (int slot, int here, int mirror, bool highHalf)
        {
            const auto ar = load8 (spectrumA.re.data() + slot), ai = load8 (spectrumA.im.data() + slot);
            const auto br = load8 (spectrumB.re.data() + slot), bi = load8 (spectrumB.im.data() + slot);
            store8 (block.re + here, ar - bi);
            store8 (block.im + here, ai + br);
            store8 (block.re + mirror, highHalf ? mirrorHigh (ar + bi) : mirrorLow (ar + bi));
            store8 (block.im + mirror, highHalf ? mirrorHigh (br - ai) : mirrorLow (br - ai));
        };

        for (int row = 0; row < 4; ++row)
        {
            const auto low = 8 * row, lowMirror = 8 * (7 - row);
            pack (low, low, lowMirror, false);
            pack (64 + low - 32, 64 + low, 64 + lowMirror, true);
        }

        for (const auto& pair : laneZeroPairs)
        {
            const auto slot = static_cast<size_t> (pair[0]);
            const auto ar = spectrumA.re[slot], ai = spectrumA.im[slot], br = spectrumB.re[slot], bi = spectrumB.im[slot];
            block.re[pair[1]] = ar - bi;
            block.im[pair[1]] = ai + br;
            block.re[pair[2]] = ar + bi;
            block.im[pair[2]] = br - ai;
        }

        block.re[0] = spectrumA.re[0];
        block.im[0] = spectrumB.re[0];
        block.re[8] = spectrumA.im[0];
        block.im[8] = spectrumB.im[0];

        inverseTransform (block, a, b);
    }

    // A vector of bins at a time (eight or sixteen: each bin's sums are the same either way), every partition summed
    // in registers before the sums are stored. The two products of
    // each real and imaginary part go to separate sums, so that no sum waits on two multiply-adds per partition.
    // Bins 0 and N/2 share the first lane and are real: they are summed apart.
    template <typename Lanes>
    [[gnu::always_inline]] inline Lanes loadLanes (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    template <typename Lanes>
    [[gnu::always_inline]] inline void storeLanes (float* p, const Lanes& v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    // What a sum starts from: the value held, or zero without reading it.
    template <bool fromZero>
    [[gnu::always_inline]] inline float startingValue (const float& held) noexcept
    {
        if constexpr (fromZero)
            return 0.0f;
        else
            return held;
    }

    template <typename Lanes, bool fromZero>
    [[gnu::always_inline]] inline Lanes startingLanes (const float* held) noexcept
    {
        if constexpr (fromZero)
            return Lanes {};
        else
            return loadLanes<Lanes> (held);
    }

    // With `fromZero` the sums start from zero rather than from what toLeft and toRight hold, which are not read.
    template <typename Lanes, bool fromZero>
    [[gnu::always_inline]] inline void accumulatePartitions (const BinauralSpectrum* const* inputs,
                                                             const BinauralSpectrum* lefts, const BinauralSpectrum* rights,
                                                             int count, BinauralSpectrum& toLeft,
                                                             BinauralSpectrum& toRight) noexcept
    {
        auto leftFirst = startingValue<fromZero> (toLeft.re[0]), leftMiddle = startingValue<fromZero> (toLeft.im[0]);
        auto rightFirst = startingValue<fromZero> (toRight.re[0]), rightMiddle = startingValue<fromZero> (toRight.im[0]);
        for (int p = 0; p < count; ++p)
        {
            leftFirst += inputs[p]->re[0] * lefts[p].re[0];
            leftMiddle += inputs[p]->im[0] * lefts[p].im[0];
            rightFirst += inputs[p]->re[0] * rights[p].re[0];
            rightMiddle += inputs[p]->im[0] * rights[p].im[0];
        }

        for (int bin = 0; bin < BinauralSpectrum::bins; bin += static_cast<int> (sizeof (Lanes) / sizeof (float)))
        {
            auto leftRe = startingLanes<Lanes, fromZero> (toLeft.re.data() + bin);
            auto leftIm = startingLanes<Lanes, fromZero> (toLeft.im.data() + bin);
            auto rightRe = startingLanes<Lanes, fromZero> (toRight.re.data() + bin);
            auto rightIm = startingLanes<Lanes, fromZero> (toRight.im.data() + bin);
            Lanes leftReCross {}, leftImCross {}, rightReCross {}, rightImCross {};

            for (int p = 0; p < count; ++p)
            {
                const auto xr = loadLanes<Lanes> (inputs[p]->re.data() + bin), xi = loadLanes<Lanes> (inputs[p]->im.data() + bin);
                const auto lr = loadLanes<Lanes> (lefts[p].re.data() + bin), li = loadLanes<Lanes> (lefts[p].im.data() + bin);
                const auto rr = loadLanes<Lanes> (rights[p].re.data() + bin), ri = loadLanes<Lanes> (rights[p].im.data() + bin);
                leftRe = leftRe + xr * lr;
                leftReCross = leftReCross + xi * li;
                leftIm = leftIm + xr * li;
                leftImCross = leftImCross + xi * lr;
                rightRe = rightRe + xr * rr;
                rightReCross = rightReCross + xi * ri;
                rightIm = rightIm + xr * ri;
                rightImCross = rightImCross + xi * rr;
            }

            storeLanes<Lanes> (toLeft.re.data() + bin, leftRe - leftReCross);
            storeLanes<Lanes> (toLeft.im.data() + bin, leftIm + leftImCross);
            storeLanes<Lanes> (toRight.re.data() + bin, rightRe - rightReCross);
            storeLanes<Lanes> (toRight.im.data() + bin, rightIm + rightImCross);
        }

        toLeft.re[0] = leftFirst;
        toLeft.im[0] = leftMiddle;
        toRight.re[0] = rightFirst;
        toRight.im[0] = rightMiddle;
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    template <bool newestFirst>
    __attribute__ ((target ("avx2,fma"))) void forwardSpectraAvx2 (const float* a, const float* b, BinauralSpectrum& sa,
                                                                    BinauralSpectrum& sb) noexcept
    {
        forwardSpectra<newestFirst> (a, b, sa, sb);
    }

    __attribute__ ((target ("avx2,fma"))) void inverseSpectraAvx2 (const BinauralSpectrum& sa, const BinauralSpectrum& sb,
                                                                    float* a, float* b) noexcept
    {
        inverseSpectra (sa, sb, a, b);
    }

    template <bool fromZero>
    __attribute__ ((target ("avx2,fma"))) void accumulatePartitionsAvx2 (const BinauralSpectrum* const* inputs,
                                                                          const BinauralSpectrum* lefts,
                                                                          const BinauralSpectrum* rights, int count,
                                                                          BinauralSpectrum& toL, BinauralSpectrum& toR) noexcept
    {
        accumulatePartitions<Lanes8, fromZero> (inputs, lefts, rights, count, toL, toR);
    }

    // The same arithmetic lane for lane on wider registers (and twice as many of them), so the results are those of
    // the AVX2 forms, bit for bit.
    #define TOLVANE_AVX512 "avx512f,avx512vl,avx512dq,avx512bw,avx2,fma"

    template <bool newestFirst>
    __attribute__ ((target (TOLVANE_AVX512))) void forwardSpectraAvx512 (const float* a, const float* b,
                                                                       BinauralSpectrum& sa, BinauralSpectrum& sb) noexcept
    {
        forwardSpectra<newestFirst> (a, b, sa, sb);
    }

    __attribute__ ((target (TOLVANE_AVX512))) void inverseSpectraAvx512 (const BinauralSpectrum& sa,
                                                                       const BinauralSpectrum& sb, float* a, float* b) noexcept
    {
        inverseSpectra (sa, sb, a, b);
    }

    template <bool fromZero>
    __attribute__ ((target (TOLVANE_AVX512))) void accumulatePartitionsAvx512 (const BinauralSpectrum* const* inputs,
                                                                             const BinauralSpectrum* lefts,
                                                                             const BinauralSpectrum* rights, int count,
                                                                             BinauralSpectrum& toL, BinauralSpectrum& toR) noexcept
    {
        accumulatePartitions<Lanes16, fromZero> (inputs, lefts, rights, count, toL, toR);
    }
    #undef TOLVANE_AVX512
   #endif
}

namespace
{
   #if defined(__x86_64__) && defined(__GNUC__)
    const bool processorHasAvx2AndFma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const bool processorHasAvx512 = processorHasAvx2AndFma && __builtin_cpu_supports ("avx512f")
                                 && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
                                 && __builtin_cpu_supports ("avx512bw");
   #else
    constexpr bool processorHasAvx2AndFma = false;
    constexpr bool processorHasAvx512 = false;
   #endif
}

bool binauralCodeUsesAvx2() noexcept
{
    return processorHasAvx2AndFma;
}

bool binauralCodeUsesAvx512() noexcept
{
    return processorHasAvx512;
}

namespace
{
    template <bool newestFirst>
    void forwardSpectraFor (const float* a, const float* b, BinauralSpectrum& spectrumA,
                            BinauralSpectrum& spectrumB) noexcept
    {
       #if defined(__x86_64__) && defined(__GNUC__)
        if (binauralCodeUsesAvx512())
            return forwardSpectraAvx512<newestFirst> (a, b, spectrumA, spectrumB);
        if (binauralCodeUsesAvx2())
            return forwardSpectraAvx2<newestFirst> (a, b, spectrumA, spectrumB);
       #endif
        forwardSpectra<newestFirst> (a, b, spectrumA, spectrumB);
    }
}

void forwardBinauralSpectra (const float* a, const float* b, BinauralSpectrum& spectrumA,
                             BinauralSpectrum& spectrumB) noexcept
{
    forwardSpectraFor<false> (a, b, spectrumA, spectrumB);
}

void forwardBinauralSpectraNewestFirst (const float* a, const float* b, BinauralSpectrum& spectrumA,
                                        BinauralSpectrum& spectrumB) noexcept
{
    forwardSpectraFor<true> (a, b, spectrumA, spectrumB);
}

void inverseBinauralSpectraLaterHalves (const BinauralSpectrum& spectrumA, const BinauralSpectrum& spectrumB,
                                        float* a, float* b) noexcept
{
   #if defined(__x86_64__) && defined(__GNUC__)
    if (binauralCodeUsesAvx512())
        return inverseSpectraAvx512 (spectrumA, spectrumB, a, b);
    if (binauralCodeUsesAvx2())
        return inverseSpectraAvx2 (spectrumA, spectrumB, a, b);
   #endif
    inverseSpectra (spectrumA, spectrumB, a, b);
}

namespace
{
    template <bool fromZero>
    void accumulateOrSumPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                                    const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                                    BinauralSpectrum& toRight) noexcept
    {
       #if defined(__x86_64__) && defined(__GNUC__)
        if (binauralCodeUsesAvx512())
            return accumulatePartitionsAvx512<fromZero> (inputs, lefts, rights, count, toLeft, toRight);
        if (binauralCodeUsesAvx2())
            return accumulatePartitionsAvx2<fromZero> (inputs, lefts, rights, count, toLeft, toRight);
       #endif
        accumulatePartitions<Lanes8, fromZero> (inputs, lefts, rights, count, toLeft, toRight);
    }
}

void accumulateBinauralPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                                   const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                                   BinauralSpectrum& toRight) noexcept
{
    accumulateOrSumPartitions<false> (inputs, lefts, rights, count, toLeft, toRight);
}

void sumBinauralPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                            const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                            BinauralSpectrum& toRight) noexcept
{
    accumulateOrSumPartitions<true> (inputs, lefts, rights, count, toLeft, toRight);
}

} // namespace tolvane
