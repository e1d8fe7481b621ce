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

    template <int stride>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    inline void onePoleBlocks (const float* x, float* y, int count, float alpha, const float* decay, float floor) noexcept
    {
        auto previous = x[0];
        y[0] = floored (previous, floor);

        // weights[j][i]: the share of a block's input j in its output i, alpha (1 - alpha)^(i - j) for i >= j.
        Lanes weights[blockWidth], carry;
        for (int i = 0; i < blockWidth; ++i)
        {
            carry[i] = decay[i];
            for (int j = 0; j < blockWidth; ++j)
                weights[j][i] = i < j ? 0.0f : (i == j ? alpha : alpha * decay[i - j - 1]);
        }

        int k = 1;
        for (; k + blockWidth <= count; k += blockWidth)
        {
            Lanes terms[blockWidth];
            for (int j = 0; j < blockWidth; ++j)
                terms[j] = weights[j] * x[(k + j) * stride];
            // (summed as a tree, off the chain from block to block)
            const auto inputs = ((terms[0] + terms[1]) + (terms[2] + terms[3])) + ((terms[4] + terms[5]) + (terms[6] + terms[7]));
            const auto out = inputs + carry * previous;
            previous = out[blockWidth - 1];
            Lanes kept;
            for (int i = 0; i < blockWidth; ++i)
                kept[i] = floored (out[i], floor);
            if constexpr (stride > 0)
            {
                std::memcpy (y + k, &kept, sizeof (kept));
            }
            else
            {
                const Lanes reversed = __builtin_shufflevector (kept, kept, 7, 6, 5, 4, 3, 2, 1, 0);
                std::memcpy (y - (k + blockWidth - 1), &reversed, sizeof (reversed));
            }
        }
        for (; k < count; ++k)
        {
            previous += (x[k * stride] - previous) * alpha;
            y[k * stride] = floored (previous, floor);
        }
    }
}

TOLVANE_LAB_WIDE_VECTORS void onePoleAcross (const float* x, float* y, int count, int stride, float alpha, const float* decay,
                                              float floor) noexcept
{
    if (count <= 0)
        return;
    if (stride < 0)
        onePoleBlocks<-1> (x, y, count, alpha, decay, floor);
    else
        onePoleBlocks<1> (x, y, count, alpha, decay, floor);
}

} // namespace tolvane::fastmath
