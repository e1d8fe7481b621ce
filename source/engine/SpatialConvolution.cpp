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
    newest = newest == 0 ? period - 1 : newest - 1;
    samples[newest] = x;
    samples[newest + period] = x;
}

//==============================================================================
namespace
{
   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    // Eight float lanes: two SSE registers, or one AVX register where the processor has it.
    typedef float Lanes8 __attribute__ ((vector_size (32)));
   #else
    struct Lanes8
    {
        float v[8];
        float operator[] (int i) const noexcept { return v[i]; }
        Lanes8& operator+= (const Lanes8& o) noexcept { for (int i = 0; i < 8; ++i) v[i] += o.v[i]; return *this; }
        Lanes8 operator* (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] * o.v[i]; return r; }
    };
   #endif

   #if defined(__GNUC__)
    #define TOLVANE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
   #else
    #define TOLVANE_ALWAYS_INLINE inline
   #endif

    // Lane i of an accumulator sums the products of the taps k = i (mod 8) in rising k; the lanes are then added
    // pairwise in a fixed order. With `keepInRegister` each history vector is loaded once for both ears rather
    // than folded into both multiplications as a memory operand.
    template <size_t outputs, bool keepInRegister>
    TOLVANE_ALWAYS_INLINE void dotProductsFor (const float* history, const float* left, const float* right, size_t blocks,
                                               float* leftSums, float* rightSums) noexcept
    {
        Lanes8 accLeft[outputs] {}, accRight[outputs] {};

        for (size_t block = 0; block < blocks; ++block)
        {
            const auto k = block * 8;
            Lanes8 tapsLeft, tapsRight;
            std::memcpy (&tapsLeft, left + k, sizeof (Lanes8));
            std::memcpy (&tapsRight, right + k, sizeof (Lanes8));

            for (size_t j = 0; j < outputs; ++j)
            {
                Lanes8 h;
                std::memcpy (&h, history + k + (outputs - 1 - j), sizeof (Lanes8));
               #if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
                if constexpr (keepInRegister)
                    asm ("" : "+x" (h));
               #endif
                accLeft[j] += h * tapsLeft;
                accRight[j] += h * tapsRight;
            }
        }

        for (size_t j = 0; j < outputs; ++j)
        {
            const auto& l = accLeft[j];
            const auto& r = accRight[j];
            leftSums[j] = ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
            rightSums[j] = ((r[0] + r[4]) + (r[1] + r[5])) + ((r[2] + r[6]) + (r[3] + r[7]));
        }
    }

    template <bool keepInRegister>
    TOLVANE_ALWAYS_INLINE void dispatchDotProducts (const float* history, const float* left, const float* right, size_t blocks,
                                                    int outputs, float* leftSums, float* rightSums) noexcept
    {
        switch (outputs)
        {
            case 1:  dotProductsFor<1, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            case 2:  dotProductsFor<2, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            case 3:  dotProductsFor<3, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            case 4:  dotProductsFor<4, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            case 5:  dotProductsFor<5, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            case 6:  dotProductsFor<6, keepInRegister> (history, left, right, blocks, leftSums, rightSums); break;
            default: break;
        }
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2")))
    void dotProductsAvx2 (const float* history, const float* left, const float* right, size_t blocks, int outputs,
                          float* leftSums, float* rightSums) noexcept
    {
        dispatchDotProducts<true> (history, left, right, blocks, outputs, leftSums, rightSums);
    }

    const bool processorHasAvx2 = __builtin_cpu_supports ("avx2");
   #endif
}

void binauralTapDotProducts (const float* history, const float* leftTaps, const float* rightTaps, int count,
                             int outputs, float* leftSums, float* rightSums) noexcept
{
    const auto blocks = (static_cast<size_t> (juce::jlimit (0, maxBinauralTaps, count)) + 7) / 8;

   #if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasAvx2)
        return dotProductsAvx2 (history, leftTaps, rightTaps, blocks, outputs, leftSums, rightSums);
   #endif

    dispatchDotProducts<false> (history, leftTaps, rightTaps, blocks, outputs, leftSums, rightSums);
}

void applyBinauralFilter (BinauralHistoryRing& ring, const std::array<float, maxBinauralTaps>& leftTaps,
                          const std::array<float, maxBinauralTaps>& rightTaps, int tapCount, float x,
                          float& outLeft, float& outRight) noexcept
{
    if (tapCount <= 0)
    {
        outLeft += 0.70710678f * x;
        outRight += 0.70710678f * x;
        return;
    }

    ring.push (x);
    float leftSum = 0.0f, rightSum = 0.0f;
    binauralTapDotProducts (ring.history(), leftTaps.data(), rightTaps.data(), tapCount, 1, &leftSum, &rightSum);
    outLeft += leftSum;
    outRight += rightSum;
}

//==============================================================================
void BinauralVoiceFilter::reset() noexcept
{
    for (auto& ring : rings)
        ring.clear();

    pending = 0;
}

void BinauralVoiceFilter::start (PanRenderConfig& config) noexcept
{
    prepareTaps (config);
    reset();
}

void BinauralVoiceFilter::prepareTaps (PanRenderConfig& config) noexcept
{
    config.tapCount = juce::jlimit (0, maxBinauralTaps, config.tapCount);
    config.paired = config.paired && config.tapCount > 0;

    // The vectorised sums read up to the next multiple of 8: those taps must be silent.
    const auto padded = static_cast<size_t> (juce::jmin (maxBinauralTaps, (config.tapCount + 7) / 8 * 8));
    for (auto& set : config.taps)
        std::fill (set.begin() + config.tapCount, set.begin() + static_cast<std::ptrdiff_t> (padded), 0.0f);
}

void BinauralVoiceFilter::pushMono (float x) noexcept
{
    jassert (pending < maxPending);
    rings[0].push (x);
    pending = juce::jmin (pending + 1, maxPending);
}

void BinauralVoiceFilter::pushStereo (const PanRenderConfig& config, float left, float right) noexcept
{
    if (! config.paired)
    {
        pushMono ((left + right) * 0.5f);
        return;
    }

    jassert (pending < maxPending);
    rings[0].push (left);
    rings[1].push (right);
    pending = juce::jmin (pending + 1, maxPending);
}

void BinauralVoiceFilter::flush (const PanRenderConfig& config, float* outLeft, float* outRight) noexcept
{
    const auto count = pending;
    pending = 0;

    if (count <= 0)
        return;

    if (config.tapCount <= 0)
    {
        const auto* history = rings[0].history();
        for (int j = 0; j < count; ++j)
        {
            const auto x = history[count - 1 - j];
            outLeft[j] += 0.70710678f * x;
            outRight[j] += 0.70710678f * x;
        }
        return;
    }

    float leftSums[maxPending], rightSums[maxPending];
    const auto& taps = config.taps;
    binauralTapDotProducts (rings[0].history(), taps[0].data(), taps[1].data(), config.tapCount, count, leftSums, rightSums);

    for (int j = 0; j < count; ++j)
    {
        outLeft[j] += leftSums[j];
        outRight[j] += rightSums[j];
    }

    if (config.paired)
    {
        binauralTapDotProducts (rings[1].history(), taps[2].data(), taps[3].data(), config.tapCount, count, leftSums, rightSums);

        for (int j = 0; j < count; ++j)
        {
            outLeft[j] += leftSums[j];
            outRight[j] += rightSums[j];
        }
    }
}

} // namespace tolvane
