#include "lab/LabLinearPrediction.h"

#include "lab/LabFastMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tolvane::linearprediction
{

TOLVANE_LAB_WIDE_VECTORS Model fit (const float* x, int available, double* f, double* b) noexcept
{
    const auto M = std::min (available, fitLength);
    const auto* segment = x + available - M;
    Model model;
    auto& a = model.a;
    a[0] = 1.0;

    double limit = 0.0, energy = 0.0;
    for (int i = 0; i < M; ++i)
    {
        f[i] = b[i] = segment[i];
        limit = std::max (limit, std::abs (static_cast<double> (segment[i])));
        energy += 2.0 * segment[i] * segment[i];
    }
    model.bound = 2.0 * limit;

    if (M <= 2 * order || limit <= 1.0e-9)
        return model;

    const auto last = M - 1;
    auto d = energy - f[0] * f[0] - f[last] * f[last];
    for (int k = 0; k < order && d > 1.0e-18; ++k)
    {
        const auto terms = last - k;
        double* __restrict ahead = f + k + 1;
        double* __restrict behind = b;
        double partial[4] {};
        int t = 0;
        for (; t + 4 <= terms; t += 4)
            for (int j = 0; j < 4; ++j)
                partial[j] += ahead[t + j] * behind[t + j];
        for (; t < terms; ++t)
            partial[0] += ahead[t] * behind[t];
        auto mu = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        mu *= -2.0 / d;
        if (! std::isfinite (mu) || std::abs (mu) >= 1.0)
            break;

        for (int i = 0; i <= (k + 1) / 2; ++i)
        {
            const auto t1 = a[static_cast<size_t> (i)] + mu * a[static_cast<size_t> (k + 1 - i)];
            const auto t2 = a[static_cast<size_t> (k + 1 - i)] + mu * a[static_cast<size_t> (i)];
            a[static_cast<size_t> (i)] = t1;
            a[static_cast<size_t> (k + 1 - i)] = t2;
        }
        for (t = 0; t < terms; ++t)
        {
            const auto t1 = ahead[t] + mu * behind[t];
            const auto t2 = behind[t] + mu * ahead[t];
            ahead[t] = t1;
            behind[t] = t2;
        }
        d = (1.0 - mu * mu) * d - f[k + 1] * f[k + 1] - b[last - k - 1] * b[last - k - 1];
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

    struct Runner
    {
        alignas (16) double coefficients[2 * pairs]; // (a[j], a[j - 1]) for j = 16, 14, .. 4
        double a2 = 0.0, a1 = 0.0, bound = 0.0;
        double* history = nullptr; // the row's samples as doubles, from order samples before the first predicted
        float* out = nullptr;
        double newest = 0.0;

        Runner (const Model& model, float* row, double* scratch) noexcept
            : history (scratch), out (row)
        {
            for (int p = 0; p < pairs; ++p)
            {
                coefficients[2 * p] = model.a[static_cast<size_t> (order - 2 * p)];
                coefficients[2 * p + 1] = model.a[static_cast<size_t> (order - 2 * p - 1)];
            }
            a2 = model.a[2];
            a1 = model.a[1];
            bound = model.bound;
            for (int j = 0; j < order; ++j)
                history[j] = row[j - order];
            newest = history[order - 1];
        }

        // Every sample takes the same taps; all but the newest sample's are summed first, off the chain from one
        // predicted sample to the next, which carries the newest in a register.
        void step (int i) noexcept
        {
            const auto* h = history + i; // h[order - j] is the sample j before this one
            TapPair taps;
            for (int p = 0; p < pairs; ++p)
                taps.add (coefficients + 2 * p, h + 2 * p);
            const auto older = -(taps.sum() + a2 * h[order - 2]);
            const auto y = older - a1 * newest;
            const auto value = static_cast<float> (std::isfinite (y) ? std::min (std::max (y, -bound), bound) : 0.0);
            out[i] = value;
            newest = value;
            history[order + i] = newest;
        }
    };
}

void continueRows (const Model* models, float* const* rows, int numRows, int count, double* history) noexcept
{
    if (numRows < 1 || count < 1)
        return;

    Runner first (models[0], rows[0], history);
    if (numRows < 2)
    {
        for (int i = 0; i < count; ++i)
            first.step (i);
        return;
    }

    // The two rows' chains interleave, so that each one's latency hides the other's.
    Runner second (models[1], rows[1], history + order + count);
    for (int i = 0; i < count; ++i)
    {
        first.step (i);
        second.step (i);
    }
}

} // namespace tolvane::linearprediction
