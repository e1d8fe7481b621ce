#include "lab/LabLinearPrediction.h"

#include "lab/LabFastMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tolvane::linearprediction
{

namespace
{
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

            const auto m = static_cast<double> (mu);
            for (int n = 0; n <= (k + 1) / 2; ++n)
            {
                const auto t1 = a[static_cast<size_t> (n)] + m * a[static_cast<size_t> (k + 1 - n)];
                const auto t2 = a[static_cast<size_t> (k + 1 - n)] + m * a[static_cast<size_t> (n)];
                a[static_cast<size_t> (n)] = t1;
                a[static_cast<size_t> (k + 1 - n)] = t2;
            }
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

TOLVANE_LAB_WIDE_VECTORS Model fitInFloat (const float* x, int available) noexcept
{
    float forward[fitLength], backward[fitLength];
    return burg (x, available, forward, backward);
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

        // The same without the bound and the check for values that are not finite, which then do nothing as long
        // as every value stays within the bound; whether one did not is kept in inBound, off the chain.
        void stepFree (int i) noexcept
        {
            const auto* h = history + i;
            TapPair taps;
            for (int p = 0; p < pairs; ++p)
                taps.add (coefficients + 2 * p, h + 2 * p);
            const auto older = -(taps.sum() + a2 * h[order - 2]);
            const auto y = older - a1 * newest;
            inBound = inBound && std::abs (y) <= bound;
            const auto value = static_cast<float> (y);
            out[i] = value;
            newest = value;
            history[order + i] = newest;
        }

        bool inBound = true;
    };

    // A row whose free run left the bound is run again with the bound.
    void rerunIfOutOfBound (const Runner& run, const Model& model, float* row, double* history, int count) noexcept
    {
        if (run.inBound)
            return;
        Runner bounded (model, row, history);
        for (int i = 0; i < count; ++i)
            bounded.step (i);
    }
}

void continueRows (const Model* models, float* const* rows, int numRows, int count, double* history) noexcept
{
    if (numRows < 1 || count < 1)
        return;

    Runner first (models[0], rows[0], history);
    if (numRows < 2)
    {
        for (int i = 0; i < count; ++i)
            first.stepFree (i);
        rerunIfOutOfBound (first, models[0], rows[0], history, count);
        return;
    }

    // The two rows' chains interleave, so that each one's latency hides the other's.
    Runner second (models[1], rows[1], history + order + count);
    for (int i = 0; i < count; ++i)
    {
        first.stepFree (i);
        second.stepFree (i);
    }
    rerunIfOutOfBound (first, models[0], rows[0], history, count);
    rerunIfOutOfBound (second, models[1], rows[1], history + order + count, count);
}

} // namespace tolvane::linearprediction
