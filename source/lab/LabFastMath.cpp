#include "lab/LabFastMath.h"


namespace tolvane::fastmath
{

void fillOnePoleDecay (float alpha, float* decay, int length) noexcept
{
    const auto c = 1.0 - static_cast<double> (alpha);
    auto power = c;
    for (int j = 0; j < length; ++j)
    {
        decay[j] = static_cast<float> (power);
        power *= c;
    }
}

namespace
{
    // Blocks of eight values after x[0]: within a block the inputs' decayed sums are formed in three steps of
    // shifting the block by 1, 2 and 4 places and adding it decayed (a scan), then the decayed output before the
    // block is added, so only one value carries from block to block.
    typedef float Lanes __attribute__ ((vector_size (8 * sizeof (float))));
    constexpr int blockWidth = 8;

    inline float floored (float value, float floor) noexcept { return value > floor ? value : floor; }

    // Up to two rows side by side: their carries from block to block are independent chains, so each one's
    // latency hides the other's.
    template <int stride, int numRows>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    inline void onePoleBlocks (const OnePoleRow* rows, int count) noexcept
    {
        constexpr auto rowCount = static_cast<std::size_t> (numRows);
        // (everything a block reads of its row is held here, so that the stores do not make the loop read it again)
        Lanes carry[rowCount]; // (1 - alpha)^(i + 1): the share of the output before a block in its output i
        float previous[rowCount], alpha[rowCount], decay1[rowCount], decay2[rowCount], decay4[rowCount], floor[rowCount];
        const float* x[rowCount];
        float* y[rowCount];
        for (int r = 0; r < numRows; ++r)
        {
            const auto& row = rows[r];
            x[r] = row.x;
            y[r] = row.y;
            alpha[r] = row.alpha;
            decay1[r] = row.decay[0];
            decay2[r] = row.decay[1];
            decay4[r] = row.decay[3];
            floor[r] = row.floor;
            previous[r] = row.x[0];
            row.y[0] = floored (previous[r], row.floor);
            for (int i = 0; i < blockWidth; ++i)
                carry[r][i] = row.decay[i];
        }

        const Lanes zero {};
        int k = 1;
        for (; k + blockWidth <= count; k += blockWidth)
        {
            for (int r = 0; r < numRows; ++r)
            {
                Lanes in;
                if constexpr (stride > 0)
                {
                    std::memcpy (&in, x[r] + k, sizeof (in));
                }
                else
                {
                    Lanes stored;
                    std::memcpy (&stored, x[r] - (k + blockWidth - 1), sizeof (stored));
                    in = __builtin_shufflevector (stored, stored, 7, 6, 5, 4, 3, 2, 1, 0);
                }
                // (off the chain from block to block)
                auto sums = in * alpha[r];
                sums += decay1[r] * __builtin_shufflevector (sums, zero, 8, 0, 1, 2, 3, 4, 5, 6);
                sums += decay2[r] * __builtin_shufflevector (sums, zero, 8, 8, 0, 1, 2, 3, 4, 5);
                sums += decay4[r] * __builtin_shufflevector (sums, zero, 8, 8, 8, 8, 0, 1, 2, 3);
                const auto out = sums + carry[r] * previous[r];
                // (the same sum for the last value, worked apart, so that the chain from block to block is one
                // scalar multiply and add)
                previous[r] = sums[blockWidth - 1] + carry[r][blockWidth - 1] * previous[r];
                const Lanes kept = out > floor[r] ? out : floor[r]; // (a value that is not a number takes the floor)
                if constexpr (stride > 0)
                {
                    std::memcpy (y[r] + k, &kept, sizeof (kept));
                }
                else
                {
                    const Lanes reversed = __builtin_shufflevector (kept, kept, 7, 6, 5, 4, 3, 2, 1, 0);
                    std::memcpy (y[r] - (k + blockWidth - 1), &reversed, sizeof (reversed));
                }
            }
        }
        for (int r = 0; r < numRows; ++r)
        {
            for (int i = k; i < count; ++i)
            {
                previous[r] += (rows[r].x[i * stride] - previous[r]) * rows[r].alpha;
                rows[r].y[i * stride] = floored (previous[r], rows[r].floor);
            }
        }
    }
}

TOLVANE_LAB_WIDE_VECTORS void onePoleAcross (const float* x, float* y, int count, int stride, float alpha, const float* decay,
                                              float floor) noexcept
{
    const OnePoleRow row { x, y, alpha, decay, floor };
    onePoleAcross (&row, 1, count, stride);
}

TOLVANE_LAB_WIDE_VECTORS void onePoleAcross (const OnePoleRow* rows, int numRows, int count, int stride) noexcept
{
    if (count <= 0 || numRows <= 0)
        return;
    if (numRows >= 2)
    {
        if (stride < 0)
            onePoleBlocks<-1, 2> (rows, count);
        else
            onePoleBlocks<1, 2> (rows, count);
    }
    else if (stride < 0)
    {
        onePoleBlocks<-1, 1> (rows, count);
    }
    else
    {
        onePoleBlocks<1, 1> (rows, count);
    }
}

// (The vectors are passed by value only where the helpers are inlined, so the vectors' calling convention, which
// differs between the wide builds and the baseline, never applies.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    typedef double LevelSums __attribute__ ((vector_size (8 * sizeof (double))));
    typedef uint32_t LaneBits __attribute__ ((vector_size (8 * sizeof (uint32_t))));

    [[gnu::always_inline]] inline Lanes loadLanes (const float* x) noexcept
    {
        Lanes v;
        std::memcpy (&v, x, sizeof (v));
        return v;
    }

    [[gnu::always_inline]] inline Lanes magnitudes (Lanes v) noexcept
    {
        return (Lanes) ((LaneBits) v & (0x7fffffffu - LaneBits {}));
    }

    [[gnu::always_inline]] inline double sumOfLanes (LevelSums v) noexcept
    {
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
    }
}

TOLVANE_LAB_WIDE_VECTORS void addPeakAndSquares (const float* x, int n, float& peak, double& sumSquares) noexcept
{
    Lanes peaks {};
    LevelSums sums {};
    int i = 0;
    for (; i + blockWidth <= n; i += blockWidth)
    {
        const auto v = loadLanes (x + i);
        const auto m = magnitudes (v);
        peaks = peaks < m ? m : peaks;
        const auto d = __builtin_convertvector (v, LevelSums);
        sums += d * d;
    }
    auto sum = sumOfLanes (sums);
    for (int j = 0; j < blockWidth; ++j)
        peak = std::max (peak, peaks[j]);
    for (; i < n; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));
        sum += static_cast<double> (x[i]) * x[i];
    }
    sumSquares += sum;
}

TOLVANE_LAB_WIDE_VECTORS double sumOfMagnitudes (const float* x, int n) noexcept
{
    LevelSums sums {};
    int i = 0;
    for (; i + blockWidth <= n; i += blockWidth)
        sums += __builtin_convertvector (magnitudes (loadLanes (x + i)), LevelSums);
    auto sum = sumOfLanes (sums);
    for (; i < n; ++i)
        sum += static_cast<double> (std::abs (x[i]));
    return sum;
}

} // namespace tolvane::fastmath
