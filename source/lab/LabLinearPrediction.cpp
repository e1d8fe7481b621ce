#include "lab/LabLinearPrediction.h"

#include "lab/LabFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tolvane::linearprediction
{

namespace
{
    // Stage k's reflection coefficient m folded into the coefficients, pairs from both ends in place.
    inline void addReflection (std::array<double, order + 1>& a, int k, double m) noexcept
    {
        for (int n = 0; n <= (k + 1) / 2; ++n)
        {
            const auto t1 = a[static_cast<size_t> (n)] + m * a[static_cast<size_t> (k + 1 - n)];
            const auto t2 = a[static_cast<size_t> (k + 1 - n)] + m * a[static_cast<size_t> (n)];
            a[static_cast<size_t> (n)] = t1;
            a[static_cast<size_t> (k + 1 - n)] = t2;
        }
    }

    // Burg's method with the errors in Sample (double, or float for eight to a vector); the coefficients are kept
    // in double.
    template <typename Sample>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    inline Model burg (const float* x, int available, Sample* f, Sample* b) noexcept
    {
        const auto M = std::min (available, fitLength);
        const auto* segment = x + available - M;
        Model model;
        auto& a = model.a;
        a[0] = 1.0;

        Sample peaks[8] {}, energies[8] {};
        int i = 0;
        for (; i + 8 <= M; i += 8)
        {
            for (int j = 0; j < 8; ++j)
            {
                const auto value = static_cast<Sample> (segment[i + j]);
                f[i + j] = b[i + j] = value;
                peaks[j] = std::max (peaks[j], std::abs (value));
                energies[j] += value * value;
            }
        }
        for (; i < M; ++i)
        {
            const auto value = static_cast<Sample> (segment[i]);
            f[i] = b[i] = value;
            peaks[0] = std::max (peaks[0], std::abs (value));
            energies[0] += value * value;
        }
        Sample limit = 0, energy = 0;
        for (int j = 0; j < 8; ++j)
        {
            limit = std::max (limit, peaks[j]);
            energy += energies[j];
        }
        model.bound = 2.0 * static_cast<double> (limit);

        if (M <= 2 * order || limit <= static_cast<Sample> (1.0e-9))
            return model;

        const auto last = M - 1;
        auto d = 2 * energy - f[0] * f[0] - f[last] * f[last];
        for (int k = 0; k < order && d > static_cast<Sample> (1.0e-18); ++k)
        {
            const auto terms = last - k;
            Sample* __restrict ahead = f + k + 1;
            Sample* __restrict behind = b;
            // (sixteen partial sums, so that the adds do not wait on one another)
            Sample partial[16] {};
            int t = 0;
            for (; t + 16 <= terms; t += 16)
                for (int j = 0; j < 16; ++j)
                    partial[j] += ahead[t + j] * behind[t + j];
            for (; t < terms; ++t)
                partial[0] += ahead[t] * behind[t];
            for (int j = 0; j < 8; ++j)
                partial[j] += partial[j + 8];
            auto mu = ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
            mu *= -2 / d;
            if (! std::isfinite (mu) || std::abs (mu) >= 1)
                break;

            addReflection (a, k, static_cast<double> (mu));
            for (t = 0; t < terms; ++t)
            {
                const auto t1 = ahead[t] + mu * behind[t];
                const auto t2 = behind[t] + mu * ahead[t];
                ahead[t] = t1;
                behind[t] = t2;
            }
            d = (1 - mu * mu) * d - f[k + 1] * f[k + 1] - b[last - k - 1] * b[last - k - 1];
        }
        return model;
    }
}

TOLVANE_LAB_WIDE_VECTORS Model fit (const float* x, int available, double* forward, double* backward) noexcept
{
    return burg (x, available, forward, backward);
}

// (The helpers below pass vectors by value only where they are inlined, so the vectors' calling convention, which
// differs between the wide builds and the baseline, never applies; the note on it is off for the rest of the file.)
#pragma GCC diagnostic ignored "-Wpsabi"
namespace
{
    typedef float Wide __attribute__ ((vector_size (32)));
    typedef int32_t WideBits __attribute__ ((vector_size (32)));
    constexpr int wide = 8;

    [[gnu::always_inline]] inline Wide loadWide (const float* x) noexcept
    {
        Wide v;
        std::memcpy (&v, x, sizeof (v));
        return v;
    }

    [[gnu::always_inline]] inline void storeWide (float* x, Wide v) noexcept { std::memcpy (x, &v, sizeof (v)); }

    [[gnu::always_inline]] inline float sumOfLanes (Wide v) noexcept
    {
        float lanes[wide];
        std::memcpy (lanes, &v, sizeof (lanes));
        for (int width = wide / 2; width > 0; width /= 2)
            for (int j = 0; j < width; ++j)
                lanes[j] += lanes[j + width];
        return lanes[0];
    }

    // Lanes from the given one on: 0 below it, all bits above.
    [[gnu::always_inline]] inline Wide keptBelow (Wide v, int count) noexcept
    {
        WideBits lane;
        for (int j = 0; j < wide; ++j)
            lane[j] = j;
        return (Wide) ((WideBits) v & (lane < count));
    }
}

// Burg's method as burg above, with the errors in float on wide vectors. Each stage's forward errors are stored
// one place lower than the last stage's, so that the two rows stay lined up from their start; the rows run a
// vector past the samples, and what lies past the stage's pairs is left out of the sums.
TOLVANE_LAB_WIDE_VECTORS Model fitInFloat (const float* x, int available) noexcept
{
    const auto M = std::min (available, fitLength);
    const auto* segment = x + available - M;
    Model model;
    auto& a = model.a;
    a[0] = 1.0;

    alignas (64) float f[fitLength + wide + 1] {}, b[fitLength + wide + 1] {};
    std::copy (segment, segment + M, f);
    std::copy (segment, segment + M, b);
    const WideBits noSign = 0x7fffffff - WideBits {};
    Wide peaks {}, energies {};
    for (int i = 0; i < M; i += wide)
    {
        const auto value = loadWide (f + i); // (zero past the samples)
        peaks = peaks < ((Wide) ((WideBits) value & noSign)) ? (Wide) ((WideBits) value & noSign) : peaks;
        energies += value * value;
    }
    float limit = 0.0f;
    for (int j = 0; j < wide; ++j)
        limit = std::max (limit, peaks[j]);
    const auto energy = sumOfLanes (energies);
    model.bound = 2.0 * static_cast<double> (limit);

    if (M <= 2 * order || limit <= 1.0e-9f)
        return model;

    // pairs: how many (forward, backward) pairs the stage has, forward f[t + 1] with backward b[t]. Each stage's
    // pass also forms the next stage's sum of products, from its new errors worked out once more a place on.
    auto pairs = M - 1;
    auto d = 2.0f * energy - f[0] * f[0] - f[M - 1] * f[M - 1];
    Wide sums {};
    for (int t = 0; t < pairs; t += wide)
        sums += keptBelow (loadWide (f + t + 1) * loadWide (b + t), pairs - t);
    for (int k = 0; k < order && d > 1.0e-18f; ++k)
    {
        auto mu = sumOfLanes (sums);
        mu *= -2.0f / d;
        if (! std::isfinite (mu) || std::abs (mu) >= 1.0f)
            break;

        addReflection (a, k, static_cast<double> (mu));
        // (each store lands below the loads still to come, so the rows can be worked in place)
        sums = Wide {};
        const auto nextPairs = pairs - 1;
        for (int t = 0; t < pairs; t += wide)
        {
            const auto ahead = loadWide (f + t + 1), behind = loadWide (b + t);
            const auto nextBehind = behind + mu * ahead;
            const auto nextAhead = loadWide (f + t + 2) + mu * loadWide (b + t + 1); // the new f[t + 1 ..]
            sums += keptBelow (nextAhead * nextBehind, nextPairs - t);
            storeWide (f + t, ahead + mu * behind);
            storeWide (b + t, nextBehind);
        }
        d = (1.0f - mu * mu) * d - f[0] * f[0] - b[pairs - 1] * b[pairs - 1];
        pairs = nextPairs;
    }
    return model;
}

namespace
{
    // Two running sums side by side: the even taps' and the odd taps'.
    struct TapPair
    {
#if defined(__SSE2__)
        __m128d v = _mm_setzero_pd();
        void add (const double* coefficients, const double* samples) noexcept
        {
            v = _mm_add_pd (v, _mm_mul_pd (_mm_load_pd (coefficients), _mm_loadu_pd (samples)));
        }
        double sum() const noexcept
        {
            return _mm_cvtsd_f64 (v) + _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
        }
#else
        double even = 0.0, odd = 0.0;
        void add (const double* coefficients, const double* samples) noexcept
        {
            even += coefficients[0] * samples[0];
            odd += coefficients[1] * samples[1];
        }
        double sum() const noexcept { return even + odd; }
#endif
    };

    constexpr int pairs = (order - 2) / 2; // taps 16 .. 3 in pairs; taps 2 and 1 come last

    // The recursion one sample at a time, each value held within the bound (a value that is not finite gives 0).
    void continueWithinBound (const Model& model, float* row, double* history, int count) noexcept
    {
        alignas (16) double coefficients[2 * pairs]; // (a[j], a[j - 1]) for j = 16, 14, .. 4
        for (int p = 0; p < pairs; ++p)
        {
            coefficients[2 * p] = model.a[static_cast<size_t> (order - 2 * p)];
            coefficients[2 * p + 1] = model.a[static_cast<size_t> (order - 2 * p - 1)];
        }
        const auto a2 = model.a[2], a1 = model.a[1], bound = model.bound;
        for (int j = 0; j < order; ++j)
            history[j] = row[j - order];
        auto newest = history[order - 1];
        for (int i = 0; i < count; ++i)
        {
            // All but the newest sample's taps are summed first, off the chain from one predicted sample to the next.
            const auto* h = history + i; // h[order - j] is the sample j before this one
            TapPair taps;
            for (int p = 0; p < pairs; ++p)
                taps.add (coefficients + 2 * p, h + 2 * p);
            const auto older = -(taps.sum() + a2 * h[order - 2]);
            const auto y = older - a1 * newest;
            const auto value = static_cast<float> (std::isfinite (y) ? std::min (std::max (y, -bound), bound) : 0.0);
            row[i] = value;
            newest = value;
            history[order + i] = newest;
        }
    }

    typedef double Block __attribute__ ((vector_size (blockLength * sizeof (double))));
    typedef int64_t BlockMask __attribute__ ((vector_size (blockLength * sizeof (int64_t))));

    // One row's prediction a block at a time; history holds its samples as doubles from order before the first
    // predicted one.
    struct BlockRunner
    {
        BlockRunner (const Predictor& p, float* row, double* scratch) noexcept
            : predictor (p), out (row), history (scratch)
        {
            for (int j = 0; j < order; ++j)
                history[j] = row[j - order];
        }

        // The block of samples from i on (count - i of them when fewer than a block remain).
        [[gnu::always_inline]] inline void step (int i, int count) noexcept
        {
            const auto* before = history + order + i - 1; // before[-j] is the sample j + 1 before the block
            Block sums[4] {};
            for (int j = 0; j < order; ++j)
            {
                Block weights;
                std::memcpy (&weights, predictor.weights.data() + j * blockLength, sizeof (weights));
                sums[j % 4] += weights * before[-j];
            }
            const auto y = (sums[0] + sums[1]) + (sums[2] + sums[3]);
            const Block magnitude = y < 0.0 ? -y : y;
            // (a value that is not a number fails the comparison too)
            inBound &= magnitude <= predictor.model.bound;
            if (count - i >= blockLength)
            {
                std::memcpy (history + order + i, &y, sizeof (y));
                for (int b = 0; b < blockLength; ++b)
                    out[i + b] = static_cast<float> (y[b]);
            }
            else
            {
                for (int b = 0; b < count - i; ++b)
                    out[i + b] = static_cast<float> (history[order + i + b] = y[b]);
            }
        }

        bool withinBound() const noexcept
        {
            for (int b = 0; b < blockLength; ++b)
                if (inBound[b] == 0)
                    return false;
            return true;
        }

        const Predictor& predictor;
        float* out;
        double* history;
        BlockMask inBound = BlockMask {} - 1;
    };
}

TOLVANE_LAB_WIDE_VECTORS Predictor makePredictor (const Model& model) noexcept
{
    // Sample b of a block is -sum of a[i] times the sample i before it: for i > b the sample i - b before the
    // block, otherwise the block's sample b - i, whose weights are known by then. Worked with the samples before
    // the block along each row (so that the rows run on vectors), then turned around.
    const auto& a = model.a;
    alignas (64) double rows[blockLength][order];
    for (int b = 0; b < blockLength; ++b)
    {
        for (int j = 0; j < order; ++j)
            rows[b][j] = b + j + 1 <= order ? -a[static_cast<size_t> (b + j + 1)] : 0.0;
        for (int earlier = 1; earlier <= b; ++earlier)
            for (int j = 0; j < order; ++j)
                rows[b][j] -= a[static_cast<size_t> (earlier)] * rows[b - earlier][j];
    }
    Predictor p;
    p.model = model;
    for (int j = 0; j < order; ++j)
        for (int b = 0; b < blockLength; ++b)
            p.weights[static_cast<size_t> (j * blockLength + b)] = rows[b][j];
    return p;
}

TOLVANE_LAB_WIDE_VECTORS void continueRows (const Predictor* predictors, float* const* rows, int numRows, int count, double* history) noexcept
{
    if (numRows < 1 || count < 1)
        return;

    numRows = std::min (numRows, 2);
    const auto rowHistory = order + count;
    BlockRunner first (predictors[0], rows[0], history);
    if (numRows < 2)
    {
        for (int i = 0; i < count; i += blockLength)
            first.step (i, count);
    }
    else
    {
        // The two rows' chains from block to block interleave, so that each one's latency hides the other's.
        BlockRunner second (predictors[1], rows[1], history + rowHistory);
        for (int i = 0; i < count; i += blockLength)
        {
            first.step (i, count);
            second.step (i, count);
        }
        if (! second.withinBound())
            continueWithinBound (predictors[1].model, rows[1], history + rowHistory, count);
    }
    if (! first.withinBound())
        continueWithinBound (predictors[0].model, rows[0], history, count);
}

void continueRows (const Model* models, float* const* rows, int numRows, int count, double* history) noexcept
{
    Predictor predictors[2];
    for (int r = 0; r < std::min (numRows, 2); ++r)
        predictors[r] = makePredictor (models[r]);
    continueRows (predictors, rows, numRows, count, history);
}

} // namespace tolvane::linearprediction
