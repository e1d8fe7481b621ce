#include "engine/SpatialConvolution.h"

#include <cstring>

namespace tolvane
{

void BinauralHistoryRing::clear() noexcept
{
    samples.fill (0.0f);
    newest = 0;
}

void BinauralHistoryRing::push (float x) noexcept
{
    newest = (newest + maxBinauralTaps - 1) % maxBinauralTaps;
    samples[newest] = x;
    samples[newest + maxBinauralTaps] = x;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))

namespace
{
    // Eight float lanes; the compiler maps them onto two SSE registers or one AVX register.
    typedef float Lanes8 __attribute__ ((vector_size (32)));
}

// Sixteen partial sums per ear in a fixed order, so that every instruction set gives the same result.
#if defined(__x86_64__) && ! defined(__clang__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void binauralTapDotProducts (const float* history, const float* leftTaps, const float* rightTaps, int count,
                             float& leftSum, float& rightSum) noexcept
{
    Lanes8 left0 {}, left1 {}, right0 {}, right1 {};
    Lanes8 h0, h1, l0, l1, r0, r1;
    const auto blocks = (static_cast<size_t> (juce::jlimit (0, maxBinauralTaps, count)) + 15) / 16;

    for (size_t block = 0; block < blocks; ++block)
    {
        const auto k = block * 16;
        std::memcpy (&h0, history + k, sizeof (Lanes8));
        std::memcpy (&h1, history + k + 8, sizeof (Lanes8));
        std::memcpy (&l0, leftTaps + k, sizeof (Lanes8));
        std::memcpy (&l1, leftTaps + k + 8, sizeof (Lanes8));
        std::memcpy (&r0, rightTaps + k, sizeof (Lanes8));
        std::memcpy (&r1, rightTaps + k + 8, sizeof (Lanes8));
        left0 += h0 * l0;
        left1 += h1 * l1;
        right0 += h0 * r0;
        right1 += h1 * r1;
    }

    const auto left = left0 + left1;
    const auto right = right0 + right1;
    leftSum = ((left[0] + left[4]) + (left[1] + left[5])) + ((left[2] + left[6]) + (left[3] + left[7]));
    rightSum = ((right[0] + right[4]) + (right[1] + right[5])) + ((right[2] + right[6]) + (right[3] + right[7]));
}

#else

void binauralTapDotProducts (const float* history, const float* leftTaps, const float* rightTaps, int count,
                             float& leftSum, float& rightSum) noexcept
{
    float left[16] {}, right[16] {};
    const auto blocks = (static_cast<size_t> (juce::jlimit (0, maxBinauralTaps, count)) + 15) / 16;

    for (size_t block = 0; block < blocks; ++block)
        for (size_t j = 0; j < 16; ++j)
        {
            const auto k = block * 16 + j;
            left[j] += history[k] * leftTaps[k];
            right[j] += history[k] * rightTaps[k];
        }

    const auto reduce = [] (const float* s)
    {
        return (((s[0] + s[8]) + (s[4] + s[12])) + ((s[1] + s[9]) + (s[5] + s[13])))
             + (((s[2] + s[10]) + (s[6] + s[14])) + ((s[3] + s[11]) + (s[7] + s[15])));
    };
    leftSum = reduce (left);
    rightSum = reduce (right);
}

#endif

} // namespace tolvane
