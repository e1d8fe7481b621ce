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
    // Blocks of eight values after x[0]: within a block each output is the block's inputs weighted by their decay
    // plus the decayed output before the block, so the eight outputs of a block are worked side by side and only
    // one value carries from block to block.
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
        // weights[r][j][i]: the share of a block's input j in its output i, alpha (1 - alpha)^(i - j) for i >= j.
        constexpr auto rowCount = static_cast<std::size_t> (numRows);
        Lanes weights[rowCount][blockWidth], carry[rowCount];
        float previous[rowCount];
        for (int r = 0; r < numRows; ++r)
        {
            const auto& row = rows[r];
            previous[r] = row.x[0];
            row.y[0] = floored (previous[r], row.floor);
            for (int i = 0; i < blockWidth; ++i)
            {
                carry[r][i] = row.decay[i];
                for (int j = 0; j < blockWidth; ++j)
                    weights[r][j][i] = i < j ? 0.0f : (i == j ? row.alpha : row.alpha * row.decay[i - j - 1]);
            }
        }

        int k = 1;
        for (; k + blockWidth <= count; k += blockWidth)
        {
            for (int r = 0; r < numRows; ++r)
            {
                const auto* x = rows[r].x;
                Lanes terms[blockWidth];
                for (int j = 0; j < blockWidth; ++j)
                    terms[j] = weights[r][j] * x[(k + j) * stride];
                // (summed as a tree, off the chain from block to block)
                const auto inputs = ((terms[0] + terms[1]) + (terms[2] + terms[3])) + ((terms[4] + terms[5]) + (terms[6] + terms[7]));
                const auto out = inputs + carry[r] * previous[r];
                previous[r] = out[blockWidth - 1];
                const auto floor = rows[r].floor;
                const Lanes kept = out > floor ? out : floor; // (a value that is not a number takes the floor)
                if constexpr (stride > 0)
                {
                    std::memcpy (rows[r].y + k, &kept, sizeof (kept));
                }
                else
                {
                    const Lanes reversed = __builtin_shufflevector (kept, kept, 7, 6, 5, 4, 3, 2, 1, 0);
                    std::memcpy (rows[r].y - (k + blockWidth - 1), &reversed, sizeof (reversed));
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

} // namespace tolvane::fastmath
